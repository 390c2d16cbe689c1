#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The two .debs that docbind.package made, as Debian would take them:
# lintian finds no error and no warning in either, each has the copyright
# and changelog, and each program is hardened as Debian builds its own.
#   package_lintian.sh PACKAGE_WORK_DIR
set -euo pipefail
work=$1
fail() { echo "$*" >&2; exit 1; }
shopt -s nullglob
debs=("$work"/out/*.deb)
((${#debs[@]} == 2)) || fail "expected two .debs in $work/out"

for deb in "${debs[@]}"; do
  package=$(dpkg-deb -f "$deb" Package)
  # lintian says it runs as root; that line is no finding.
  report=$(lintian --tag-display-limit 0 "$deb" 2>&1 |
    grep -v 'running with root privileges' || true)
  echo "lintian $package: ${report:-no findings}"
  if grep -qE '^[EW]: ' <<<"$report"; then
    fail "lintian has errors or warnings for $package"
  fi

  root="$work/lintian-root-$package"
  rm -rf "$root"
  dpkg-deb -x "$deb" "$root"
  doc="$root/usr/share/doc/$package"
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$doc/copyright" || fail "$package: copyright is not in the machine-readable format"
  grep -q 'Permission is hereby granted' "$doc/copyright" ||
    fail "$package: copyright lacks the licence text"
  version=$(dpkg-deb -f "$deb" Version)
  zcat "$doc/changelog.gz" | head -n 1 | grep -qF "docview ($version)" ||
    fail "$package: changelog.gz does not start at version $version"

  # A sanitizer build fortifies nothing (the sanitizers check those calls).
  if readelf -d "$root/usr/bin/$package" | grep libasan >/dev/null; then
    echo "hardening: not checked in a sanitizer build"
    continue
  fi
  # Debian 12 builds no control-flow protection by default; stack clash
  # protection is only reported, "unknown" where nothing needs it.
  hardening-check --nocfprotection "$root/usr/bin/$package" ||
    fail "usr/bin/$package is not hardened"
done
