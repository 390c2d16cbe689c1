#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Binds a small document with a title and shows the program in tmux: the
# title row centred, the text converted, and Esc ending it with status 0.
# Then this repository's README, transliterated, read page by page; and an
# endless input refused.
#   bound_viewer_in_tmux.sh DOCBIND WORK_DIR README
set -euo pipefail
docbind=$1
work=$2
readme=$3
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

# The top row holds the title, centred in 80 columns.
title_row_is() {
  local want first_row
  want="$(printf '%*s' $(((80 - ${#1}) / 2)) '')$1"
  first_row=$(head -n 1 <<<"$screen" | sed 's/ *$//')
  if [[ "$first_row" != "$want" ]]; then
    echo "title row is '$first_row', want '$want'" >&2
    exit 1
  fi
}

wait_for "First line of the bound text"
wait_for "Second line: café ══"
title_row_is "Bound by docbind"
if grep -qF '~1F' <<<"$screen"; then
  echo "the colour code was shown as text" >&2
  exit 1
fi

# Esc ends the program with status 0.
quit_with_esc() {
  tmux_ send-keys Escape
  for _ in $(seq 50); do
    [[ -s status ]] && break
    sleep 0.1
  done
  [[ -s status ]] || { echo "$1 did not end after Esc" >&2; exit 1; }
  [[ "$(cat status)" == 0 ]] || { echo "$1: exit status $(cat status)" >&2; exit 1; }
}
quit_with_esc "the bound program"

# The README has dashes and multiplication signs that code page 437 lacks.
if "$docbind" "$readme" -o readme 2>refused.txt; then
  echo "the README bound without --transliterate" >&2
  exit 1
fi
grep -q 'U+2013 EN DASH has no code page 437 form' refused.txt
"$docbind" --transliterate --title "docview README" "$readme" -o readme
rm -f status
tmux_ new-session -d -x 80 -y 25 -c "$work/empty" \
  "$work/readme; echo \$? >$work/status"
wait_for "A full-screen, read-only viewer for one text document"
wait_for "jump to sections with F1-F10"
title_row_is "docview README"
tmux_ send-keys PgDn
wait_for "The screen is 80 x 25: a title row, 23 text rows and a status row"
quit_with_esc "the README viewer"

# An endless input is refused as soon as it cannot fit, not read to the end.
if timeout 60 "$docbind" /dev/zero -o zero 2>zero.txt; then
  echo "/dev/zero was bound" >&2
  exit 1
fi
grep -q 'too large: reading stopped after' zero.txt
[[ ! -e zero ]] || { echo "a program was written from /dev/zero" >&2; exit 1; }
echo "bound viewers shown and ended; the README reads; /dev/zero refused"
