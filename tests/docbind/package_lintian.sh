#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The .deb that docbind.package made, as Debian would take it: lintian
# finds no error and no warning, the copyright and changelog are there,
# and both programs are hardened as Debian builds its own.
#   package_lintian.sh PACKAGE_WORK_DIR
set -euo pipefail
work=$1
fail() { echo "$*" >&2; exit 1; }
shopt -s nullglob
debs=("$work"/out/docview_*.deb)
((${#debs[@]} == 1)) || fail "expected one .deb in $work/out"
deb=${debs[0]}

# lintian says it runs as root; that line is no finding.
report=$(lintian --tag-display-limit 0 "$deb" 2>&1 |
  grep -v 'running with root privileges' || true)
echo "lintian: ${report:-no findings}"
if grep -qE '^[EW]: ' <<<"$report"; then
  fail "lintian has errors or warnings"
fi

root="$work/lintian-root"
rm -rf "$root"
dpkg-deb -x "$deb" "$root"
doc="$root/usr/share/doc/docview"
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$doc/copyright" || fail "copyright is not in the machine-readable format"
grep -q 'Permission is hereby granted' "$doc/copyright" ||
  fail "copyright lacks the licence text"
version=$(dpkg-deb -f "$deb" Version)
zcat "$doc/changelog.gz" | head -n 1 | grep -qF "docview ($version)" ||
  fail "changelog.gz does not start at version $version"

# A sanitizer build fortifies nothing (the sanitizers check those calls).
if readelf -d "$root/usr/bin/docview" | grep -q libasan; then
  echo "hardening: not checked in a sanitizer build"
  exit 0
fi
for p in docview docbind; do
  # Debian 12 builds no control-flow protection by default; stack clash
  # protection is only reported, "unknown" where nothing needs it.
  hardening-check --nocfprotection "$root/usr/bin/$p" ||
    fail "usr/bin/$p is not hardened"
done
