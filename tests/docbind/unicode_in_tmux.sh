#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A document in many scripts, which code page 437 cannot hold, bound with
# docbind's defaults: kept as UTF-8, shown as written in tmux (wide
# characters on two cells, the one cut at column 80 a blank), written as
# written to a pipe, and with "?" where the locale lacks a character; and
# a Markdown README in those scripts, rendered as written, measured in cells.
#   unicode_in_tmux.sh DOCBIND WORK_DIR SAMPLE README
set -euo pipefail
docbind=$1
work=$2
sample=$3
readme=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work"

"$docbind" --check "$sample" >check.txt
grep -q 'kept as UTF-8' check.txt || { cat check.txt >&2; exit 1; }
"$docbind" "$sample" -o sample

# As plain text: the text as written, and "?" in a locale without it.
LC_ALL=C.UTF-8 ./sample >plain.txt
cmp plain.txt "$sample"
LC_ALL=C ./sample >ascii.txt
[[ "$(sed -n 2p ascii.txt)" == "???????: ?????? ?????, ????? ? ???" ]] || {
  echo "in the C locale: $(sed -n 2p ascii.txt)" >&2
  exit 1
}

export LC_ALL=C.UTF-8
socket="docbind-unicode-$$"
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true' EXIT
tmux_ new-session -d -x 80 -y 25 "$work/sample; echo \$? >$work/status"

row_is() {  # ROW TEXT: the screen row (1-based), trailing blanks dropped
  local got=""
  for _ in $(seq 50); do
    got=$(tmux_ capture-pane -p | sed -n "$1p" | sed 's/ *$//')
    [[ "$got" == "$2" ]] && return 0
    sleep 0.1
  done
  echo "row $1 is '$got', want '$2'" >&2
  exit 1
}

quits_on_escape() {  # Esc ends the viewer, which exits 0
  tmux_ send-keys Escape
  for _ in $(seq 50); do
    [[ -s status ]] && break
    sleep 0.1
  done
  [[ "$(cat status 2>/dev/null)" == 0 ]] || { echo "no clean exit after Esc" >&2; exit 1; }
}

wide() { local s="" i; for ((i = 0; i < $2; ++i)); do s+=$1; done; printf '%s' "$s"; }
row_is 3 "Русский: Шерлок Холмс, жизнь и шум"
row_is 4 "Ελληνικά: καλημέρα κόσμε"
row_is 5 "日本語: 基本的なBashを学ぼう"
row_is 6 "中文: 你好，世界"
row_is 7 "עברית: שלום עולם / العربية: مرحبا بالعالم"
row_is 9 "Marks: é ä x́ end"
row_is 10 "$(wide 一 40)"
row_is 11 "a$(wide 二 39)"
row_is 25 "Esc=Quit,T=Print,F=Find,C=Cont,Keys=↑,↓,→,←,PgUp,PgDn,Home,End,Row=0001,Col=001"
grep -q 'done' <<<"$(tmux_ capture-pane -p | sed -n 8p)"

# Sideways: 20 clusters, and Col says so.
tmux_ send-keys Right
row_is 3 "с, жизнь и шум"
row_is 10 "$(wide 一 40)"
row_is 11 "$(wide 二 21)b"
row_is 25 "Esc=Quit,T=Print,F=Find,C=Cont,Keys=↑,↓,→,←,PgUp,PgDn,Home,End,Row=0001,Col=021"

# Find folds case: шерлок finds Шерлок on line 2, and the field is
# upper-cased in place.
tmux_ send-keys Home f
row_is 25 "Enter string:"
tmux_ send-keys -l шерлок
tmux_ send-keys Enter
row_is 2 "Русский: Шерлок Холмс, жизнь и шум"
row_is 25 "Esc=Quit,T=Print,F=Find,C=Cont,Keys=↑,↓,→,←,PgUp,PgDn,Home,End,Row=0002,Col=001"
tmux_ send-keys f
row_is 25 "Enter string:  ШЕРЛОК"
tmux_ send-keys Escape

quits_on_escape

# The README: nothing transliterated, code as written, the guide and a
# table of wide characters aligned in cells.
"$docbind" --check "$readme" >readme-check.txt
grep -q 'kept as UTF-8' readme-check.txt || { cat readme-check.txt >&2; exit 1; }
if grep -q 'became' <(grep -v '^--title' readme-check.txt); then
  cat readme-check.txt >&2
  exit 1
fi
"$docbind" "$readme" -o readme
rm -f status
tmux_ kill-server 2>/dev/null || true
tmux_ new-session -d -x 80 -y 25 "$work/readme; echo \$? >$work/status"
row_is 2 "Ищейка 🔎"
row_is 5 "Sections: press a key to go there. Home comes back here."
row_is 6 "  F1   🚀 Быстрый старт"
row_is 7 "  F2   中文说明"
row_is 18 " rg 'Шерлок' книги/"
row_is 21 "Флаг -i не различает регистр: шерлок находит Шерлок."
tmux_ send-keys F2
row_is 2 "中文说明"
row_is 3 "────────"
row_is 5 "┌──────┬────────────┬─────────────┐"
row_is 6 "│ 命令 │    说明    │        例子 │"
row_is 8 "│ 搜索 │  查找文本  │ rg 福尔摩斯 │"
row_is 9 "│ 替换 │ 换成别的词 │  rg -r 华生 │"
row_is 10 "│ help │    帮助    │       rg -h │"
quits_on_escape
echo "unicode in tmux: ok"
