#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every C++ file as clang-format-19 would write it (.clang-format).
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.h' '*.cpp' | xargs -0 clang-format-19 --dry-run -Werror
echo "format: ok"
