#!/usr/bin/env bash
# Builds the programs and runs docview against the reference pager:
#   bench/run.sh [--runs N]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset app >/dev/null
cmake --build --preset app --target docview docbind >/dev/null
exec python3 bench/terminal_bench.py build/app/apps/docview \
  build/app/docbind/docbind "$@"
