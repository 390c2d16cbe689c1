#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's pictures, from the built programs: docview and the bound
# README in tmux (each capture with colours, drawn as a page), DOCVIEW.COM
# on the emulated PC of the DOS tests, and the manual's web page; each shot
# in headless Chromium.
#   docs/make-screenshots.sh [BUILD_DIR [OUT_DIR]]   (build/default, docs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
out=$(mkdir -p "${2:-$root/docs}" && cd "${2:-$root/docs}" && pwd)
work=$(mktemp -d)
socket="docview-shots-$$"
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8
chromium=${DOCVIEW_CHROMIUM:-chromium}

shoot() {  # PAGE PNG WIDTH HEIGHT
  "$chromium" --headless=new --no-sandbox --disable-gpu --hide-scrollbars \
    --force-device-scale-factor=1 --window-size="$3,$4" \
    --virtual-time-budget=3000 --screenshot="$2" "file://$1" \
    >/dev/null 2>&1
  [[ -s "$2" ]] || { echo "no screenshot of $1" >&2; exit 1; }
}

# The terminal: the manual's first page, as tmux holds it.
tmux_ new-session -d -x 80 -y 25 "$build/apps/docview"
for _ in $(seq 100); do
  tmux_ capture-pane -p | grep -q 'Row=0001' && break
  sleep 0.1
done
tmux_ capture-pane -e -p >"$work/terminal.ansi"
tmux_ send-keys Escape
python3 "$root/docs/screen_html.py" ansi "$work/terminal.ansi" \
  "$work/terminal.html"
shoot "$work/terminal.html" "$out/terminal.png" 794 499

# A Markdown README as docbind renders it: this project's own.
"$build/docbind/docbind" "$root/README.md" -o "$work/readme"
tmux_ new-session -d -s readme -x 80 -y 25 "$work/readme"
for _ in $(seq 100); do
  tmux_ capture-pane -t readme -p | grep -q 'Row=0001' && break
  sleep 0.1
done
tmux_ capture-pane -t readme -e -p >"$work/readme.ansi"
tmux_ send-keys -t readme Escape
python3 "$root/docs/screen_html.py" ansi "$work/readme.ansi" \
  "$work/readme.html"
shoot "$work/readme.html" "$out/readme.png" 794 499

# The DOS program: the PC's text screen when it waits for its first key.
# Debian's unicorn serves /usr/bin/python3.
/usr/bin/python3 "$root/docs/screen_html.py" dos "$build/DOCVIEW.COM" \
  "$work/dos.html"
shoot "$work/dos.html" "$out/dos.png" 794 499

# The web page of the manual, bound as DOCVIEW.COM is.
title=$(cat "$root/manual/title.txt")
"$build/docbind/docbind" --html --title "$title" "$root/manual/manual.txt" \
  -o "$work/manual.html"
shoot "$work/manual.html" "$out/web.png" 800 500
echo "screenshots: $out/terminal.png $out/readme.png $out/dos.png" \
  "$out/web.png"
