#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the large scenario document, which is built, never stored.

120,000 lines (about 1.9 MB): past the 64 KB image, past four Row digits
and past six. Line 5,000 is 40,040 bytes long with anchor 7 at byte
40,000, past what a signed 16-bit offset holds; the last line has anchor
9 and the only OMEGA, so a section key and Find must reach the far end.

    make_large.py OUTPUT
"""
import sys

LINES = 120000
LONG_LINE = 5000
ANCHOR_AT = 40000


def line(number):
    if number == 1:
        return "~1FA large generated document: F7 goes far right, F9 the end"
    if number == LONG_LINE:
        head = "the long line "
        return (head + "." * (ANCHOR_AT - len(head)) +
                "~#7far right, past 32767 bytes" + "-" * 11)
    if number == LINES:
        return "~#9the last line, where OMEGA is"
    return "line %06d %d" % (number, number * 7919 % 997)


def main():
    with open(sys.argv[1], "w", encoding="ascii", newline="\r\n") as out:
        for number in range(1, LINES + 1):
            out.write(line(number) + "\n")


if __name__ == "__main__":
    main()
