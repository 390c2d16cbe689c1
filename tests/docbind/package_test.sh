#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# cpack makes a Debian package and a .tar.gz: the package holds the
# programs (stripped), man pages, completion and CMake package, depends on
# what dpkg-shlibdeps found, and its programs run from an extracted tree.
#   package_test.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
fail() { echo "$*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
shopt -s nullglob
debs=("$work"/out/docview_*.deb)
tars=("$work"/out/docview-*.tar.gz)
((${#debs[@]} == 1)) || fail "expected one .deb, found: ${debs[*]:-none}"
((${#tars[@]} == 1)) || fail "expected one .tar.gz, found: ${tars[*]:-none}"
deb=${debs[0]}
version=$("$build/apps/docview" --version | head -n 1 | cut -d' ' -f2)
first_line() { "$@" --version | head -n 1; }

[[ "$(dpkg-deb -f "$deb" Package)" == docview ]] || fail "package name"
[[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "package version"
depends=$(dpkg-deb -f "$deb" Depends)
names=" $(sed -E 's/ \([^)]*\)//g; s/,//g' <<<"$depends") "
# docbind brings the C++ runtime; docview links it in and needs only libc.
for lib in libc6 libstdc++6 libgcc-s1; do
  [[ "$names" == *" $lib "* ]] || fail "Depends lacks $lib: $depends"
done
# Printing loads libcups only when asked, so it is suggested, not needed.
[[ "$depends" != *libcups* ]] || fail "Depends names libcups: $depends"
[[ "$(dpkg-deb -f "$deb" Suggests)" == *libcups2* ]] || fail "no Suggests libcups2"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/docview ./usr/bin/docbind \
  ./usr/share/man/man1/docview.1.gz ./usr/share/man/man1/docbind.1.gz \
  ./usr/share/bash-completion/completions/docbind \
  ./usr/lib/cmake/docview/docviewConfig.cmake \
  ./usr/lib/cmake/docview/DocviewBind.cmake \
  ./usr/lib/cmake/docview/docbindTargets.cmake; do
  grep -qxF "$f" <<<"$contents" || fail "the package lacks $f"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
for p in docview docbind; do
  if readelf -S "$root/usr/bin/$p" | grep -q '\.debug_info'; then
    fail "usr/bin/$p is packaged with its debug information"
  fi
done
[[ "$(first_line "$root/usr/bin/docview")" == "docview $version" ]] ||
  fail "the packaged docview does not run"
# The C library and its loader (the unwinder asks the loader for frames);
# a sanitizer build brings shared runtimes of its own.
needed=$(readelf -d "$root/usr/bin/docview" | awk '/NEEDED/ {print $5}')
if [[ "$needed" != *libasan* ]]; then
  extra=$(grep -vxF -e '[libc.so.6]' -e '[ld-linux-x86-64.so.2]' \
    <<<"$needed" || true)
  [[ -z "$extra" ]] ||
    fail "usr/bin/docview needs more than the C library: $extra"
fi
printf 'Packaged notes\n' >"$work/notes.txt"
"$root/usr/bin/docbind" --title Notes "$work/notes.txt" -o "$work/notes"
[[ "$(first_line "$work/notes")" == "notes (docview) $version" ]] ||
  fail "the program bound by the packaged docbind does not run"

tar -C "$work" -xzf "${tars[0]}"
tree=("$work"/docview-*/)
[[ "$(first_line "${tree[0]}bin/docbind")" == "docbind (docview) $version" ]] ||
  fail "docbind from the .tar.gz does not run"

echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes," \
  "Installed-Size $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "Depends: $depends"
