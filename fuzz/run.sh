#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzzers (preset fuzz) and runs each for a bounded time from its
# seed corpus, after replaying the inputs of its past findings. Fails on any
# finding; the input that found it is left in build/fuzz/runs/NAME/findings.
#   fuzz/run.sh [SECONDS]    seconds per fuzzer, 60 unless given
#   FUZZ_TARGETS="viewer"    run only these
#   FUZZ_JOBS=3              that many processes per fuzzer (fork mode)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${FUZZ_JOBS:-1}
parallel=()
if ((jobs > 1)); then
  parallel=(-fork="$jobs")
fi
read -r -a targets <<<"${FUZZ_TARGETS:-docbind viewer line_number key_parser}"
# Inputs may be whole documents, up to the image and a little past it;
# docbind's as large as its largest seed, and none may take long: every
# form it reads is read in time linear in its size.
declare -A max_len=([docbind]=320000 [viewer]=70000 [line_number]=8
  [key_parser]=4096)
declare -A timeout=([docbind]=3 [viewer]=10 [line_number]=10
  [key_parser]=10)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j 6

bin=build/fuzz/fuzz
status=0
rows=()
for t in "${targets[@]}"; do
  run=build/fuzz/runs/$t
  rm -rf "$run"
  mkdir -p "$run/corpus" "$run/findings"
  regressions=(fuzz/regressions/"$t"/*)
  if [[ -e ${regressions[0]} ]]; then
    # A past timeout fails again only when it is far slower than its
    # fixed form, so a loaded machine does not fail the replay.
    if ! "$bin/fuzz_$t" -timeout=20 "${regressions[@]}" \
      >"$run/regressions.log" 2>&1; then
      echo "== fuzz_$t: a past finding fails again"
      tail -n 30 "$run/regressions.log"
      status=1
      rows+=("$t: past finding fails")
      continue
    fi
  fi
  log=$run/fuzz.log
  outcome=ok
  # New inputs go to the first folder; the seeds are only read.
  if ! "$bin/fuzz_$t" -max_total_time="$seconds" -max_len="${max_len[$t]}" \
    -timeout="${timeout[$t]}" -print_final_stats=1 -artifact_prefix="$run/findings/" \
    "${parallel[@]}" "$run/corpus" "fuzz/corpus/$t" >"$log" 2>&1; then
    outcome="FINDING in $(find "$run/findings" -type f -printf '%f ')"
    echo "== fuzz_$t: finding"
    tail -n 40 "$log"
    status=1
  fi
  rate=
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  # Fork mode prints no final statistics: its last status line counts.
  if [[ -z $execs ]]; then
    execs=$(grep -E '^#[0-9]+' "$log" | tail -n 1 | sed -E 's/^#([0-9]+).*/\1/')
    rate=$(grep -E '^#[0-9]+' "$log" | tail -n 1 | sed -nE 's/.*exec\/s:? ([0-9]+).*/\1/p')
  fi
  rate=${rate:-$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")}
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")
  last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -n 1)
  cov=$(sed -E 's/.*cov: ([0-9]+).*/\1/' <<<"$last")
  ft=$(sed -E 's/.*ft: ([0-9]+).*/\1/' <<<"$last")
  corpus=$(sed -E 's/.*corp: ([0-9]+(\/[0-9]+[a-zA-Z]*)?).*/\1/' <<<"$last")
  rows+=("$t: ${execs:-?} execs in ${seconds} s x $jobs (${rate:-?}/s), cov ${cov:-?}, ft ${ft:-?}, corpus ${corpus:-?}, peak RSS ${rss:-?} MB: $outcome")
done

echo "== fuzzing, ${seconds} s per fuzzer"
printf '%s\n' "${rows[@]}"
exit "$status"
