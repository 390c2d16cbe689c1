#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's list of the packages run.sh installs is the one
# scripts/install-deps.sh installs: the lines between the README's
# RUN_PACKAGES markers are `scripts/install-deps.sh --list`, wrapped and
# indented as a code block. With --write it puts them there.
#   docs/readme_packages.sh [--write]   (from the source root)
set -euo pipefail
readme=README.md
begin='<!-- generated: RUN_PACKAGES -->'
end='<!-- end: RUN_PACKAGES -->'
want=$(scripts/install-deps.sh --list | tr '\n' ' ' | fold -s -w 72 |
  sed -E 's/ +$//; s/^/    /')
if ! grep -qxF "$begin" "$readme" || ! grep -qxF "$end" "$readme"; then
  echo "$readme: no RUN_PACKAGES markers" >&2
  exit 1
fi
got=$(sed -n "\\|^$begin\$|,\\|^$end\$|p" "$readme" | sed '1d;$d')
if [[ "$got" == "$want" ]]; then
  echo "$readme: the packages run.sh installs, as scripts/install-deps.sh has them"
  exit 0
fi
if [[ "${1:-}" == "--write" ]]; then
  # awk, not sed: the list is text of its own, never a pattern.
  awk -v begin="$begin" -v end="$end" -v list="$want" '
    $0 == begin { print; print list; skip = 1; next }
    $0 == end { skip = 0 }
    !skip { print }' "$readme" >"$readme.new"
  mv "$readme.new" "$readme"
  exit 0
fi
echo "$readme: the packages run.sh installs differ from scripts/install-deps.sh's;" \
  "run: docs/readme_packages.sh --write" >&2
diff <(echo "$want") <(echo "$got") >&2 || true
exit 1
