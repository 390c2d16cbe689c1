#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Check manual.txt and title.txt against the manual's own rules.

Usage: check_manual.py DOCBIND [MANUAL [TITLE]]
       (MANUAL and TITLE default to the files beside this script)

How the viewer reads the text is docbind's business: `docbind --check`
converts the manual, reads its markup and reports lines, bytes, anchors,
colour codes and every surprise, and a viewer bound from it writes the
text as it shows it when its output is not a terminal. This script only
holds the manual to its own rules on top of that: no warnings at all, a
leading colour code, the sections every manual has, lines that fit the
screen with room to spare, a first screen that names its function keys,
and true statements about its own size. Exit status 1 on any error.
"""

import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

MAX_WIDTH = 78          # visible cells per line we allow (the screen has 80)
PAGE_ROWS = 23          # text rows on the screen
TITLE_MAX = 60          # our title.txt limit
REQUIRED_ANCHORS = "12345"
UTF8 = dict(os.environ, LC_ALL="C.UTF-8")


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, env=UTF8, **kwargs)


def parse_report(text):
    """docbind --check's report as numbers, anchors and colour codes."""
    report = {"anchors": [], "colours": [], "warnings": [], "default": None}
    for line in text.splitlines():
        if m := re.fullmatch(r"(lines|bytes|room left): (-?\d+).*", line):
            report[m.group(1)] = int(m.group(2))
        elif m := re.fullmatch(r"leading colour: ([0-9A-F]{2})", line):
            report["default"] = int(m.group(1), 16)
        elif m := re.fullmatch(r"anchor (.) at line (\d+) column (\d+) .*",
                               line):
            report["anchors"].append(
                (m.group(1), int(m.group(2)), int(m.group(3))))
        elif m := re.fullmatch(r"colour ([0-9A-F]{2}) at line (\d+) .*",
                               line):
            report["colours"].append((int(m.group(1), 16), int(m.group(2))))
        elif "warning:" in line or "note:" in line:
            report["warnings"].append(line)
    return report


