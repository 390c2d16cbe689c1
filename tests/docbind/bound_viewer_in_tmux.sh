#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Binds a small document with a title and shows the program in tmux: the
# title row centred, the text converted, and Esc ending it with status 0.
# Then this repository's README and one installed under /usr/share/doc,
# rendered from Markdown, each of their sections reached by its key; a
# document of 200,000 lines to its far end; and an endless input refused.
#   bound_viewer_in_tmux.sh DOCBIND WORK_DIR README
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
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

# shellcheck source=tests/docbind/tmux_wait.sh
source "$here/tmux_wait.sh"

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

# Read as text, the README's dashes and multiplication signs have no code
# page 437 form: the DOS program refuses them, the terminal viewer keeps
# the text as UTF-8.
if "$docbind" --dos --from text "$readme" -o README.COM 2>refused.txt; then
  echo "the README bound as text for DOS without --transliterate" >&2
  exit 1
fi
grep -q 'U+2013 EN DASH has no code page 437 form' refused.txt
"$docbind" --check --from text "$readme" | grep -q 'kept as UTF-8'

# The top text row, trailing blanks dropped.
top_row_is() {
  local top=""
  for _ in $(seq 50); do
    top=$(tmux_ capture-pane -p | sed -n 2p | sed 's/ *$//')
    [[ "$top" == "$1" ]] && return 0
    sleep 0.1
  done
  echo "top row is '$top', want '$1'" >&2
  exit 1
}

# Every section the guide on the first screen names is reached from the
# start by its key: a key line "  F2   Name" once, each name on the
# indented lines under it by pressing that key again, one more time each.
keys_lead_to_their_sections() {
  local guide line key="" name presses=() checked=0
  guide=$(sed -n '/^Sections: /,/^ *$/p' <<<"$screen" | sed 's/ *$//')
  while IFS= read -r line; do
    if [[ "$line" =~ ^\ \ (F[0-9]+)\ +(.*)$ ]]; then
      key=${BASH_REMATCH[1]}
      presses=("$key")
      names=("${BASH_REMATCH[2]}")
    elif [[ -n "$key" && "$line" =~ ^\ {8}(.*)$ ]]; then
      names=()
      rest=${BASH_REMATCH[1]}
      while [[ "$rest" == *" · "* ]]; do
        names+=("${rest%% · *}")
        rest=${rest#* · }
      done
      names+=("$rest")
    else
      continue
    fi
    for name in "${names[@]}"; do
      [[ "${#presses[@]}" -gt 0 && "$line" =~ ^\ {8} ]] && presses+=("$key")
      tmux_ send-keys Home "${presses[@]}"
      top_row_is "$name"
      checked=$((checked + 1))
    done
  done <<<"$guide"
  [[ "$checked" -ge "$1" ]] || {
    echo "the guide led to $checked sections, want $1" >&2
    exit 1
  }
}

# Markdown by its name: rendered, titled by its first heading, with its
# sections on the function keys.
"$docbind" "$readme" -o readme
rm -f status
tmux_ new-session -d -x 80 -y 25 -c "$work/empty" \
  "$work/readme; echo \$? >$work/status"
wait_for "Sections: press a key to go there."
wait_for "  F1   Try it (Debian 12)"
title_row_is "docview"
if grep -qE '^#|\*\*|\]\(' <<<"$screen"; then
  echo "the README shows Markdown source" >&2
  exit 1
fi
keys_lead_to_their_sections 8
tmux_ send-keys Home PgDn
wait_for "Both install missing Debian packages first with apt-get when run as root;"
quit_with_esc "the README viewer"

# More sections than keys: each chapter leads a run on one key.
for i in $(seq 12); do
  printf '# Chapter %d\n\nText of chapter %d.\n\n' "$i" "$i"
  ((i % 5 == 0)) && printf '## Aside %d\n\nMore.\n\n' "$i"
done >chapters.md
"$docbind" chapters.md -o chapters
rm -f status
tmux_ new-session -d -x 80 -y 25 -c "$work/empty" \
  "$work/chapters; echo \$? >$work/status"
wait_for "Sections: press a key to go there, and again"
title_row_is "Chapter 1"
keys_lead_to_their_sections 14
quit_with_esc "the chapters viewer"

# A README as a Debian package installs it.
installed=/usr/share/doc/git/README.md
if [[ -r "$installed" ]]; then
  "$docbind" "$installed" -o installed
  rm -f status
  tmux_ new-session -d -x 80 -y 25 -c "$work/empty" \
    "$work/installed; echo \$? >$work/status"
  wait_for "Sections: press a key to go there."
  title_row_is "Git - fast, scalable, distributed revision control system"
  keys_lead_to_their_sections 1
  quit_with_esc "the installed README viewer"
else
  echo "skipped: $installed is not installed (the git package ships it)"
fi

# A document past the 64 KB image: 200,000 lines, about 12 MB, in the wide
# image that the program maps from its own file. End, a section key, Find
# and a six-digit line number reach its far end, with Row in full.
awk 'BEGIN {
  print "~1FA large document: F9 goes to the last line"
  for (i = 2; i < 200000; i++) {
    printf "line %06d of a large document, with some more text %d\n", i, i % 997
  }
  print "~#9the last line, where OMEGA is"
}' >large.txt
"$docbind" large.txt -o large
rm -f status
tmux_ new-session -d -x 80 -y 25 -c "$work/empty" \
  "$work/large; echo \$? >$work/status"
wait_for "line 000002 of a large document"
tmux_ send-keys End
wait_for "Row=199978,Col=01"
wait_for "line 199999 of a large document"
tmux_ send-keys Home
wait_for "Row=0001,Col=001"
tmux_ send-keys F9
wait_for "Row=200000,Col=01"
wait_for "the last line, where OMEGA is"
tmux_ send-keys Home F
tmux_ send-keys "line 150000" Enter
wait_for "Row=150000,Col=01"
tmux_ send-keys N
tmux_ send-keys "123456" Enter
wait_for "Row=123456,Col=01"
wait_for "line 123456 of a large document"
quit_with_esc "the large document's program"

# An endless input is refused from its first block, not read to the end:
# NUL bytes are binary; with --raw, any bytes go, until they cannot fit.
if timeout 60 "$docbind" /dev/zero -o zero 2>zero.txt; then
  echo "/dev/zero was bound" >&2
  exit 1
fi
grep -q 'holds a NUL byte (at byte 1)' zero.txt
if timeout 60 "$docbind" --raw /dev/zero -o zero 2>zero.txt; then
  echo "/dev/zero was bound with --raw" >&2
  exit 1
fi
grep -q 'too large: reading stopped after' zero.txt
[[ ! -e zero ]] || { echo "a program was written from /dev/zero" >&2; exit 1; }
echo "bound viewers shown and ended; the READMEs read; /dev/zero refused"
