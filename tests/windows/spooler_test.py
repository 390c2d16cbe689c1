#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Windows program's printers under wine, through a print server of the
test's own (the print tests' private cupsd, whose queues have no driver and
a capture backend): wine's spooler takes its printers from that server.
With no queue LPT1 cannot be opened; with one, LPT1 (and PRN) print the
document's bytes unchanged, code page 437 and CR LF, as one job named by
the title, and LPT2 cannot be opened; with a second queue LPT2 prints
there.

  spooler_test.py --wine W --wineboot B --prefix P --program FILES_TEST
                  --document TEXT
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "print"))
import cups_print_test as cups  # noqa: E402
import wine  # noqa: E402

TITLE = "spooler test"


def main():
    parser = argparse.ArgumentParser()
    wine.add_arguments(parser)
    parser.add_argument("--program", default="")
    parser.add_argument("--document", required=True)
    args = parser.parse_args()
    why = wine.missing(args, args.program, "the files test program")
    cupsd = cups.find_program("cupsd")
    lpadmin = cups.find_program("lpadmin")
    if not why and (cupsd is None or lpadmin is None):
        why = "the print server (cupsd, lpadmin) is not installed"
    if why:
        print(f"skipped: {why}")
        return wine.SKIP
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    with open(args.document, "rb") as f:
        text = f.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    root = tempfile.mkdtemp(prefix="docview-spooler-")
    server = cups.PrintServer(root, cupsd, lpadmin)
    document = os.path.join(root, "document.txt")
    with open(document, "wb") as f:
        f.write(text)
    env = wine.environment(args.prefix)
    env.update({k: v for k, v in server.client_env().items()
                if k.startswith("CUPS")})

    def send(target):
        result = subprocess.run(
            [args.wine, args.program, target, wine.windows_path(document)],
            env=env, cwd=root, capture_output=True, text=True,
            stdin=subprocess.DEVNULL, timeout=60)
        print(result.stdout.strip())
        return result.returncode == 0

    try:
        server.start()
        cups.check(not send("LPT1"), "LPT1 opened with no printer")
        first = os.path.join(root, "first.out")
        server.add_queue("first", first)
        server.admin("-d", "first")
        cups.check(send("LPT1"), "LPT1 did not open with a printer")
        cups.expect_job(first, 1, text, TITLE)
        cups.check(send("prn"), "PRN did not open")
        cups.expect_job(first, 2, text, TITLE, start=len(text))
        cups.check(not send("LPT2"), "LPT2 opened with one printer")
        second = os.path.join(root, "second.out")
        server.add_queue("second", second)
        cups.check(send("LPT2"), "LPT2 did not open with two printers")
        cups.expect_job(second, 1, text, TITLE)
        print(f"the spooler took {len(text)} bytes raw to each printer")
        return 0
    except cups.Failure as failure:
        print("FAIL:", failure, file=sys.stderr)
        print("--- print server log (end)\n" + server.error_log(),
              file=sys.stderr)
        return 1
    finally:
        server.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
