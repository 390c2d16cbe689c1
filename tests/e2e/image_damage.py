#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Ten kinds of damage to a wide document image, in one table for every
build that maps one: the bound terminal program (damaged_image_test.py)
and the web page (tests/web/page_test.mjs calls this script).

    image_damage.py program PROGRAM OUTDIR   ten damaged copies of PROGRAM
    image_damage.py page PAGE.html OUTDIR    ten damaged copies of the page

Each copy is named after its kind of damage; the names go to stdout, one
a line.
"""
import base64
import gzip
import os
import re
import struct
import sys

MAGIC = b"docview-image-02"
TEXT_LENGTH = 0x0CEF
ENTRY_COUNT = 0x0CF3
TABLE_ADDRESS = 0x0CF7
TEXT = 0x0CFB
PLACE_OFFSET = 0x0010


def word(image, at):
    return struct.unpack_from("<I", image, at)[0]


def put(image, at, value):
    struct.pack_into("<I", image, at, value & 0xFFFFFFFF)


def entry(image, i):
    """Where line table entry i is."""
    return word(image, TABLE_ADDRESS) + 4 * i


def set_entry(value_of):
    def damage(image):
        count = word(image, ENTRY_COUNT)
        at = entry(image, count // 2)
        put(image, at, value_of(image, count, at))
        return image
    return damage


def set_header(address, value_of):
    def damage(image):
        put(image, address, value_of(word(image, address)))
        return image
    return damage


def swap_entries(image):
    count = word(image, ENTRY_COUNT)
    a, b = entry(image, count // 3), entry(image, count // 3 + 1)
    first, second = word(image, a), word(image, b)
    put(image, a, second)
    put(image, b, first)
    return image


def sentinel_moved(image):
    at = entry(image, word(image, ENTRY_COUNT) - 1)
    put(image, at, word(image, at) - 2)
    return image


def cut_tail(image):
    return image[:len(image) - 4096]


# The adversarial pass's three (an entry of 0xFFFFFF00, a count a million
# too high, a table past the file) and the other ways a table, its count
# and the text's length can stop agreeing.
DAMAGE = [
    ("entry-ffffff00", set_entry(lambda im, n, at: 0xFFFFFF00)),
    ("entry-before-text", set_entry(lambda im, n, at: 0x10)),
    ("entries-swapped", swap_entries),
    ("count-a-million-more",
     set_header(ENTRY_COUNT, lambda v: v + 1000000)),
    ("count-one-less", set_header(ENTRY_COUNT, lambda v: v - 1)),
    ("count-zero", set_header(ENTRY_COUNT, lambda v: 0)),
    ("table-past-the-file",
     set_header(TABLE_ADDRESS, lambda v: v + 0x10000000)),
    ("sentinel-moved", sentinel_moved),
    ("text-length-longer", set_header(TEXT_LENGTH, lambda v: v + 4096)),
    ("cut-tail", cut_tail),
]


def damaged_program(program, damage):
    """The program with its wide image damaged where its slot says the
    image lies, and the slot's copy of the header words damaged alike, so
    that the damage is not merely a header that disagrees."""
    data = bytearray(program)
    for m in re.finditer(re.escape(MAGIC), data):
        offset = struct.unpack_from("<Q", data, m.start() + PLACE_OFFSET)[0]
        if offset != m.start() and data[offset:offset + 16] == MAGIC:
            break
    else:
        raise SystemExit("no wide image in the program")
    size = struct.unpack_from("<Q", data, m.start() + PLACE_OFFSET + 8)[0]
    image = damage(bytearray(data[offset:offset + size]))
    slot = m.start()
    data[slot + TEXT_LENGTH:slot + TEXT] = image[TEXT_LENGTH:TEXT]
    return bytes(data[:offset]) + bytes(image) + bytes(data[offset + size:])


def damaged_page(page, damage):
    pattern = re.compile(rb'(id="document">)([^<]*)(<)')
    m = pattern.search(page)
    packed = base64.b64decode(m.group(2))
    image = bytearray(gzip.decompress(packed) if packed[:2] == b"\x1f\x8b"
                      else packed)
    if image[:16] != MAGIC:
        raise SystemExit("the page's image is not a wide one")
    again = base64.b64encode(gzip.compress(bytes(damage(image)), mtime=0))
    return page[:m.start(2)] + again + page[m.end(2):]


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("program", "page"):
        print(__doc__)
        return 2
    kind, source, outdir = sys.argv[1:]
    with open(source, "rb") as f:
        original = f.read()
    os.makedirs(outdir, exist_ok=True)
    for name, damage in DAMAGE:
        if kind == "program":
            out, data = os.path.join(outdir, name), damaged_program(
                original, damage)
        else:
            out, data = os.path.join(outdir, name + ".html"), damaged_page(
                original, damage)
        with open(out, "wb") as f:
            f.write(data)
        if kind == "program":
            os.chmod(out, 0o755)
        print(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
