#!/usr/bin/env bash
# Installs the build into a scratch prefix and builds a project of its own
# that binds its documents through find_package(docview).
#   install_and_find_package.sh BUILD_DIR SAMPLE_SOURCE WORK_DIR
set -euo pipefail
build=$1
sample=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >"$work/install.log"
for f in bin/docbind share/man/man1/docbind.1 \
  lib/cmake/docview/docviewConfig.cmake lib/cmake/docview/DocviewBind.cmake; do
  [[ -e "$prefix/$f" ]] || { echo "not installed: $f" >&2; exit 1; }
done
"$prefix/bin/docbind" --help | grep -q 'usage: docbind'

cp -r "$sample" "$work/src"
# No trace of the build tree may be needed once installed.
cmake -S "$work/src" -B "$work/out" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  >"$work/configure.log"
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

# A changed document is bound again by the next build.
printf 'Changed notes\n' >"$work/src/notes.txt"
cmake --build "$work/out" >>"$work/build.log"
"$prefix/bin/docbind" --encoding utf-8 "$work/src/notes.txt" \
  -o "$work/notes-direct"
cmp "$work/out/notes/notes" "$work/notes-direct"
echo "installed package binds at build time"
