#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora (corpus/NAME/) from readable cases.

The fuzzers read their input through libFuzzer's FuzzedDataProvider, which
takes byte strings from the front of the input and numbers from the back;
Input below lays out a case the same way. Run it again after changing what
a fuzzer reads:  fuzz/make_seeds.py
"""

import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


class Input:
    """Bytes as a FuzzedDataProvider consumes them."""

    def __init__(self):
        self.front = bytearray()
        self.back = []  # in the order they are consumed

    def number(self, value, low, high):
        span = high - low
        count = 0
        while count < 8 and span >> (8 * count) > 0:
            count += 1
        value -= low
        for i in reversed(range(count)):
            self.back.append((value >> (8 * i)) & 0xFF)
        return self

    def byte(self, value):
        return self.number(value, 0, 255)

    def flag(self, on):
        return self.byte(1 if on else 0)

    def text(self, data):
        self.front += data
        return self

    def random_length_text(self, data):
        # Backslashes are doubled; a backslash and another byte end it.
        self.front += data.replace(b"\\", b"\\\\") + b"\\n"
        return self

    def bytes(self):
        return bytes(self.front) + bytes(reversed(self.back))


def write(name, cases):
    folder = os.path.join(HERE, "corpus", name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for case, data in cases.items():
        with open(os.path.join(folder, case), "wb") as f:
            f.write(data)


def manual_lines(count):
    with open(os.path.join(ROOT, "manual", "manual.txt"), "rb") as f:
        return b"".join(f.read().splitlines(keepends=True)[:count])


# ---- viewer: a document, how it is read, then keys

KEYS = ["Esc", "Enter", "Backspace", "Tab", "Up", "Down", "Left", "Right",
        "PgUp", "PgDn", "Home", "End", "Ins", "Del", "KP4", "KP.",
        "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10",
        "t", "f", "c", "n", "1", "2", "9", "0", " ", "~", "#", "a", "x", "A"]
ENCODINGS = {"auto": 0, "utf-8": 1, "cp437": 2}


def viewer_case(document, keys, times=1, raw=False, encoding="auto"):
    data = Input().flag(raw).number(ENCODINGS[encoding], 0, 2)
    data.number(times, 1, 20000).number(len(document), 0, 65536)
    data.text(document)
    for key in keys:
        if isinstance(key, tuple):  # any scan code and character
            data.byte(0xF0).byte(key[0]).byte(key[1])
        else:
            data.byte(KEYS.index(key))
    return data.bytes()


def typed(text):
    # Characters outside the table go as raw keys with scan code 0.
    return [c if c in KEYS else (0, ord(c)) for c in text]


every_command = (["Down", "Down", "PgDn", "End", "Up", "PgUp", "Home",
                  "Right", "Right", "Left", "F1", "F2", "F10", "c"] +
                 ["f"] + typed("manual") + ["Enter", "c", "c"] +
                 ["n"] + typed("12") + ["Enter"] +
                 ["n", "Home"] + typed("9999") + ["Enter"] +
                 ["t"] + typed("out") + ["Right", "Enter", "Esc"])
editing = (["f", "a", "x", "Left", "Left", "Ins", "~", "Del", "Backspace",
            "Right", "Right", "Right", "Left", "End", "a", "Enter"] +
           ["n", " ", "1", "x", "Enter", "n", "Esc"])
markup = (b"~1F~#1colour~4Eand ~~tilde ~Gx ~9\r\n" +
          b"lone\nLF and lone\rCR ~#2\r\n" +
          b"x" * 1100 + b"~#5 far right\r\n")

write("viewer", {
    "manual-every-command": viewer_case(manual_lines(120), every_command),
    "markup-editing": viewer_case(markup, editing + ["F5", "Right"] * 3,
                                  raw=True),
    "full-image": viewer_case(b"~1F\xc9\xcd line ~#3\n",
                              ["End", "Up", "F3", "n", "1", "Enter"],
                              times=2900, encoding="cp437"),
    "most-lines": viewer_case(b"\r\n", ["End", "PgUp", "Down", "n", "9",
                                        "9", "9", "9", "Enter"],
                              times=14530, raw=True),
})


# ---- docbind: the options, then the author's file

def docbind_case(document, encoding=None, raw=False, title=None,
                 check=False, equals=False):
    data = Input()
    data.flag(encoding is not None)
    if encoding is not None:
        data.number(["auto", "utf-8", "utf8", "UTF-8", "cp437",
                     "CP437"].index(encoding), 0, 5).flag(equals)
    data.flag(raw)
    data.flag(title is not None)
    if title is not None:
        data.random_length_text(title).flag(equals)
    data.flag(check)
    data.text(document)
    return data.bytes()


write("docbind", {
    "manual": docbind_case(manual_lines(60), title=b"docview \\ manual"),
    "utf-8-check": docbind_case("caf\u00e9 \u263a\n~1Fx\n".encode(),
                                encoding="utf-8", check=True, equals=True),
    "cp437-bytes": docbind_case(b"\xc9\xcd\xbb\r\n\xb3~#1\xb3", "cp437"),
    "raw": docbind_case(b"a\nb\r\n~1E\r\n", raw=True, title=b"\xe2\x98\xba"),
    "unmappable": docbind_case("ok\n\u20ac\n".encode(), encoding="UTF-8"),
    "too-large": docbind_case(b"\r\n" * 14531, raw=True),
})


# ---- line numbers: the field's four bytes

write("line_number", {
    name: data for name, data in {
        "digits": b"12", "leading-spaces": b"   7", "after-space": b"12 x",
        "letter": b"1x", "four-spaces": b"    ", "zero-first": b" \x00",
        "largest": b"9999", "inner-zero": b"1\x002",
    }.items()
})
