#!/usr/bin/env bash
# Builds docview and runs it on its built-in manual.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target docview
exec build/default/apps/docview
