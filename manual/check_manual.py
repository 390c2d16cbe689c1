#!/usr/bin/env python3
"""Check manual.txt and title.txt against the rules the viewer imposes.

Usage: check_manual.py [MANUAL [TITLE]]   (defaults: files beside this script)

The manual is UTF-8 with LF line ends; docbind converts it to code page 437
with CR LF line ends. The checks read it the way the viewer's line renderer
does and exit with status 1 on any error (warnings do not fail the check).
"""

import re
import sys
from pathlib import Path

MAX_WIDTH = 78          # visible cells per line we allow (the screen has 80)
SCREEN_WIDTH = 80       # cells the viewer draws of a line from its shift
PAGE_ROWS = 23          # text rows on the screen
SIDEWAYS_STEP = 20      # bytes per Left/Right
MAX_SHIFT = 1020        # largest shift Left/Right reach
TITLE_MAX = 60          # our title.txt limit
IMAGE_ROOM = 0xF000 - 0x0CF5   # bytes for text plus line table
REQUIRED_ANCHORS = "12345"

# PC glyphs of bytes 0x01-0x1F and 0x7F, which the 'cp437' codec maps to
# control codes. 0x10/0x11 also accept the Linux console's arrows.
PC_GLYPHS = {
    "☺": 0x01, "☻": 0x02, "♥": 0x03, "♦": 0x04, "♣": 0x05, "♠": 0x06,
    "•": 0x07, "◘": 0x08, "○": 0x09, "◙": 0x0A, "♂": 0x0B, "♀": 0x0C,
    "♪": 0x0D, "♫": 0x0E, "☼": 0x0F, "►": 0x10, "◄": 0x11, "▶": 0x10,
    "◀": 0x11, "↕": 0x12, "‼": 0x13, "¶": 0x14, "§": 0x15, "▬": 0x16,
    "↨": 0x17, "↑": 0x18, "↓": 0x19, "→": 0x1A, "←": 0x1B, "∟": 0x1C,
    "↔": 0x1D, "▲": 0x1E, "▼": 0x1F, "⌂": 0x7F,
}
# These glyphs would become the bytes of a line end (LF, CR) in the bound
# text and split the line there, so the manual must not use them.
LINE_END_GLYPHS = {"◙", "♪"}

HEX = set(b"0123456789ABCDEFabcdef")
TILDE, HASH = ord("~"), ord("#")


def to_cp437(ch):
    """The code page 437 byte for one character, or None."""
    if ch in PC_GLYPHS:
        return PC_GLYPHS[ch]
    code = ord(ch)
    if 0x20 <= code <= 0x7E:
        return code
    if code < 0x80:
        return None  # control characters (tab, CR, DEL...) are not allowed
    try:
        encoded = ch.encode("cp437")
    except UnicodeEncodeError:
        return None
    return encoded[0] if len(encoded) == 1 else None


def cp437_to_text(data):
    """Bytes back to readable text, for messages and the F-key check."""
    reverse = {v: k for k, v in PC_GLYPHS.items() if k not in "▶◀"}
    return "".join(reverse.get(b) or bytes([b]).decode("cp437") for b in data)


def render(line, start=0):
    """Read one line (CP437 bytes, no line end) as the viewer draws it.

    Returns (cells, events, codes): cells are the bytes shown (at most 80),
    events are (kind, byte_position, detail) for every tilde, and codes are
    (byte_position, attribute) for each colour code applied.
    """
    cells, events, codes = [], [], []
    p, n = start, len(line)
    while p < n and len(cells) < SCREEN_WIDTH:
        b = line[p]
        p += 1
        if b != TILDE:
            cells.append(b)
            continue
        nxt = line[p] if p < n else None
        if nxt == TILDE:
            p += 1
            cells.append(TILDE)
            events.append(("tilde", p - 2, None))
        elif nxt == HASH:
            anchor = line[p + 1] if p + 1 < n else None
            events.append(("anchor", p - 1, anchor))
            p += 2
        elif nxt is not None and nxt in HEX:
            if p + 1 < n and line[p + 1] in HEX:
                attribute = int(bytes(line[p:p + 2]), 16)
                codes.append((p - 1, attribute))
                events.append(("colour", p - 1, attribute))
                p += 2
            else:
                events.append(("dropped", p - 1, nxt))  # tilde vanishes
        else:
            cells.append(TILDE)
            events.append(("bare", p - 1, nxt))
    return cells, events, codes


