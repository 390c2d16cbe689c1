#!/usr/bin/env bash
# Binds a small document with a title and shows the program in tmux: the
# title row centred, the text converted, and Esc ending it with status 0.
#   bound_viewer_in_tmux.sh DOCBIND WORK_DIR
set -euo pipefail
docbind=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work"

printf '~1FFirst line of the bound text\nSecond line: caf\xc3\xa9 \xe2\x95\x90\xe2\x95\x90\n' >doc.txt
"$docbind" --title "Bound by docbind" doc.txt -o doc
[[ -x doc ]] || { echo "doc is not executable" >&2; exit 1; }

export LC_ALL=C.UTF-8
socket="docbind-e2e-$$"
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true' EXIT
# Run it from elsewhere, so it cannot lean on a file beside it.
mkdir empty
tmux_ new-session -d -x 80 -y 25 -c "$work/empty" \
  "$work/doc; echo \$? >$work/status"

screen=""
wait_for() {
  for _ in $(seq 100); do
    screen=$(tmux_ capture-pane -p 2>/dev/null || true)
    if grep -qF -- "$1" <<<"$screen"; then
      return 0
    fi
    sleep 0.1
  done
  echo "never saw: $1" >&2
  printf '%s\n' "$screen" >&2
  exit 1
}

wait_for "First line of the bound text"
wait_for "Second line: café ══"
title="$(printf '%32s' '')Bound by docbind"
first_row=$(head -n 1 <<<"$screen" | sed 's/ *$//')
if [[ "$first_row" != "$title" ]]; then
  echo "title row is '$first_row', want '$title'" >&2
  exit 1
fi
if grep -qF '~1F' <<<"$screen"; then
  echo "the colour code was shown as text" >&2
  exit 1
fi

tmux_ send-keys Escape
for _ in $(seq 50); do
  [[ -s status ]] && break
  sleep 0.1
done
[[ -s status ]] || { echo "the program did not end after Esc" >&2; exit 1; }
status=$(cat status)
[[ "$status" == 0 ]] || { echo "exit status $status" >&2; exit 1; }
echo "bound viewer shown and ended"
