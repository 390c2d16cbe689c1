#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# docbind's bash completion offers every option docbind --help lists, the
# values of --encoding and --tab-width, and files elsewhere; docview's
# offers the options its --help lists and nothing else (it reads no file).
#   completion_test.sh DOCBIND COMPLETION_FILE WORK_DIR DOCVIEW DOCVIEW_COMPLETION
set -euo pipefail
docbind=$1
completion=$2
work=$3
docview=$4
docview_completion=$5
rm -rf "$work"
mkdir -p "$work"
cd "$work"
touch notes.txt notes.md other
# The completion builds on the bash-completion package's functions.
# shellcheck source=/dev/null
source /usr/share/bash-completion/bash_completion
# shellcheck source=/dev/null
source "$completion"

# Completes the last of the words as bash would, given the line they make.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=${LINE:-$*}
  COMP_POINT=${#COMP_LINE}
  "${COMPLETE:-_docbind}"
  if ((${#COMPREPLY[@]} > 0)); then
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
  fi
}

fail() { echo "$*" >&2; exit 1; }

offered=$(complete_words docbind -)
for option in $("$docbind" --help | grep -oE '^  (-[a-z-]+|--[a-z-]+)' |
                sed 's/^ *//'); do
  [[ " $offered " == *" $option "* ]] || fail "--help lists $option, completion lacks it"
done
[[ " $offered " == *" --version "* ]] || fail "no --version in: $offered"

got=$(complete_words docbind --encoding "")
[[ "$got" == *"auto cp1252 cp437 cp850 latin1 "* ]] || fail "--encoding offers: $got"
# bash splits "--encoding=u" at the "=", as COMP_WORDBREAKS has it.
got=$(LINE="docbind --encoding=u" complete_words docbind --encoding = u)
[[ "$got" == "utf-16 utf-16be utf-16le utf-8 " ]] || fail "--encoding=u offers: $got"
got=$(complete_words docbind --encoding ISO-8859-1)
[[ "$got" == *"ISO-8859-1 "* ]] || fail "--encoding ISO-8859-1 (from iconv) offers: $got"
got=$(complete_words docbind --tab-width 1)
[[ "$got" == "1 10 11 12 13 14 15 16 " ]] || fail "--tab-width 1 offers: $got"
got=$(complete_words docbind --enc)
[[ "$got" == "--encoding " ]] || fail "--enc offers: $got"
got=$(complete_words docbind --tran)
[[ "$got" == "--transliterate " ]] || fail "--tran offers: $got"
got=$(complete_words docbind notes)
[[ "$got" == "notes.md notes.txt " ]] || fail "notes offers: $got"
got=$(complete_words docbind notes.txt -o ot)
[[ "$got" == "other " ]] || fail "-o ot offers: $got"
got=$(complete_words docbind --title "")
[[ -z "$got" ]] || fail "--title offers: $got"

# shellcheck source=/dev/null
source "$docview_completion"
export COMPLETE=_docview
listed=$("$docview" --help | sed -n '/^Options:/,/^$/p' |
  grep -oE '(^  |, )--?[a-z-]+' | sed -E 's/^(  |, )//' | sort | tr '\n' ' ')
[[ -n "$listed" ]] || fail "docview --help lists no options"
got=$(complete_words docview -)
[[ "$got" == "$listed" ]] || fail "docview - offers: $got; --help lists: $listed"
got=$(complete_words docview --v)
[[ "$got" == "--version " ]] || fail "docview --v offers: $got"
got=$(complete_words docview notes)
[[ -z "$got" ]] || fail "docview notes offers: $got"
echo "completion offers what docbind and docview take"
