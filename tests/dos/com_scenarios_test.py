# SPDX-License-Identifier: MIT
"""The DOS program under emulation, against the native core.

Every scenario that docview-scenarios played over the native core
(frames.jsonl) is played again on the .COM that docbind --dos binds from the
same document: the cells, attributes, cursor and the ViewState words at
0x0CE9 must agree after every key, and the files Print writes byte for
byte. Also: ViewState read from emulated memory after Down and Right, the
start stub's refusal without 64 KB, and the deepest stack use.

  com_scenarios_test.py --frames F --docbind D --root R --layout L
"""

import argparse
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import frames  # noqa: E402
import pc  # noqa: E402

ARGS = None
# Left to the BIOS, DOS and interrupt handlers below the program's own
# deepest stack use: what they push is not seen here.
OUTSIDE_STACK_ALLOWANCE = 512

DOWN, RIGHT, ESC = (0x50, 0), (0x4D, 0), (0x01, 0x1B)


def layout_symbols(path):
    symbols = {}
    with open(path) as f:
        for line in f:
            if "=" in line and line.rstrip().endswith(";"):
                name, value = line.rstrip().rstrip(";").split("=")
                symbols[name.strip()] = int(value, 0)
    return symbols


class DosProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scenarios = frames.load(ARGS.frames)
        cls.temporary = tempfile.TemporaryDirectory()
        cls.programs = {}
        for s in cls.scenarios:
            if s["document"] not in cls.programs:
                output = os.path.join(cls.temporary.name,
                                      s["document"] + ".com")
                cls.programs[s["document"]] = frames.bind(
                    ARGS.docbind, os.path.join(ARGS.root, s["text"]),
                    s["title"], output, s["raw"])
        cls.deepest = (0, "")

    @classmethod
    def tearDownClass(cls):
        depth, where = cls.deepest
        print(f"deepest stack use: {depth} bytes ({where})")
        cls.temporary.cleanup()

    def run_program(self, program, keys, **options):
        with tempfile.TemporaryDirectory() as directory:
            machine = pc.Pc(program, keys, directory, **options)
            ended = machine.run()
            self.assertIsNone(machine.fault)
            return machine, ended, machine.files()

    def test_scenarios_match_the_native_core(self):
        reserve = layout_symbols(ARGS.layout)["STACK_RESERVE"]
        for s in self.scenarios:
            with self.subTest(scenario=s["scenario"]):
                program = self.programs[s["document"]]
                keys = [tuple(k) for k in s["keys"]]
                machine, ended, files = self.run_program(program, keys)
                self.assertEqual(ended, s["end"])
                self.assertEqual(len(machine.frames), len(s["frames"]))
                for step, (native, dos) in enumerate(
                        zip(s["frames"], machine.frames)):
                    differs = frames.difference(native, dos)
                    if differs:
                        self.fail(frames.describe(s, step) + "\n" + differs)
                # Print writes the text as bound, markup and all.
                self.assertEqual(files, frames.files(s))
                for name, data in files.items():
                    self.assertEqual(data, machine.layout.text, name)
                if ended == "quit":
                    last = machine.frames[-1]
                    self.assertEqual(last.cursor, (23, 0))
                    self.assertEqual(last.row(24), b" " * pc.COLUMNS)
                    self.assertEqual(last.row_attrs(24), b"\x07" * pc.COLUMNS)
                # The link keeps the reserve free under the stack top.
                depth = machine.stack_depth()
                if depth > type(self).deepest[0]:
                    type(self).deepest = (depth, s["scenario"])
                self.assertLessEqual(depth + OUTSIDE_STACK_ALLOWANCE, reserve)

    def test_view_state_lives_at_0x0CE9(self):
        program = self.programs["manual"]
        machine, ended, _ = self.run_program(program, [DOWN, RIGHT, ESC])
        self.assertEqual(ended, "quit")
        words = [f.view for f in machine.frames]
        # top_line, column_offset, draw_row: Down scrolls and draws row 23;
        # Right redraws the page, which leaves draw_row after row 23.
        self.assertEqual(words[0], (0, 0, 24))
        self.assertEqual(words[1], (1, 0, 23))
        self.assertEqual(words[2], (1, 20, 24))
        self.assertEqual(machine.memory(pc.VIEW_STATE, 6),
                         bytes([1, 0, 20, 0, 24, 0]))

    def test_a_document_up_to_the_code_runs(self):
        # The stub moves the code up from behind the table: by nothing when
        # the table ends at the code's address, and over itself when it
        # ends just below.
        code_address = pc.Layout(self.programs["manual"]).code_address
        lines = 1000
        for gap in (0, 1, 7):
            with self.subTest(gap=gap), \
                    tempfile.TemporaryDirectory() as directory:
                text_bytes = (code_address - gap - pc.TEXT -
                              2 * (lines + 1))
                body = text_bytes - 2 * lines
                text = "".join(
                    f"{i + 1:04d}".ljust(body // lines + (i < body % lines),
                                         ".") + "\r\n"
                    for i in range(lines))
                source = os.path.join(directory, "big.txt")
                with open(source, "w", newline="") as f:
                    f.write(text)
                program = frames.bind(ARGS.docbind, source, "big",
                                      os.path.join(directory, "BIG.COM"))
                layout = pc.Layout(program)
                self.assertEqual(layout.table_end, code_address - gap)
                machine, ended, _ = self.run_program(program,
                                                     [(0x4F, 0), ESC])
                self.assertEqual(ended, "quit")
                end_page = machine.frames[1]
                self.assertEqual(end_page.row(1)[:4], b"0978")
                self.assertEqual(end_page.row(23)[:4], b"1000")

    def test_without_64_kb_it_says_so_and_ends(self):
        program = self.programs["manual"]
        machine, ended, _ = self.run_program(program, [],
                                             memory_paragraphs=0x0800)
        self.assertEqual(ended, "quit")
        self.assertEqual(len(machine.frames), 1)
        self.assertEqual(machine.frames[0].row(0).rstrip(),
                         b"This program needs 64 KB of free memory.")
        self.assertEqual(machine.frames[0].cursor, (1, 0))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ("--frames", "--docbind", "--root", "--layout"):
        parser.add_argument(option, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
