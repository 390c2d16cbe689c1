#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The viewer core must build with no C++ library, no exceptions and no RTTI,
# for the native compiler and for a 16-bit PC target.
set -euo pipefail
cd "$(dirname "$0")/.."
flags=(-std=c++20 -ffreestanding -fno-exceptions -fno-rtti -nostdinc++
       -Wall -Wextra -Werror -Wshadow -Wpedantic -I.)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# The Unicode tables the core reads are generated, as the build makes them.
g++ -std=c++20 -O1 text/unicode_tables_gen.cpp -lutf8proc -o "$out/gen"
"$out/gen" /usr/share/unicode/CaseFolding.txt \
  /usr/share/unicode/UnicodeData.txt "$out/unicode_tables.h"
flags+=("-I$out")
g++ "${flags[@]}" -c tests/freestanding/core_check.cpp -o "$out/native.o"
clang++ --target=i386-unknown-none-code16 "${flags[@]}" \
  -c tests/freestanding/core_check.cpp -o "$out/code16.o"
# Nothing may be left for a library to supply but the four memory routines
# that compilers may call even in freestanding code.
outside=$(nm -A "$out/native.o" "$out/code16.o" | grep ' U ' |
          grep -v -E ' U (memset|memcpy|memmove|memcmp)$' || true)
if [[ -n "$outside" ]]; then
  echo "the core needs outside symbols:" >&2
  echo "$outside" >&2
  exit 1
fi
echo "freestanding core: ok"
