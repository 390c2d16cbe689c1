#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the programs twice, from two copies of the checkout at paths of
# different lengths, and compares what a user or packager gets: docview,
# docbind, DOCVIEW.COM, the Windows program (where it is built), a web
# page, the two .debs and the .tar.gz must be the same bytes. Neither copy
# sets SOURCE_DATE_EPOCH, so the packages' member times come from the
# release date (set it to choose them).
#   scripts/check-reproducible.sh [WORK_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
# Absolute, since each build runs from inside its own copy.
work=$(realpath -m "${1:-$(mktemp -d)}")
rm -rf "$work"
mkdir -p "$work"
unset SOURCE_DATE_EPOCH

# The tracked files as they are now, committed or not.
copy() {
  mkdir -p "$1"
  git ls-files -z | tar --null -T - -cf - | tar -C "$1" -xf -
}

build() {
  local src=$1
  (cd "$src" &&
    cmake --preset app >/dev/null &&
    cmake --build --preset app >/dev/null &&
    (cd build/app && cpack -B "$src/packages" >/dev/null) &&
    LC_ALL=C.UTF-8 build/app/docbind/docbind --html --title Manual \
      manual/manual.txt -o "$src/manual.html")
}

first=$work/a/docview
second=$work/second-checkout/src/docview
copy "$first"
copy "$second"
build "$first"
build "$second"

status=0
# The Windows program only where the build has its compiler.
windows=()
if [[ -f "$first/build/app/platform/windows/docview.exe" ]]; then
  windows=(build/app/platform/windows/docview.exe)
fi
for file in build/app/apps/docview build/app/docbind/docbind \
  build/app/DOCVIEW.COM "${windows[@]}" manual.html packages/docview_*.deb \
  packages/docbind_*.deb packages/docview-*.tar.gz; do
  # The package names are globs.
  # shellcheck disable=SC2206
  a=($first/$file)
  # shellcheck disable=SC2206
  b=($second/$file)
  if [[ ! -f "${a[0]}" || ! -f "${b[0]}" ]]; then
    echo "missing: $file"
    status=1
  elif cmp -s "${a[0]}" "${b[0]}"; then
    echo "same:    ${a[0]#"$first"/} $(sha256sum <"${a[0]}" | cut -c1-16)"
  else
    echo "differ:  ${a[0]#"$first"/}"
    status=1
  fi
done
exit "$status"
