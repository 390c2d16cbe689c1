#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""One scenario of the scenario table (tests/scenarios/README.md) played on
the real viewer in tmux: the document bound with docbind as the table
says, each key sent as the terminal key that gives it, and after every key
the screen must come to show the native core's frame, cell for cell: the
characters, the colours (as the viewer maps PC attributes to the
terminal's 16 colours) and, where the terminal shows it, the cursor. The
files Print wrote must match byte for byte, and a run that ends by Esc
must end with status 0.

  scenario_tmux_test.py --frames F --docbind D --root R --scenario NAME
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "dos"))
import frames  # noqa: E402
from tmux_pane import TmuxServer, cells, wait_file  # noqa: E402

COLUMNS = 80
ROWS = 25
ESC_DELAY_MS = 25
FRAME_TIMEOUT = 5.0

# PC colour order to ANSI colour order, and back.
ANSI_FOR_PC = [0, 4, 2, 6, 1, 5, 3, 7]
PC_FOR_ANSI = [ANSI_FOR_PC.index(i) for i in range(8)]

# The PC's glyphs for 0x01-0x1F and 0x7F; Python's cp437 codec has control
# codes there. 0x10 and 0x11 also come as the Linux console's triangles.
LOW_GLYPHS = ("\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9"
              "\u2642\u2640\u266a\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6"
              "\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2"
              "\u25bc")


def glyph_bytes():
    table = {" ": 0x20, "\u2302": 0x7F, "\u25b6": 0x10, "\u25c0": 0x11}
    for b, g in enumerate(LOW_GLYPHS, 1):
        table[g] = b
    for b in list(range(0x20, 0x7F)) + list(range(0x80, 0x100)):
        table[bytes([b]).decode("cp437")] = b
    return table


GLYPH_BYTES = glyph_bytes()

# A print target's name as the table's rule allows it.
TARGET_NAME = re.compile(r"^[A-Za-z0-9_-]{1,8}(\.[A-Za-z0-9_-]{1,3})?$")

# Keys by (scan, character) as tmux names them; characters are typed.
NAMED_KEYS = {
    (0x01, 0x1B): "Escape", (0x0E, 0x08): "BSpace", (0x0F, 0x09): "Tab",
    (0x0F, 0x00): "BTab", (0x1C, 0x0D): "Enter",
    (0x47, 0): "Home", (0x48, 0): "Up", (0x49, 0): "PPage",
    (0x4B, 0): "Left", (0x4D, 0): "Right", (0x4F, 0): "End",
    (0x50, 0): "Down", (0x51, 0): "NPage", (0x52, 0): "IC", (0x53, 0): "DC",
    (0x73, 0): "C-Left", (0x74, 0): "C-Right", (0x75, 0): "C-End",
    (0x76, 0): "C-NPage", (0x77, 0): "C-Home", (0x84, 0): "C-PPage",
}
for n in range(10):
    NAMED_KEYS[(0x3B + n, 0)] = "F%d" % (n + 1)
    NAMED_KEYS[(0x54 + n, 0)] = "S-F%d" % (n + 1)
    NAMED_KEYS[(0x5E + n, 0)] = "C-F%d" % (n + 1)
    NAMED_KEYS[(0x68 + n, 0)] = "M-F%d" % (n + 1)
