#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages docview needs to build and test. As root it
# runs apt-get; otherwise it prints the exact command and stops.
#   scripts/install-deps.sh          what the viewer and docbind need
#   scripts/install-deps.sh --test   also what every test needs
#   scripts/install-deps.sh --list   print them, one a line, and install
#                                    nothing (the README's list is this)
set -euo pipefail
test=false
list=false
for arg in "$@"; do
  case $arg in
    --test) test=true ;;
    --list) list=true ;;
    *)
      echo "usage: scripts/install-deps.sh [--test] [--list]" >&2
      exit 2
      ;;
  esac
done

# The viewer and docbind need only these: unicode-data holds the
# character names docbind's messages give and, with utf8proc, the
# Unicode tables the viewer is built with; ICU normalises and
# transliterates its input; zlib decompresses it and compresses a large
# document in the web page; libmd4c parses the Markdown that docbind
# renders, libgumbo the HTML inside it. dpkg-dev's dpkg-shlibdeps, with file, gives the two packages
# that cpack makes their dependencies.
packages=(g++ cmake ninja-build pkg-config libunibilium-dev libcups2-dev
          unicode-data libutf8proc-dev libicu-dev zlib1g-dev libmd4c-dev
          libgumbo-dev dpkg-dev file)
if $test; then
  # clang, lld and llvm build the DOS program; with binaryen they build the
  # web page that docbind --html writes; MinGW-w64 builds the Windows
  # program (docbind --exe) and wine runs it. The tests test them all, and
  # lintian and devscripts' hardening-check the package.
  packages+=(clang lld llvm binaryen lintian devscripts)
  # pandoc's plain text is what the Markdown corpus check counts words
  # against; cmark-gfm is what the Markdown benchmark measures against.
  packages+=(pandoc cmark-gfm)
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev tmux python3
             libclang-rt-14-dev clang-format-19 cups-daemon cups-client git
             shellcheck flake8 python3-unicorn dosbox man-db
             libvterm-dev less dash chromium nodejs ncurses-term
             g++-mingw-w64-x86-64 wine64 wine bash-completion)
  # The mouse wheel in a real xterm: Xvfb, xdotool to turn the wheel, and
  # pyte to play xterm's log into a screen.
  packages+=(xterm xvfb xdotool python3-pyte)
  # npm comes with nodejs where Node.js is not Debian's own.
  if ! command -v npm >/dev/null 2>&1; then
    packages+=(npm)
  fi
fi

if $list; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "docview needs these Debian packages; install them as root with:" >&2
  if command -v sudo >/dev/null 2>&1; then
    echo "  sudo apt-get install -y ${missing[*]}" >&2
  else
    echo "  apt-get install -y ${missing[*]}" >&2
  fi
  exit 1
fi
