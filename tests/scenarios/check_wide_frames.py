#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Holds the wide scenarios' frames to what the viewer must show past the
design's limits: the view after chosen keys, Row in full with Col moved
right, cell for cell, and the far-right anchor's line drawn from it.

    check_wide_frames.py wide_frames.jsonl
"""
import json
import sys

PREFIX = ("Esc=Quit,T=Print,F=Find,C=Cont,Keys=\x18,\x19,\x1a,\x1b"
          ",PgUp,PgDn,Home,End,")
LAST_TOP = 120001 - 24  # entry_count - 24

# (frame after this many keys, top_line, column_offset, status from Row=)
EXPECTED = {
    "large-moves": [
        (1, LAST_TOP, 0, "Row=119978,Col=01"),   # End
        (2, LAST_TOP, 0, "Row=119978,Col=01"),   # PgDn at the end
        (3, LAST_TOP, 0, "Row=119978,Col=01"),   # Down at the end
        (4, 0, 0, "Row=0001,Col=001 "),          # Home
        (10, 9998, 0, "Row=9999,Col=001 "),      # N 9999
        (11, 9999, 0, "Row=10000,Col=001"),      # Down
        (12, 9977, 0, "Row=9978,Col=001 "),      # PgUp
        (20, 99999, 0, "Row=100000,Col=01"),     # N 100000
        (21, 99998, 0, "Row=99999,Col=001"),     # Up
        (22, 99999, 0, "Row=100000,Col=01"),     # Down
        (30, 119999, 0, "Row=120000,Col=01"),    # N 120000: the last line
        (31, 119999, 0, "Row=120000,Col=01"),    # Down does nothing there
        (32, LAST_TOP, 0, "Row=119978,Col=01"),  # PgDn brings it back
        (40, 120000, 0, "Row=120001,Col=01"),    # the end sentinel
        (48, 120000, 0, "Row=120001,Col=01"),    # 120002 is ignored
    ],
    "large-search": [
        (1, 119999, 0, "Row=120000,Col=01"),     # F9: the last line
        (2, 119999, 0, "Row=120000,Col=01"),     # F9 again wraps to it
        (4, 4999, 40000, "Row=5000,Col=001 "),   # F7: byte 40,000
        (5, 4999, 1020, "Row=5000,Col=021 "),    # Right: 1020 at most
        (6, 4999, 1000, "Row=5000,Col=001 "),    # Left
        (7, 4999, 40000, "Row=5000,Col=001 "),   # F7 again
        (15, 119999, 0, "Row=120000,Col=01"),    # Find OMEGA
        (16, 119999, 0, "Row=120000,Col=01"),    # Cont wraps to it
        (31, 119998, 0, "Row=119999,Col=01"),    # Find line 119999
    ],
}


def text(row):
    """A frame row's cells, which frames.jsonl spells in hex."""
    return bytes.fromhex(row).decode("latin-1")


def main():
    runs = {}
    with open(sys.argv[1], encoding="utf-8") as f:
        for line in f:
            run = json.loads(line)
            runs[run["scenario"]] = run
    problems = []
    for name, checks in EXPECTED.items():
        frames = runs[name]["frames"]
        for after, top, offset, status in checks:
            frame = frames[after]
            view = frame["view"][:2]
            if view != [top, offset]:
                problems.append("%s after key %d: view %s, not %s"
                                % (name, after, view, [top, offset]))
            shown = text(frame["rows"][24])
            if shown != PREFIX + status:
                problems.append("%s after key %d: status row %r"
                                % (name, after, shown[63:]))
    far = text(runs["large-search"]["frames"][4]["rows"][1])
    if not far.startswith("far right, past 32767 bytes-----------  "):
        problems.append("the far-right anchor's line shows %r" % far)
    last = [text(row) for row in runs["large-search"]["frames"][1]["rows"]]
    if not last[1].startswith("the last line, where OMEGA is"):
        problems.append("F9 shows %r on row 1" % last[1])
    if any(row.strip() for row in last[2:24]):
        problems.append("rows below the last line are not blank")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
