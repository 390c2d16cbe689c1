#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Each room includes only what it may: the core no platform, one
platform no other, docbind no terminal, the programs no build-time code.
Run from the source root; prints every include that breaks a rule."""
import pathlib
import re
import sys

CORE = ("document", "console", "display", "viewer", "prompts", "output")
PLATFORMS = ("platform/terminal", "platform/host", "platform/dos",
             "platform/web", "platform/windows")
HOST_SIDE = ("text", "binding", "docbind", "apps", "tests", "fuzz", "bench")

# folder: the folders its sources must never include.
RULES = {
    # The core is freestanding and builds for every target.
    **{room: PLATFORMS + HOST_SIDE for room in CORE},
    # Each platform is a room of its own.
    **{room: tuple(p for p in PLATFORMS if p != room)
       + ("binding", "docbind", "apps") for room in PLATFORMS},
    # The DOS program has no C++ library, so no host-side text either.
    "platform/dos": tuple(p for p in PLATFORMS if p != "platform/dos")
    + HOST_SIDE,
    # Shared text work serves every program and tool alike.
    "text": PLATFORMS + ("binding", "docbind", "apps"),
    "binding": PLATFORMS + ("docbind", "apps"),
    # docbind binds documents; it never runs a terminal or prints.
    "docbind": ("platform/terminal", "platform/host", "apps"),
    # The programs reach no build-time code.
    "apps": ("binding", "docbind"),
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def breaks(room, path, text):
    """The includes in `text` (a file of `room`) that its rules forbid."""
    found = []
    for number, line in enumerate(text.splitlines(), 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        target = match.group(1)
        for banned in RULES[room]:
            if target.startswith(banned + "/"):
                found.append(f"{path}:{number}: {room}/ includes {target}")
    return found


def main():
    # The rule reader itself, on a line it must refuse and one it must take.
    assert breaks("viewer", "x.h", '#include "platform/host/printer.h"')
    assert not breaks("viewer", "x.h", '#include "display/display.h"')
    problems = []
    for room in RULES:
        for path in sorted(pathlib.Path(room).rglob("*")):
            if path.suffix in (".h", ".cpp", ".S", ".in"):
                problems += breaks(room, path, path.read_text())
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"include rules: {len(RULES)} rooms ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
