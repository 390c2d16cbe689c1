#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# cpack makes two Debian packages and a .tar.gz. docview holds the viewer
# and depends on the C library alone; docbind holds the binder, its CMake
# package and the rest. Each holds exactly its own files (stripped), has
# no maintainer scripts, installs alone into an empty root and purges
# leaving nothing there; the programs run from an extracted tree.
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
debs=("$work"/out/*.deb)
tars=("$work"/out/docview-*.tar.gz)
((${#debs[@]} == 2)) || fail "expected two .debs, found: ${debs[*]:-none}"
((${#tars[@]} == 1)) || fail "expected one .tar.gz, found: ${tars[*]:-none}"
version=$("$build/apps/docview" --version | head -n 1 | cut -d' ' -f2)
first_line() { "$@" --version | head -n 1; }
# A sanitizer build brings shared runtimes of its own.
sanitized=false
if readelf -d "$build/apps/docview" | grep libasan >/dev/null; then
  sanitized=true
fi

# The package's regular files, one a line, sorted.
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sort; }
# The names in a Depends or Suggests line, without versions.
names() { sed -E 's/ \([^)]*\)//g; s/,//g' <<<"$1"; }

for package in docview docbind; do
  found=("$work/out/${package}_${version}_"*.deb)
  deb=${found[0]:-}
  [[ -f "$deb" ]] || fail "no $package package in $work/out"
  [[ "$(dpkg-deb -f "$deb" Package)" == "$package" ]] || fail "$deb: name"
  [[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "$deb: version"
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "$package: $(basename "$deb"), $(stat -c %s "$deb") bytes," \
    "Installed-Size $(dpkg-deb -f "$deb" Installed-Size) KiB"
  echo "  Depends: $depends"
  # Printing loads libcups only when asked, so it is no dependency.
  [[ "$depends" != *libcups* ]] || fail "$package Depends names libcups"

  # The control members: no maintainer scripts, no conffiles, so that
  # purging leaves exactly what removing does.
  control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -vx '\./' | sort |
    tr '\n' ' ')
  [[ "$control" == "./control ./md5sums " ]] ||
    fail "$package has control members beyond control and md5sums: $control"

  expected=("/usr/bin/$package" "/usr/share/man/man1/$package.1.gz"
            "/usr/share/bash-completion/completions/$package"
            "/usr/share/doc/$package/copyright"
            "/usr/share/doc/$package/changelog.gz")
  if [[ $package == docbind ]]; then
    cmake_dir=/usr/lib/cmake/docview
    build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" |
      tr '[:upper:]' '[:lower:]')
    expected+=("$cmake_dir/docviewConfig.cmake" "$cmake_dir/DocviewBind.cmake"
               "$cmake_dir/docviewConfigVersion.cmake"
               "$cmake_dir/docbindTargets.cmake"
               "$cmake_dir/docbindTargets-${build_type:-noconfig}.cmake")
  fi
  want=$(printf '.%s\n' "${expected[@]}" | sort)
  got=$(files "$deb")
  [[ "$got" == "$want" ]] ||
    fail "$package holds other files than its own:" \
      "$(diff <(echo "$want") <(echo "$got") || true)"

  # Installed alone into an empty root, then purged: nothing of it stays
  # (dpkg's own records and log aside).
  root="$work/$package-root"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
  # The root has no C library: the dependencies are the real system's.
  dpkg --root="$root" --force-depends --log=/dev/null -i "$deb" \
    >"$work/$package-dpkg.log" 2>&1 ||
    { cat "$work/$package-dpkg.log" >&2; fail "$package does not install"; }
  for f in "${expected[@]}"; do
    [[ -f "$root$f" ]] || fail "$package installed without $f"
  done
  dpkg --root="$root" --log=/dev/null --purge "$package" \
    >>"$work/$package-dpkg.log" 2>&1 ||
    { cat "$work/$package-dpkg.log" >&2; fail "$package does not purge"; }
  if dpkg --root="$root" -s "$package" >/dev/null 2>&1; then
    fail "dpkg still knows $package after the purge"
  fi
  left=$(cd "$root" && find . -mindepth 1 -not -path './var/lib/dpkg*' \
    -not -path ./var/lib -not -path ./var)
  [[ -z "$left" ]] || fail "purging $package leaves: $left"

  tree="$work/$package-files"
  dpkg-deb -x "$deb" "$tree"
  if readelf -S "$tree/usr/bin/$package" | grep '\.debug_info' >/dev/null; then
    fail "usr/bin/$package is packaged with its debug information"
  fi
done

# The viewer needs the C library and its loader (the unwinder asks the
# loader for frames), and depends on the C library alone: ICU, the C++
# runtime and the rest are docbind's.
viewer_depends=$(dpkg-deb -f "$work/out/docview_${version}_"*.deb Depends)
needed=$(readelf -d "$work/docview-files/usr/bin/docview" |
  awk '/NEEDED/ {print $5}')
if ! $sanitized; then
  [[ "$(names "$viewer_depends")" == libc6 ]] ||
    fail "docview depends on more than the C library: $viewer_depends"
  extra=$(grep -vxF -e '[libc.so.6]' -e '[ld-linux-x86-64.so.2]' \
    <<<"$needed" || true)
  [[ -z "$extra" ]] ||
    fail "usr/bin/docview needs more than the C library: $extra"
fi
[[ "$(dpkg-deb -f "$work/out/docview_${version}_"*.deb Suggests)" == *libcups2* ]] ||
  fail "docview does not suggest libcups2"
binder_depends=" $(names "$(dpkg-deb -f "$work/out/docbind_${version}_"*.deb Depends)") "
for lib in libc6 libstdc++6 libgcc-s1; do
  [[ "$binder_depends" == *" $lib "* ]] || fail "docbind Depends lacks $lib"
done

[[ "$(first_line "$work/docview-files/usr/bin/docview")" == "docview $version" ]] ||
  fail "the packaged docview does not run"
printf 'Packaged notes\n' >"$work/notes.txt"
"$work/docbind-files/usr/bin/docbind" --title Notes "$work/notes.txt" \
  -o "$work/notes"
[[ "$(first_line "$work/notes")" == "notes (docview) $version" ]] ||
  fail "the program bound by the packaged docbind does not run"

tar -C "$work" -xzf "${tars[0]}"
tree=("$work"/docview-*/)
[[ "$(first_line "${tree[0]}bin/docbind")" == "docbind (docview) $version" ]] ||
  fail "docbind from the .tar.gz does not run"
[[ "$(first_line "${tree[0]}bin/docview")" == "docview $version" ]] ||
  fail "docview from the .tar.gz does not run"
