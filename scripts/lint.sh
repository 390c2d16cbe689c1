#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shell scripts through shellcheck, the Python through flake8 and the
# JavaScript through ESLint, which npm installs from scripts/eslint's lock
# file into MODULES_DIR (build/lint by default) the first time.
#   scripts/lint.sh [MODULES_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -d '' shell < <(git ls-files -z '*.sh' run.sh test.sh .ci/run \
                          docbind/docbind.bash-completion scripts/commit-msg)
shellcheck "${shell[@]}"
mapfile -d '' python < <(git ls-files -z '*.py')
flake8 "${python[@]}"

modules=$(realpath -m "${1:-build/lint}")
if ! cmp -s scripts/eslint/package-lock.json "$modules/package-lock.json" ||
   [[ ! -x "$modules/node_modules/.bin/eslint" ]]; then
  mkdir -p "$modules"
  cp scripts/eslint/package.json scripts/eslint/package-lock.json "$modules/"
  (cd "$modules" && npm ci --no-audit --no-fund --update-notifier=false \
                        --loglevel=error >/dev/null)
fi
# Beside the modules, so that its imports find them.
cp scripts/eslint/eslint.config.mjs "$modules/"
eslint=("$modules/node_modules/.bin/eslint" --config "$modules/eslint.config.mjs"
        --max-warnings 0)
mapfile -d '' javascript < <(git ls-files -z 'tests/web/*.mjs' 'bench/web/*.mjs')
"${eslint[@]}" "${javascript[@]}"
# The page's script has a place the build fills with its tables.
sed 's/@DOCVIEW_TABLES@/{}/' platform/web/viewer.js |
  "${eslint[@]}" --stdin \
    --stdin-filename platform/web/viewer.js
echo "lint: ok (${#shell[@]} shell scripts, ${#python[@]} Python files," \
     "$((${#javascript[@]} + 1)) JavaScript files)"
