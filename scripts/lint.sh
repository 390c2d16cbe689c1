#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shell scripts through shellcheck and the Python through flake8.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -d '' shell < <(git ls-files -z '*.sh' run.sh test.sh .ci/run \
                          docbind/docbind.bash-completion scripts/commit-msg)
shellcheck "${shell[@]}"
mapfile -d '' python < <(git ls-files -z '*.py')
flake8 "${python[@]}"
echo "lint: ok (${#shell[@]} shell scripts, ${#python[@]} Python files)"