def main(argv):
    here = Path(__file__).resolve().parent
    manual_path = Path(argv[1]) if len(argv) > 1 else here / "manual.txt"
    title_path = Path(argv[2]) if len(argv) > 2 else here / "title.txt"
    errors, warnings = [], []

    def error(line_no, message):
        errors.append(f"{manual_path.name}:{line_no}: {message}")

    def warn(line_no, message):
        warnings.append(f"{manual_path.name}:{line_no}: warning: {message}")

    raw = manual_path.read_bytes()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as exc:
        print(f"{manual_path}: not valid UTF-8: {exc}")
        return 1
    if "\r" in text:
        error(text[: text.index("\r")].count("\n") + 1,
              "CR found; line ends must be LF only")
    if not text.endswith("\n"):
        error(text.count("\n") + 1, "the last line has no line end")
    source_lines = text.split("\n")
    if source_lines and source_lines[-1] == "":
        source_lines.pop()

    # Convert to code page 437, line by line.
    lines = []
    for no, source in enumerate(source_lines, 1):
        data = bytearray()
        for col, ch in enumerate(source, 1):
            if ch == "\r":
                continue
            byte = to_cp437(ch)
            if byte is None:
                error(no, f"column {col}: {ch!r} (U+{ord(ch):04X}) is not "
                          "in code page 437")
                continue
            if ch in LINE_END_GLYPHS:
                error(no, f"column {col}: {ch!r} would become a line-end "
                          "byte in the bound text")
            data.append(byte)
        lines.append(bytes(data))

    line_count = len(lines)
    byte_count = sum(len(data) + 2 for data in lines)  # CR LF per line

    # Leading colour code: the first three bytes.
    default = None
    first = lines[0] if lines else b""
    if len(first) >= 3 and first[0] == TILDE and first[1] in HEX \
            and first[2] in HEX:
        default = int(first[1:3], 16)
    else:
        error(1, "the first three bytes must be a colour code such as ~1F")

    anchors = []  # (character, line number, byte position)
    rendered = []
    attribute = default
    for no, data in enumerate(lines, 1):
        cells, events, codes = render(data)
        rendered.append(cells)
        width = len(cells)
        if width > MAX_WIDTH:
            error(no, f"{width} visible cells, more than {MAX_WIDTH}")
        anchor_positions = set()
        for kind, pos, detail in events:
            col = pos + 1
            if kind == "anchor":
                if detail is None:
                    error(no, f"byte {col}: '~#' at the end of the line")
                    continue
                anchor_positions.add(pos)
                anchors.append((chr(detail), no, pos))
            elif kind == "dropped":
                error(no, f"byte {col}: tilde before {chr(detail)!r} and a "
                          "non-hex byte is dropped; write ~~ for a tilde")
            elif kind == "bare":
                shown = "end of line" if detail is None else repr(chr(detail))
                error(no, f"byte {col}: single tilde before {shown}; "
                          "write ~~ for a literal tilde")
        # A raw "~#digit" that is not a real marker could still catch the
        # function keys' byte scan when a shift puts it at the scan start.
        for match in re.finditer(rb"~#[0-9]", data):
            if match.start() not in anchor_positions:
                error(no, f"byte {match.start() + 1}: the bytes ~#"
                          f"{chr(data[match.start() + 2])} are not a marker "
                          "but a function key could land on them")
        for _, value in codes:
            attribute = value
        if default is not None and attribute != default:
            warn(no, f"line ends with colour {attribute:02X} in force, not "
                     f"the default {default:02X}")
            attribute = default  # report each leak once
        # Sideways shifts: skipped bytes are not read, and a cut code may
        # turn text into a colour code (or a code into text).
        full_codes = {pos: value for pos, value in codes}
        for shift in range(SIDEWAYS_STEP, min(len(data), MAX_SHIFT) + 1,
                           SIDEWAYS_STEP):
            _, _, shifted = render(data, shift)
            new = [(pos, value) for pos, value in shifted
                   if full_codes.get(pos) != value]
            if new:
                pos, value = new[0]
                warn(no, f"shifted {shift} bytes, byte {pos + 1} reads as "
                         f"colour code {value:02X}")
            lost = [pos for pos in full_codes
                    if pos < shift < pos + 3]
            if lost:
                warn(no, f"shifted {shift} bytes, the colour code at byte "
                         f"{lost[0] + 1} is cut and shows as text")

    # Anchors.
    found = {a[0] for a in anchors}
    for digit in REQUIRED_ANCHORS:
        if digit not in found:
            error(0, f"anchor ~#{digit} is missing")
    for char, no, pos in anchors:
        if not char.isdigit():
            warn(no, f"anchor character {char!r} is sought by no key")

    # The first screen must name the F-key of every anchor digit present.
    first_screen = "\n".join(cp437_to_text(bytes(c))
                             for c in rendered[:PAGE_ROWS])
    for digit in sorted(d for d in found if d.isdigit()):
        key = "F10" if digit == "0" else f"F{digit}"
        if not re.search(rf"\b{key}(?!\d)", first_screen):
            error(0, f"the first {PAGE_ROWS} lines do not name {key}")

    # Size of the bound document.
    room = IMAGE_ROOM - byte_count - 2 * (line_count + 1)
    if room < 0:
        error(0, f"too large by {-room} bytes for the document image")

    # Statements of the manual's own size must be true.
    whole = "\n".join(cp437_to_text(bytes(c)) for c in rendered)
    for match in re.finditer(r"(\d[\d,]*) lines and (\d[\d,]*) bytes", whole):
        said_lines = int(match.group(1).replace(",", ""))
        said_bytes = int(match.group(2).replace(",", ""))
        if (said_lines, said_bytes) != (line_count, byte_count):
            error(0, f"text says {match.group(0)!r}, but the manual has "
                     f"{line_count} lines and {byte_count} bytes")
    for match in re.finditer(r"End shows lines (\d+) to (\d+)", whole):
        said = (int(match.group(1)), int(match.group(2)))
        actual = (max(line_count - PAGE_ROWS + 1, 1), line_count)
        if said != actual:
            error(0, f"text says {match.group(0)!r}, but End shows lines "
                     f"{actual[0]} to {actual[1]}")
    for match in re.finditer(r"Row then reads (\d{4})", whole):
        actual = max(line_count - PAGE_ROWS + 1, 1)
        if int(match.group(1)) != actual:
            error(0, f"text says {match.group(0)!r}, but End shows "
                     f"Row={actual:04d}")

    # Title row text.
    if not title_path.exists():
        errors.append(f"{title_path}: missing")
    else:
        title_raw = title_path.read_bytes()
        title_lines = title_raw.decode("ascii", "replace").splitlines()
        if len(title_lines) != 1:
            errors.append(f"{title_path.name}: must hold exactly one line")
        elif any(b < 0x20 or b > 0x7E for b in title_lines[0].encode()):
            errors.append(f"{title_path.name}: printable ASCII only")
        elif not 0 < len(title_lines[0]) <= TITLE_MAX:
            errors.append(f"{title_path.name}: 1 to {TITLE_MAX} characters")

    # Summary.
    print(f"{manual_path.name}: {line_count} lines, {byte_count} bytes in "
          f"code page 437 with CR LF, {room} bytes of room left")
    if default is not None:
        print(f"default colour: {default:02X}")
    print("anchors:")

    def by_key(a):
        return (a[0] == "0", a[0], a[1])
    for char, no, pos in sorted(anchors, key=by_key):
        key = ("F10" if char == "0" else f"F{char}") if char.isdigit() \
            else "no key"
        heading = cp437_to_text(bytes(rendered[no - 1])).strip()
        print(f"  {key:4} ~#{char}  line {no:4}  byte {pos + 1:3}  {heading}")
    for message in warnings:
        print(message)
    for message in errors:
        print(message)
    if errors:
        print(f"FAILED: {len(errors)} error(s)")
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
