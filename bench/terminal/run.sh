#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the programs and runs docview against the reference pager:
#   bench/terminal/run.sh [--runs N]
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset app >/dev/null
targets=(docview docbind)
tool=build/app/bench/terminal/docview_screen_cost
# The fewest-bytes column needs libvterm; without it the column is empty.
if cmake --build --preset app --target help | grep -q docview_screen_cost; then
  targets+=(docview_screen_cost)
fi
cmake --build --preset app --target "${targets[@]}" >/dev/null
args=()
if [[ -x $tool ]]; then
  args=(--screen-cost "$tool")
fi
exec python3 bench/terminal/terminal_bench.py build/app/apps/docview \
  build/app/docbind/docbind "${args[@]}" "$@"
