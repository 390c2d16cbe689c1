#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a scratch prefix, stripped as the README says,
# and builds a project of its own that binds its documents through
# find_package(docview) and installs one of them.
#   install_and_find_package.sh BUILD_DIR SAMPLE_SOURCE WORK_DIR
set -euo pipefail
build=$1
sample=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" --strip >"$work/install.log"
for f in bin/docview bin/docbind share/man/man1/docview.1.gz \
  share/man/man1/docbind.1.gz share/bash-completion/completions/docbind \
  lib/cmake/docview/docviewConfig.cmake lib/cmake/docview/DocviewBind.cmake; do
  [[ -e "$prefix/$f" ]] || { echo "not installed: $f" >&2; exit 1; }
done
for p in docview docbind; do
  if readelf -S "$prefix/bin/$p" | grep '\.debug_info' >/dev/null; then
    echo "bin/$p was installed with its debug information" >&2
    exit 1
  fi
done
"$prefix/bin/docbind" --help | grep -q 'usage: docbind'
# The man pages carry the project's version and read without warnings.
for page in docview docbind; do
  zcat "$prefix/share/man/man1/$page.1.gz" | grep -m1 "^\.TH" |
    grep -qF "\"docview $("$prefix/bin/docview" --version | head -n 1 | cut -d' ' -f2)\"" ||
    { echo "$page.1 does not carry the version" >&2; exit 1; }
  # In the C locale too, where groff has no glyphs beyond ASCII.
  warnings=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [[ -z "$warnings" ]] || { echo "$page.1: $warnings" >&2; exit 1; }
done

cp -r "$sample" "$work/src"
# No trace of the build tree may be needed once installed.
cmake -S "$work/src" -B "$work/out" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  >"$work/configure.log" 2>&1
# A project of documents only, LANGUAGES NONE, configures without a word.
if grep -q "CMake Warning" "$work/configure.log"; then
  cat "$work/configure.log" >&2
  exit 1
fi
cmake --build "$work/out" >"$work/build.log"

for p in bin/handbook notes/notes; do
  [[ -x "$work/out/$p" ]] || { echo "$p was not bound" >&2; exit 1; }
done
# The function passes its arguments as docbind takes them.
"$prefix/bin/docbind" --title "Sample handbook" "$work/src/handbook.txt" \
  -o "$work/handbook-direct"
cmp "$work/out/bin/handbook" "$work/handbook-direct"
"$prefix/bin/docbind" --encoding utf-8 "$work/src/notes.txt" \
  -o "$work/notes-direct"
cmp "$work/out/notes/notes" "$work/notes-direct"

# Each keyword is its docbind option.
"$prefix/bin/docbind" --literal --tab-width 4 --encoding cp1252 \
  --transliterate "$work/src/plain.txt" -o "$work/plain-direct"
cmp "$work/out/bin/plain" "$work/plain-direct"
"$prefix/bin/docbind" --encoding cp1252 --replace '?' "$work/src/plain.txt" \
  -o "$work/replaced-direct"
cmp "$work/out/bin/replaced" "$work/replaced-direct"
"$prefix/bin/docbind" --from text --literal "$work/src/readme.md" \
  -o "$work/readme-direct"
cmp "$work/out/bin/readme_text" "$work/readme-direct"
"$prefix/bin/docbind" --dos "$work/src/handbook.txt" -o "$work/dos-direct"
cmp "$work/out/bin/handbook_dos.com" "$work/dos-direct"
"$prefix/bin/docbind" --html --title "Sample handbook" \
  "$work/src/handbook.txt" -o "$work/page-direct"
cmp "$work/out/bin/handbook_page.html" "$work/page-direct"

# INSTALL puts the bound program into the project's own prefix.
cmake --install "$work/out" --prefix "$work/sample-prefix" >>"$work/build.log"
cmp "$work/out/bin/handbook" "$work/sample-prefix/bin/handbook"
[[ -x "$work/sample-prefix/bin/handbook" ]] || { echo "handbook not executable" >&2; exit 1; }
[[ ! -e "$work/sample-prefix/bin/notes" ]] || { echo "notes was installed without INSTALL" >&2; exit 1; }
cmp "$work/out/bin/handbook_dos.com" \
  "$work/sample-prefix/share/docbind_sample/handbook_dos.com"

# A changed document is bound again by the next build.
printf 'Changed notes\n' >"$work/src/notes.txt"
cmake --build "$work/out" >>"$work/build.log"
"$prefix/bin/docbind" --encoding utf-8 "$work/src/notes.txt" \
  -o "$work/notes-direct"
cmp "$work/out/notes/notes" "$work/notes-direct"
echo "installed package binds at build time"
