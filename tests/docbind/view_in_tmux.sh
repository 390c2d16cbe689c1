#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# docbind --view in tmux: the README shown at once and Esc ending it with
# status 0, no file left in the temporary folder nor beside the input, the
# viewer told it was run so; then a document from standard input, the
# keys still coming from the terminal.
#   view_in_tmux.sh DOCBIND WORK_DIR README
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
docbind=$1
work=$2
readme=$3
rm -rf "$work"
mkdir -p "$work/tmp" "$work/here"
cd "$work"

export LC_ALL=C.UTF-8
socket="docbind-view-$$"
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true' EXIT

fail() {
  echo "$*" >&2
  exit 1
}

# shellcheck source=tests/docbind/tmux_wait.sh
source "$here/tmux_wait.sh"

wait_for_status() {
  for _ in $(seq 100); do
    [[ -s $1 ]] && return 0
    sleep 0.1
  done
  fail "it never ended"
}

tmux_ new-session -d -x 80 -y 25 -c "$work/here" \
  "TMPDIR=$work/tmp $docbind --view $readme; echo \$? >$work/status"
wait_for "Sections: press a key to go there."
# The viewer runs in docbind's place, from a file with no name.
pane=$(tmux_ display-message -p '#{pane_pid}')
viewer=$(pgrep -P "$pane" | head -n 1)
[[ -n $viewer ]] || fail "no viewer under the pane's shell"
tr '\0' '\n' <"/proc/$viewer/environ" | grep -qx 'DOCBIND_VIEW=1' ||
  fail "the viewer was not told it runs for --view"
exe=$(readlink "/proc/$viewer/exe")
[[ $exe == /memfd:* ]] || fail "the viewer runs from $exe, not from memory"
tmux_ send-keys Escape
wait_for_status "$work/status"
[[ $(cat "$work/status") == 0 ]] || fail "status $(cat "$work/status")"
leftover=$(find "$work/tmp" "$work/here" -mindepth 1)
[[ -z $leftover ]] || fail "files left behind: $leftover"

# The document from standard input; the keys from the terminal.
rm -f "$work/status"
tmux_ kill-server 2>/dev/null || true
tmux_ new-session -d -x 80 -y 25 -c "$work/here" \
  "printf '# Piped in\n\nThe text of a pipe.\n' |
   $docbind --view --from markdown -; echo \$? >$work/status"
wait_for "The text of a pipe."
[[ $(head -n 1 <<<"$screen" | sed 's/^ *//; s/ *$//') == "Piped in" ]] ||
  fail "title row: $(head -n 1 <<<"$screen")"
tmux_ send-keys Escape
wait_for_status "$work/status"
[[ $(cat "$work/status") == 0 ]] || fail "status $(cat "$work/status")"
echo "docbind --view: shown, ended by Esc, nothing left behind"
