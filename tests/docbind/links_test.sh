#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# ICU and zlib are docbind's alone: the viewer it carries, and so every
# program it binds, links neither and names none of their symbols.
#   links_test.sh DOCBIND VIEWER
set -euo pipefail
docbind=$1
viewer=$2
fail() { echo "$*" >&2; exit 1; }
# No grep -q after a pipe: it may stop reading before ldd or readelf has
# written everything, and with pipefail the writer's SIGPIPE fails the
# check.

ldd "$docbind" | grep 'libicu' >/dev/null || fail "docbind does not link ICU: the check below would prove nothing"
if ldd "$viewer" | grep -E 'libicu|libz\.'; then
  fail "the viewer links ICU or zlib"
fi
if nm -D "$viewer" | grep -E ' (u_|unorm2_|utrans_|inflate|deflate)|icu_'; then
  fail "the viewer names ICU or zlib symbols"
fi
echo "the viewer links neither ICU nor zlib"