# The main block of a US keyboard: each row's scan codes from its first,
# unshifted and shifted.
US_ROWS = [(0x02, "1234567890-=", "!@#$%^&*()_+"),
           (0x10, "qwertyuiop[]", "QWERTYUIOP{}"),
           (0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"),
           (0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"),
           (0x39, " ", " ")]
CHAR_SCANS = {}
for first, plain, shifted in US_ROWS:
    for i, (a, b) in enumerate(zip(plain, shifted)):
        CHAR_SCANS[a] = CHAR_SCANS[b] = first + i


def tmux_key(key):
    """send-keys arguments that make the terminal send `key`, or None where
    no terminal key gives it (such as 00:00, or F1's scan code with a
    semicolon, which only the table can)."""
    scan, char = key
    if tuple(key) in NAMED_KEYS:
        return [NAMED_KEYS[tuple(key)]]
    if 0x20 <= char < 0x7F and CHAR_SCANS.get(chr(char)) == scan:
        return ["-l", chr(char)]
    if 1 <= char <= 26:
        letter = chr(ord("a") + char - 1)
        if CHAR_SCANS.get(letter) == scan:
            return ["C-" + letter]
    if scan == 0 and char >= 0x80:
        return ["-l", bytes([char]).decode("cp437")]
    return None


class Screen:
    """The pane as a frame of the DOS player's kind (frames.difference):
    code page 437 rows, PC attributes, the cursor; no ViewState."""

    def __init__(self, capture, cursor):
        self.rows = []
        self.attrs = []
        for cells_of_row in cells(capture[:ROWS]):
            chars = bytes(GLYPH_BYTES.get(ch, 0x3F)
                          for ch, _, _ in cells_of_row[:COLUMNS])
            attrs = bytes(pc_attribute(fg, bg)
                          for _, fg, bg in cells_of_row[:COLUMNS])
            pad = COLUMNS - len(chars)
            row = chars + b"\x20" * pad
            self.rows.append(row)
            self.attrs.append(blank_foregrounds(row, attrs + b"\xff" * pad))
        while len(self.rows) < ROWS:
            self.rows.append(b"\x20" * COLUMNS)
            self.attrs.append(b"\xff" * COLUMNS)
        self.cursor = cursor
        self.view = None

    def row(self, r):
        return self.rows[r]

    def row_attrs(self, r):
        return self.attrs[r]


def pc_attribute(fg, bg):
    """The PC attribute of terminal colours 0-15; 0xFF for the terminal's
    default colours, which the viewer never leaves a cell in."""
    if fg is None or bg is None or fg > 15 or bg > 15:
        return 0xFF
    return (PC_FOR_ANSI[fg & 7] | (fg & 8)) | \
        ((PC_FOR_ANSI[bg & 7] | (bg & 8)) << 4)


BLANKS = (0x00, 0x20, 0xFF)


def blank_foregrounds(row, attrs):
    """attrs with the foreground of each blank cell as 0: no one can see
    it, and the viewer leaves it to whatever costs the fewest bytes."""
    return bytes(a & 0xF0 if c in BLANKS else a for c, a in zip(row, attrs))


def as_shown(native):
    """The native frame as a terminal can show it: 0x00 cells as blanks,
    and no foreground on blanks."""
    out = dict(native)
    rows = [bytes.fromhex(r).replace(b"\0", b" ") for r in native["rows"]]
    out["rows"] = [r.hex() for r in rows]
    out["attrs"] = [blank_foregrounds(r, bytes.fromhex(a)).hex()
                    for r, a in zip(rows, native["attrs"])]
    return out


def play(tmux, scenario, viewer, workdir):
    """The scenario's failures, as text; empty when every frame agreed."""
    status_file = os.path.join(workdir, "status")
    run_dir = os.path.join(workdir, "run")
    os.mkdir(run_dir)
    shutil.copy(viewer, os.path.join(run_dir, "viewer"))
    tmux.run("new-session", "-d", "-s", "s", "-x", str(COLUMNS), "-y",
             str(ROWS), "-c", run_dir,
             "env ESCDELAY=%d LC_ALL=C.UTF-8 ./viewer; echo $? > %s; "
             "rm viewer; exec sleep 600" % (ESC_DELAY_MS, status_file))

    def screen(quit_frame):
        capture = tmux.run("capture-pane", "-p", "-e", "-N", "-t", "s")
        shown = tmux.run("display-message", "-p", "-t", "s",
                         "#{cursor_flag} #{cursor_y} #{cursor_x}").split()
        return Screen(capture.split("\n"), (int(shown[1]), int(shown[2]))), \
            shown[0] == "1" and not quit_frame

    def wait_for(step):
        native = as_shown(scenario["frames"][step])
        quit_frame = (scenario["end"] == "quit" and
                      step == len(scenario["frames"]) - 1)
        deadline = time.monotonic() + FRAME_TIMEOUT
        while True:
            shown, cursor_seen = screen(quit_frame)
            if not cursor_seen:
                # A hidden cursor has no place to compare, and after Esc
                # the terminal's waits below the page for the shell.
                shown.cursor = tuple(native["cursor"])
            differs = frames.difference(native, shown)
            if not differs or time.monotonic() > deadline:
                return differs
            time.sleep(0.02)

    differs = wait_for(0)
    if differs:
        return frames.describe(scenario, 0) + "\n" + differs
    keys = scenario["keys"]
    for step, key in enumerate(keys, 1):
        args = tmux_key(key)
        if args is None and key[0] != 0:
            # No terminal sends it: the key of the same scan code with no
            # character stands in, and the frame shows whether the viewer
            # took it alike.
            args = tmux_key([key[0], 0])
        if args is None:
            # Passed over where the native core shows it changed nothing;
            # otherwise the rest cannot be played.
            if scenario["frames"][step] != scenario["frames"][step - 1]:
                return ("%s: key %d %s changes the screen and no terminal "
                        "key gives it" % (scenario["scenario"], step, key))
            continue
        tmux.run("send-keys", "-t", "s", *args)
        if tuple(key) == (0x01, 0x1B):
            # An Esc and what follows within the delay would be one key.
            time.sleep(3 * ESC_DELAY_MS / 1000)
        differs = wait_for(step)
        if differs:
            return frames.describe(scenario, step) + "\n" + differs
    if scenario["end"] == "quit":
        status = wait_file(status_file).strip()
        if status != "0":
            return "%s: exit status %s after Esc" % (scenario["scenario"],
                                                     status)
    else:
        tmux.run("send-keys", "-t", "s", "Escape")
        wait_file(status_file)
    # The real program opens a print target by the name as typed, as the
    # host's files are named: the table's names are found in any case,
    # and names its rule refuses are the host's own business.
    files = {}
    for name in sorted(os.listdir(run_dir)):
        if TARGET_NAME.match(name):
            with open(os.path.join(run_dir, name), "rb") as f:
                files[name.upper()] = f.read()
    if files != frames.files(scenario):
        return "%s: files written %s, natively %s" % (
            scenario["scenario"], sorted(files), sorted(scenario["files"]))
    return ""


def main():
    parser = argparse.ArgumentParser()
    for option in ("--frames", "--docbind", "--root", "--scenario"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    if shutil.which("tmux") is None:
        print("tmux is not installed")
        return 77
    found = [s for s in frames.load(args.frames)
             if s["scenario"] == args.scenario]
    if len(found) != 1:
        print("no scenario %r in %s" % (args.scenario, args.frames))
        return 1
    scenario = found[0]
    with tempfile.TemporaryDirectory() as workdir:
        viewer = os.path.join(workdir, "viewer")
        subprocess.run([args.docbind, "--title", scenario["title"]] +
                       (["--raw"] if scenario["raw"] else []) +
                       [os.path.join(args.root, scenario["text"]), "-o",
                        viewer], check=True)
        tmux = TmuxServer(workdir, "scenario")
        try:
            failure = play(tmux, scenario, viewer, workdir)
        except RuntimeError as e:
            failure = "%s: %s" % (scenario["scenario"], e)
        finally:
            tmux.kill()
    if failure:
        print("FAIL " + failure)
        return 1
    print("ok   %s: %d keys, %d frames alike" % (
        scenario["scenario"], len(scenario["keys"]),
        len(scenario["frames"])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