def shown_text(docbind, manual_path, title):
    """The manual as a viewer bound from it writes it: one line a line,
    the markup applied, nothing cut."""
    with tempfile.TemporaryDirectory() as scratch:
        program = os.path.join(scratch, "manual")
        bound = run([docbind, "--title", title, str(manual_path), "-o",
                     program])
        if bound.returncode != 0:
            return None, bound.stderr.decode(errors="replace")
        with open(os.path.join(scratch, "shown.txt"), "w+b") as out:
            shown = subprocess.run([program], stdin=subprocess.DEVNULL,
                                   stdout=out, stderr=subprocess.PIPE,
                                   env=UTF8)
            out.seek(0)
            text = out.read().decode("utf-8")
        if shown.returncode != 0:
            return None, shown.stderr.decode(errors="replace")
        return text.split("\n")[:-1], ""


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    here = Path(__file__).resolve().parent
    docbind = argv[1]
    manual_path = Path(argv[2]) if len(argv) > 2 else here / "manual.txt"
    title_path = Path(argv[3]) if len(argv) > 3 else here / "title.txt"
    errors = []

    def error(line_no, message):
        errors.append(f"{manual_path.name}:{line_no}: {message}")

    # The source: LF line ends and no tabs, so a column is a character.
    source = manual_path.read_bytes().decode("utf-8")
    for no, line in enumerate(source.split("\n"), 1):
        if "\r" in line:
            error(no, "CR found; line ends must be LF only")
        if "\t" in line:
            error(no, "tab found; the manual lines up with spaces")
    if not source.endswith("\n"):
        error(source.count("\n") + 1, "the last line has no line end")
    source_lines = source.split("\n")[:-1]

    title_raw = title_path.read_bytes() if title_path.exists() else b""
    title_lines = title_raw.decode("ascii", "replace").splitlines()
    if not title_path.exists():
        errors.append(f"{title_path}: missing")
    elif len(title_lines) != 1:
        errors.append(f"{title_path.name}: must hold exactly one line")
    elif any(b < 0x20 or b > 0x7E for b in title_lines[0].encode()):
        errors.append(f"{title_path.name}: printable ASCII only")
    elif not 0 < len(title_lines[0]) <= TITLE_MAX:
        errors.append(f"{title_path.name}: 1 to {TITLE_MAX} characters")
    title = title_lines[0] if title_lines else ""

    # What docbind makes of it: no warning, no note, no refusal.
    checked = run([docbind, "--check", "--title", title, str(manual_path)])
    report = parse_report(checked.stdout.decode("utf-8", "replace"))
    for message in checked.stderr.decode("utf-8", "replace").splitlines():
        errors.append(message)
    for message in report["warnings"]:
        errors.append(f"docbind --check: {message}")
    if checked.returncode != 0 or "lines" not in report:
        errors.append(f"docbind --check failed ({checked.returncode})")
        return finish(errors)
    if report["default"] is None:
        error(1, "the first three bytes must be a colour code such as ~1F")

    # Sections: the required ones, and bytes that look like a marker but
    # are not one, which a function key could still land on when a search
    # starts inside them.
    found = {char for char, _, _ in report["anchors"]}
    for digit in REQUIRED_ANCHORS:
        if digit not in found:
            error(0, f"anchor ~#{digit} is missing")
    markers = {(no, column) for _, no, column in report["anchors"]}
    for no, line in enumerate(source_lines, 1):
        for match in re.finditer(r"~#[0-9]", line):
            if (no, match.start() + 1) not in markers:
                error(no, f"column {match.start() + 1}: {match.group(0)} is "
                          "not a marker but a function key could land on it")

    # Every line ends in the default colour, so the next page starts in it.
    last_colour = {}
    for attribute, no in report["colours"]:
        last_colour[no] = attribute
    for no, attribute in sorted(last_colour.items()):
        if report["default"] is not None and attribute != report["default"]:
            error(no, f"line ends with colour {attribute:02X} in force, not "
                      f"the default {report['default']:02X}")

    shown, why = shown_text(docbind, manual_path, title)
    if shown is None:
        errors.append(f"the bound manual could not be shown: {why.strip()}")
        return finish(errors)
    if len(shown) != report["lines"]:
        error(0, f"{len(shown)} lines shown, docbind counts "
                 f"{report['lines']}")
    for no, (line, text) in enumerate(zip(source_lines, shown), 1):
        if len(text) > MAX_WIDTH:
            error(no, f"{len(text)} visible cells, more than {MAX_WIDTH}")
        # A literal tilde is always written doubled.
        if text.count("~") != line.count("~~"):
            error(no, "a single tilde; write ~~ for a literal tilde")

    # The first screen names the function key of every section present.
    first_screen = "\n".join(shown[:PAGE_ROWS])
    for digit in sorted(d for d in found if d.isdigit()):
        key = "F10" if digit == "0" else f"F{digit}"
        if not re.search(rf"\b{key}(?!\d)", first_screen):
            error(0, f"the first {PAGE_ROWS} lines do not name {key}")

    # Statements of the manual's own size must be true.
    lines, size = report["lines"], report["bytes"]
    last_page = max(lines - PAGE_ROWS + 1, 1)
    whole = "\n".join(shown)
    for match in re.finditer(r"(\d[\d,]*) lines and (\d[\d,]*) bytes", whole):
        said = tuple(int(g.replace(",", "")) for g in match.groups())
        if said != (lines, size):
            error(0, f"text says {match.group(0)!r}, but the manual has "
                     f"{lines} lines and {size} bytes")
    for match in re.finditer(r"End shows lines (\d+) to (\d+)", whole):
        if (int(match.group(1)), int(match.group(2))) != (last_page, lines):
            error(0, f"text says {match.group(0)!r}, but End shows lines "
                     f"{last_page} to {lines}")
    for match in re.finditer(r"Row then reads (\d{4})", whole):
        if int(match.group(1)) != last_page:
            error(0, f"text says {match.group(0)!r}, but End shows "
                     f"Row={last_page:04d}")

    print(f"{manual_path.name}: {lines} lines, {size} bytes in code page 437 "
          f"with CR LF, {report['room left']} bytes of room left")
    print(checked.stdout.decode("utf-8", "replace"), end="")
    return finish(errors)


def finish(errors):
    for message in errors:
        print(message)
    if errors:
        print(f"FAILED: {len(errors)} error(s)")
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
