#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The commit-msg hook takes the house's subjects and refuses the rest.
set -euo pipefail
hook="$(dirname "$0")/../../scripts/commit-msg"
message=$(mktemp)
trap 'rm -f "$message"' EXIT
long="display: $(printf 'x%.0s' {1..70})"
failed=0
while IFS='|' read -r want text; do
  printf '%b\n' "$text" >"$message"
  if "$hook" "$message" 2>/dev/null; then got=take; else got=refuse; fi
  if [[ $got != "$want" ]]; then
    echo "expected the hook to $want: $text" >&2
    failed=1
  fi
done <<TABLE
take|display: Skip column_offset bytes before colour codes
take|platform/web: Rows as runs of one colour\n\nWhy it matters.
take|Merge branch 'main' into web
refuse|fix stuff
refuse|docbind: lower-case start
refuse|docbind: Ends with a stop.
refuse|docbind: No blank line\nbody
refuse|$long
TABLE
exit "$failed"
