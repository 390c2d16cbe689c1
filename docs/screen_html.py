#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An 80x25 screen as an HTML page, for docs/make-screenshots.sh.

  screen_html.py ansi CAPTURE OUT.html      a tmux capture-pane -e -p
  screen_html.py dos PROGRAM.COM OUT.html   the DOS program's first screen

The terminal's screen is read from tmux's capture of the real program,
its colours in xterm's default palette. The DOS program runs on the PC
that its tests emulate (tests/dos/pc.py, unicorn) until it waits for its
first key; its cells are shown in the PC's palette and code page 437.
"""

import html
import os
import re
import sys
import tempfile

ROWS, COLUMNS = 25, 80

XTERM_16 = ["000000", "cd0000", "00cd00", "cdcd00", "0000ee", "cd00cd",
            "00cdcd", "e5e5e5", "7f7f7f", "ff0000", "00ff00", "ffff00",
            "5c5cff", "ff00ff", "00ffff", "ffffff"]
PC_16 = ["000000", "0000aa", "00aa00", "00aaaa", "aa0000", "aa00aa",
         "aa5500", "aaaaaa", "555555", "5555ff", "55ff55", "55ffff",
         "ff5555", "ff55ff", "ffff55", "ffffff"]
# The PC's glyphs for the control bytes, which code page 437 tables leave
# as controls.
PC_CONTROLS = (" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼")


def xterm_256(n):
    if n < 16:
        return XTERM_16[n]
    if n < 232:
        n -= 16
        steps = [0, 95, 135, 175, 215, 255]
        return "%02x%02x%02x" % (steps[n // 36], steps[n // 6 % 6],
                                 steps[n % 6])
    grey = 8 + 10 * (n - 232)
    return "%02x%02x%02x" % (grey, grey, grey)


def page(cells, caption):
    """cells: ROWS lists of (character, foreground, background)."""
    rows = []
    for row in cells:
        spans = []
        for ch, fg, bg in row:
            spans.append('<span style="color:#%s;background:#%s">%s</span>'
                         % (fg, bg, html.escape(ch)))
        rows.append("".join(spans))
    return ("<!DOCTYPE html><meta charset=utf-8><title>%s</title><style>"
            "body{margin:0;background:#202020}"
            "pre{margin:12px;font:16px/19px 'DejaVu Sans Mono',monospace;"
            "display:inline-block;background:#000}"
            "</style><pre>%s</pre>\n" % (html.escape(caption),
                                         "\n".join(rows)))


def ansi_cells(text):
    """tmux's capture with escapes: SGR only, one line a row."""
    cells = []
    default_fg, default_bg = "e5e5e5", "000000"
    fg, bg, reverse = default_fg, default_bg, False
    for line in text.split("\n")[:ROWS]:
        row = []
        for token in re.split(r"(\x1b\[[0-9;:]*m)", line):
            if token.startswith("\x1b["):
                codes = [int(c) if c else 0
                         for c in re.split("[;:]", token[2:-1])] or [0]
                i = 0
                while i < len(codes):
                    c = codes[i]
                    if c == 0:
                        fg, bg, reverse = default_fg, default_bg, False
                    elif c == 7:
                        reverse = True
                    elif c == 27:
                        reverse = False
                    elif 30 <= c <= 37:
                        fg = XTERM_16[c - 30]
                    elif 90 <= c <= 97:
                        fg = XTERM_16[c - 90 + 8]
                    elif 40 <= c <= 47:
                        bg = XTERM_16[c - 40]
                    elif 100 <= c <= 107:
                        bg = XTERM_16[c - 100 + 8]
                    elif c == 39:
                        fg = default_fg
                    elif c == 49:
                        bg = default_bg
                    elif c in (38, 48) and i + 2 < len(codes) and \
                            codes[i + 1] == 5:
                        colour = xterm_256(codes[i + 2])
                        fg, bg = (colour, bg) if c == 38 else (fg, colour)
                        i += 2
                    elif c in (38, 48) and i + 4 < len(codes) and \
                            codes[i + 1] == 2:
                        colour = "%02x%02x%02x" % tuple(codes[i + 2:i + 5])
                        fg, bg = (colour, bg) if c == 38 else (fg, colour)
                        i += 4
                    i += 1
                continue
            for ch in token:
                row.append((ch, bg, fg) if reverse else (ch, fg, bg))
        # tmux leaves out the blanks at a row's end: they take the
        # colours in force.
        while len(row) < COLUMNS:
            row.append((" ", fg, bg))
        cells.append(row[:COLUMNS])
    while len(cells) < ROWS:
        cells.append([(" ", default_fg, default_bg)] * COLUMNS)
    return cells


def dos_cells(program_path):
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, os.path.join(here, "..", "tests", "dos"))
    import pc  # noqa: E402
    with open(program_path, "rb") as f:
        program = f.read()
    with tempfile.TemporaryDirectory() as directory:
        machine = pc.Pc(program, [], directory)
        ended = machine.run()
    if ended != "keys_used_up" or not machine.frames:
        sys.exit(f"{program_path}: did not wait for a key ({ended}, "
                 f"{machine.fault})")
    frame = machine.frames[-1]
    glyphs = [PC_CONTROLS[b] if b < 0x20 else
              "⌂" if b == 0x7F else bytes([b]).decode("cp437")
              for b in range(256)]
    glyphs[0] = " "
    cells = []
    for r in range(ROWS):
        chars, attrs = frame.row(r), frame.row_attrs(r)
        cells.append([(glyphs[c], PC_16[a & 15], PC_16[a >> 4])
                      for c, a in zip(chars, attrs)])
    return cells


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("ansi", "dos"):
        sys.exit(__doc__)
    kind, source, out = sys.argv[1:]
    if kind == "ansi":
        with open(source, encoding="utf-8") as f:
            cells = ansi_cells(f.read())
        caption = "docview in a terminal"
    else:
        cells = dos_cells(source)
        caption = "DOCVIEW.COM"
    with open(out, "w", encoding="utf-8") as f:
        f.write(page(cells, caption))


if __name__ == "__main__":
    main()
