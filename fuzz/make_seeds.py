#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the fuzzers' seed corpora (corpus/NAME/) from readable cases.

The fuzzers read their input through libFuzzer's FuzzedDataProvider, which
takes byte strings from the front of the input and numbers from the back;
Input below lays out a case the same way. Run it again after changing what
a fuzzer reads:  fuzz/make_seeds.py
"""

import gzip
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

# Keys as scan code and character; the seeds give each one in full (0xF0,
# then both bytes), which does not depend on the order of the key table.
KEYS = {
    "Esc": (0x01, 0x1B), "Enter": (0x1C, 0x0D), "Backspace": (0x0E, 0x08),
    "Up": (0x48, 0), "Down": (0x50, 0), "Left": (0x4B, 0),
    "Right": (0x4D, 0), "PgUp": (0x49, 0), "PgDn": (0x51, 0),
    "Home": (0x47, 0), "End": (0x4F, 0), "Ins": (0x52, 0), "Del": (0x53, 0),
    "KP4": (0x4B, ord("4")),
    **{f"F{n}": (0x3A + n, 0) for n in range(1, 11)},
    "t": (0x14, ord("t")), "f": (0x21, ord("f")), "c": (0x2E, ord("c")),
    "n": (0x31, ord("n")), "a": (0x1E, ord("a")), "x": (0x2D, ord("x")),
    "1": (0x02, ord("1")), "2": (0x03, ord("2")), "9": (0x0A, ord("9")),
    " ": (0x39, ord(" ")), "~": (0x29, ord("~")),
}
ENCODINGS = {"auto": 0, "utf-8": 1, "cp437": 2}


# Damage to a wide image: (where, at, value), where 0 is the header
# words, 1 the line table, 2 anywhere, and 3 cuts the image at `at`.
def viewer_case(document, keys, times=1, raw=False, encoding="auto",
                damage=()):
    data = Input().flag(raw).number(ENCODINGS[encoding], 0, 2)
    data.number(times, 1, 20000).number(len(document), 0, 65536)
    data.text(document)
    data.number(len(damage), 0, 4)
    for where, at, value in damage:
        data.number(where, 0, 3).number(at, 0, 0xFFFFFFFF).byte(value)
    for key in keys:
        scan, char = key if isinstance(key, tuple) else KEYS[key]
        data.byte(0xF0).byte(scan).byte(char)
    return data.bytes()


def typed(text):
    # Characters without a row above go with scan code 0, as the keypad's
    # Alt entry gives them.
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
    # Wide images, one whole and one with a line table entry changed.
    "wide": viewer_case(b"a wide line\r\n", ["End", "f", "a", "Enter", "c"],
                        times=6000, raw=True),
    "wide-damaged": viewer_case(b"a wide line\r\n", ["End", "PgUp"],
                                times=6000, raw=True,
                                damage=[(1, 4 * 3000 + 1, 0xFF)]),
})


# ---- docbind: the options, then the author's file

ENCODINGS = ["auto", "utf-8", "utf8", "UTF-8", "cp437", "CP437", "latin1",
             "cp1252", "utf-16", "UTF-16LE", "no-such-encoding",
             "latin1//TRANSLIT"]
REPLACEMENTS = ["?", "~", "\u25a0", "ab", "", "\x1b"]
FORMS = ["markdown", "text", "html"]


def docbind_case(document, encoding=None, raw=False, literal=False,
                 transliterate=False, replace=None, tab_width=None,
                 title=None, form=None, dos=False, check=False,
                 equals=False, prefix=False, joined=False):
    """Each option given: present, its value, the name's form (a prefix or
    in full), and for one with a value whether it follows an "="."""
    data = Input()

    def option(given, value=None):
        data.flag(given)
        if not given:
            return
        if value is not None:
            value()
        data.flag(prefix)
        if value is not None:
            data.flag(equals)

    option(encoding is not None,
           lambda: data.number(ENCODINGS.index(encoding), 0, 11))
    option(raw)
    option(literal)
    option(transliterate)
    option(replace is not None,
           lambda: data.number(REPLACEMENTS.index(replace), 0, 5))
    option(tab_width is not None, lambda: data.number(tab_width, 0, 17))
    option(title is not None, lambda: data.random_length_text(title))
    option(form is not None, lambda: data.number(FORMS.index(form), 0, 2))
    option(dos)
    data.flag(check)
    data.flag(joined)
    data.text(document)
    return data.bytes()


def gzipped(document):
    return gzip.compress(document, mtime=0)


write("docbind", {
    "manual": docbind_case(manual_lines(60), title=b"docview \\ manual"),
    "utf-8-check": docbind_case("caf\u00e9 \u263a\n~1Fx\n".encode(),
                                encoding="utf-8", check=True, equals=True),
    "cp437-bytes": docbind_case(b"\xc9\xcd\xbb\r\n\xb3~#1\xb3", "cp437"),
    "raw": docbind_case(b"a\nb\r\n~1E\r\n", raw=True,
                        title=b"\xe2\x98\xba"),
    "unmappable": docbind_case("ok\n\u20ac\u2014\n".encode(),
                               encoding="UTF-8"),
    "transliterated": docbind_case("\u201cquoted\u201d \u2013 \u20ac "
                                   "\u041c\u043e\u0441\u043a\u0432\u0430\n"
                                   .encode(), transliterate=True,
                                   prefix=True),
    "replaced": docbind_case("\U0001f600 and \u05e9\n".encode(),
                             replace="\u25a0", joined=True),
    "tabs": docbind_case(b"a\tb\tc\n\t\tx\n", tab_width=4, equals=True),
    "wrong-tab-width": docbind_case(b"x\n", tab_width=0),
    "raw-and-transliterate": docbind_case(b"x\r\n", raw=True,
                                          transliterate=True),
    "title-like-an-option": docbind_case(b"x\n", raw=True, title=b"--raw"),
    "literal-tildes": docbind_case(b"It takes ~20 ms, ~~old~~ ~5 min\n",
                                   literal=True, check=True),
    "accidental-tildes": docbind_case(b"It takes ~20 ms, ~~old~~ ~5 min\n"),
    "latin1": docbind_case(b"Caf\xe9 \xe0 la carte\n", encoding="latin1"),
    "not-utf-8": docbind_case(b"Caf\xe9\n", check=True),
    "utf-16": docbind_case("\ufeffcaf\u00e9\n".encode("utf-16-le"),
                           check=True),
    "nfc": docbind_case("e\u0301te\u0301\n".encode()),
    "gzip": docbind_case(gzipped("caf\u00e9\n~#1x\n".encode())),
    "markdown": docbind_case(b"# Guide\n\nSome *text* ~1F.\n\n## Part\n\n"
                             b"| a | b |\n|---|---|\n| 1 | 2 |\n",
                             form="markdown", check=True),
    "markdown-raw": docbind_case(b"# x\r\n", form="markdown", raw=True),
    # The shapes that once took time growing with the square of their
    # size: nested image brackets, and a table far wider than the screen.
    "markdown-images": docbind_case(b"![[]()" * 50000 + b"\n",
                                    form="markdown"),
    "markdown-wide-table": docbind_case(
        b"\n".join([b"|" + b"a|" * 2000, b"|" + b"-|" * 2000] +
                   [b"|" + b"x|" * 2000] * 58) + b"\n", form="markdown"),
    # HTML nested deeper than its reader takes in time linear in it.
    "markdown-deep-html": docbind_case(
        b"<div>\n" + b"<div><table><tr><td>" * 5000 + b"x\n",
        form="markdown"),
    "elf": docbind_case(b"\x7fELF\x02\x01\x01" + bytes(16)),
    "dos": docbind_case(manual_lines(30), dos=True, title=b"DOS"),
    "dos-check": docbind_case(b"\r\n" * 14000, raw=True, dos=True,
                              check=True),
    "too-large": docbind_case(b"\r\n" * 14531, raw=True),
})


# ---- key parser: its options, then bytes with the gap before each

def key_case(events, esc_delay=25, utf8=True, erase=0x7F, strings=()):
    data = Input().number(esc_delay, 0, 200).number(500, 0, 1000)
    data.byte(erase).number(3, 0, 3).flag(utf8)
    if not utf8:
        data.number(1, 0, 8).number(0xE9 - 0x80, 0, 127).byte(0x82)
    data.number(len(strings), 0, 3)
    for index, text in strings:
        data.number(index, 0, 255).random_length_text(text)
    for gap, text in events:
        data.number(gap, 0, 1200).random_length_text(text)
    return data.bytes()


write("key_parser", {
    "xterm-keys": key_case([(0, b"\x1b[A\x1b[B\x1bOC\x1bOD"),
                            (100, b"\x1b[5~\x1b[6~\x1b[H\x1b[F"),
                            (100, b"\x1bOP\x1b[15~\x1b[21~\x1b[1;5A")]),
    "esc-alone-and-alt": key_case([(0, b"\x1b"), (100, b"\x1bx"),
                                   (100, b"a\x1b"), (10, b"b")]),
    "late-rest": key_case([(0, b"\x1b"), (60, b"[6~"), (200, b"\x1b[")]),
    "reports": key_case([(0, b"\x1b[M !!\x1b[<0;1;1M"),
                         (5, b"\x1b[200~paste\x1b[201~"),
                         (5, b"\x1b]0;title\x07\x1b[I\x1b[O")]),
    "text": key_case([(0, "caf\u00e9 \u263a\r\n\t\x7f".encode()),
                      (30, b"\xe2\x98"), (30, b"\xba\x08\x15")],
                     erase=0x15),
    "single-byte": key_case([(0, b"\xe9\xa4x")], utf8=False),
    "terminal-strings": key_case([(0, b"\x1bOw\x1b[M")], esc_delay=0,
                                 strings=[(0, b"\x1b[M"), (1, b"\x1bOw")]),
})


# ---- line numbers: the field's four bytes

write("line_number", {
    name: data for name, data in {
        "digits": b"12", "leading-spaces": b"   7", "after-space": b"12 x",
        "letter": b"1x", "four-spaces": b"    ", "zero-first": b" \x00",
        "largest": b"9999", "inner-zero": b"1\x002",
    }.items()
})
