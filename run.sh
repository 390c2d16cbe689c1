#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds docview and docbind (and DOCVIEW.COM and the web page where clang
# is installed) and runs docview on its built-in manual.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake --preset app >/dev/null
cmake --build --preset app
# The glyphs need a UTF-8 locale; a bare machine often has none set.
if [[ "$(locale charmap 2>/dev/null)" != "UTF-8" ]]; then
  export LC_ALL=C.UTF-8
fi
exec build/app/apps/docview
