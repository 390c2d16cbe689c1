#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Instructions per key, docview against the reference pager, by callgrind.

usage: key_instructions.py DOCVIEW DOCBIND [--pager less]

Binds the terminal benchmark's 748-line document (terminal_bench.py) and
runs each program under `valgrind --tool=callgrind` in an 80x25
pseudo-terminal, TERM=xterm-256color, the pager as `less --shift=20` on the
same document as plain text. Each program runs twice for each key: once
with one key, once with N (100 Downs, or 25 PgDns, which the document holds
before its end), each key sent once the screen has settled. The instructions
of the longer run less those of the shorter, divided by N - 1, are one key's:
start-up and exit cancel out.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import terminal_bench as tb  # noqa: E402

# Under callgrind a frame takes milliseconds, start-up about a second.
SETTLE = 0.4
START = 3.0


def settle(master, quiet):
    """Output until `quiet` seconds pass without any."""
    received = b""
    saved = tb.QUIET
    tb.QUIET = quiet
    try:
        while True:
            out, _ = tb.settle(master, time.monotonic())
            received += out
            if not out:
                return received
    finally:
        tb.QUIET = saved


def total_instructions(path):
    with open(path) as f:
        for line in f:
            if line.startswith("summary:") or line.startswith("totals:"):
                return int(line.split()[1])
    raise RuntimeError("no totals in " + path)


def run(argv, env, program, keys, work):
    """The instructions of one run that sends `keys` one at a time."""
    out_file = os.path.join(work, "callgrind.out")
    command = ["valgrind", "--tool=callgrind", "--quiet",
               "--callgrind-out-file=" + out_file] + argv
    pid, master = tb.spawn(command, env)
    seen = settle(master, START)
    for key in keys:
        os.write(master, key(tb.keypad_mode(seen)).encode())
        seen += settle(master, SETTLE)
    os.write(master, b"\x1b" if program == "docview" else b"q")
    settle(master, SETTLE)
    os.waitpid(pid, 0)
    os.close(master)
    n = total_instructions(out_file)
    os.unlink(out_file)
    return n


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("docview")
    parser.add_argument("docbind")
    parser.add_argument("--pager", default="less")
    args = parser.parse_args()
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
           "TERM": "xterm-256color", "LC_ALL": "C.UTF-8", "HOME": "/",
           "LESSHISTFILE": "-"}
    keys = {
        "Down": (lambda app: tb.cursor_key("Down", app), 100),
        "PgDn": (lambda app: "\x1b[6~", 25),
    }
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "bench.txt")
        viewer = os.path.join(work, "docview")
        plain = os.path.join(work, "bench.plain.txt")
        tb.generate_document(source)
        subprocess.run([args.docbind, "--title", "Benchmark", source, "-o",
                        viewer], check=True, stdout=subprocess.DEVNULL)
        with open(plain, "wb") as f:
            subprocess.run([viewer], stdout=f, env=env, check=True)
        commands = {"docview": [viewer],
                    "pager": [args.pager, "--shift=%d" % tb.SHIFT, plain]}
        print("| key | docview instructions | pager instructions | ratio |")
        print("|---|---|---|---|")
        for name, (key, n) in keys.items():
            per_key = {}
            for program in tb.PROGRAMS:
                one = run(commands[program], env, program, [key], work)
                many = run(commands[program], env, program, [key] * n, work)
                per_key[program] = (many - one) / (n - 1)
            d, p = per_key["docview"], per_key["pager"]
            print("| %s (%d less 1) | %.0f | %.0f | %.2f |" %
                  (name, n, d, p, d / p))
    return 0


if __name__ == "__main__":
    sys.exit(main())
