#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""docview and the reference pager side by side on one generated document.

usage: terminal_bench.py DOCVIEW DOCBIND [--runs N] [--pager less]
                         [--screen-cost TOOL] [--rep]

Generates a 748-line document, binds it into a viewer with docbind, and
gives the pager the same document as plain text (what that viewer writes
to a file). Each program runs in a pseudo-terminal of its own, 80x25,
TERM=xterm-256color, and both get the same steps: 50 x Down, 20 x Up,
10 x PgDn, 5 x PgUp, End, Home, Right and Left twice, one Find, one Cont,
one line number, one section key, then 2, 3, 5 and 10 Downs and 3 Ups,
each batch in one write, then quit. The pager shifts sideways by
20 columns, as docview does. The programs take turns step by step (which
goes first alternates), so that both meet the same load of a shared
machine. For each kind of step it prints the median bytes the program sent
and the median time until its output settled, then start-up bytes and time,
peak resident memory and the time from the quit key to the exit, with the
ratio docview / pager. With TOOL (bench/terminal/screen_cost.cpp) it also
prints the fewest bytes docview's change of screen needs, by that tool's
model. docview sends no REP (repeat the last character) unless --rep is
given: then the pty answers docview's start-up question as libvterm does
(a terminal that repeats), and the tool's floor counts REP too.
"""
import argparse
import fcntl
import os
import random
import select
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROWS, COLUMNS = 25, 80
QUIET = 0.06  # seconds without output that end a step
SEARCH_WORD = "zephyrine"
SHIFT = 20  # docview's sideways step, in columns
PROGRAMS = ("docview", "pager")


def generate_document(path):
    """748 lines of about 40 bytes, colour codes, five anchors and a word
    that Find and Cont look for."""
    rng = random.Random(748)
    words = ("terminal screen byte line page colour anchor viewer status "
             "window cursor key scroll region document text field prompt "
             "column row attribute glyph table reader print").split()
    lines = ["~1F" + "Benchmark document".center(78)]
    anchor_lines = {60: 1, 200: 2, 350: 3, 500: 4, 650: 5}
    for n in range(1, 748):
        if n in anchor_lines:
            a = anchor_lines[n]
            lines.append("~#%d~1E== Section %d ==~1F" % (a, a))
            continue
        text = []
        while sum(len(w) + 1 for w in text) < rng.randint(20, 70):
            text.append(rng.choice(words))
        if n in (300, 520):
            text.insert(2, SEARCH_WORD)
        line = " " + " ".join(text)
        if n % 9 == 0:
            line = line.replace(" ", " ~1B", 1).replace(" ", "~1F ", 1)
        lines.append(line)
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def spawn(argv, env):
    """The program on a new pseudo-terminal of its own, as its controlling
    terminal; posix_spawn, so that starting it costs the same little for
    every program (no copy of this script's memory)."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ,
                struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    path = os.ttyname(slave)
    # A new session's leader takes the first terminal it opens as its
    # controlling terminal.
    actions = [(os.POSIX_SPAWN_OPEN, 0, path, os.O_RDWR, 0),
               (os.POSIX_SPAWN_DUP2, 0, 1), (os.POSIX_SPAWN_DUP2, 0, 2)]
    pid = os.posix_spawnp(argv[0], argv, env, file_actions=actions,
                          setsid=True)
    os.close(slave)
    return pid, master


def settle(master, started):
    """Bytes until the output has been quiet for QUIET, and the time from
    `started` to the last byte (None at the end of output)."""
    received = b""
    last = None
    while True:
        ready, _, _ = select.select([master], [], [], QUIET)
        if not ready:
            return received, last
        try:
            chunk = os.read(master, 65536)
        except OSError:
            chunk = b""
        if not chunk:
            return received, last
        received += chunk
        last = time.monotonic() - started


def keypad_mode(output):
    """True once the program has put the cursor keys in application mode."""
    return output.rfind(b"\x1b[?1h") > output.rfind(b"\x1b[?1l")


def cursor_key(name, app):
    letter = {"Up": "A", "Down": "B", "Right": "C", "Left": "D",
              "Home": "H", "End": "F"}[name]
    return ("\x1bO" if app else "\x1b[") + letter


BATCHES = ((2, "Down"), (3, "Down"), (5, "Down"), (10, "Down"), (3, "Up"))


def batch_kind(n, name):
    return "%d x %s" % (n, name)


def keys_of(n, name):
    return lambda app: cursor_key(name, app) * n


def steps_for(program):
    """(kind, keys) in order; keys as a function of the keypad mode."""
    def key(name):
        return lambda app: cursor_key(name, app)

    def fixed(text):
        return lambda app: text

    docview = program == "docview"
    steps = [("Down", key("Down"))] * 50 + [("Up", key("Up"))] * 20
    steps += [("PgDn", fixed("\x1b[6~"))] * 10
    steps += [("PgUp", fixed("\x1b[5~"))] * 5
    steps += [("End", key("End")), ("Home", key("Home"))]
    steps += [("Right", key("Right"))] * 2 + [("Left", key("Left"))] * 2
    if docview:
        steps += [("Find", fixed("f" + SEARCH_WORD + "\r")),
                  ("Cont", fixed("c")),
                  ("line number", fixed("n300\r")),
                  ("section key", fixed("\x1bOQ"))]
    else:
        steps += [("Find", fixed("/" + SEARCH_WORD + "\r")),
                  ("Cont", fixed("n")),
                  ("line number", fixed("300g")),
                  ("section key", fixed("/== Section 2 ==\r"))]
    # Keys that arrive together (typed ahead, key repeat, a wheel that
    # sends arrows, a slow line), each batch in one write.
    steps += [(batch_kind(n, name), keys_of(n, name)) for n, name in BATCHES]
    return steps


class Session:
    """One program in its pseudo-terminal, and what it sent at each step."""

    def __init__(self, program, argv, env, repeat):
        self.program = program
        self.steps = steps_for(program)
        started = time.monotonic()
        self.pid, self.master = spawn(argv, env)
        output, first = settle(self.master, started)
        if repeat and b"\x1b[2H \x1b[4b\x1b[6n" in output:
            # The answer of a terminal that repeats: the blank and its four
            # repeats leave the cursor at column 6.
            os.write(self.master, b"\x1b[2;6R")
        self.seen = output
        self.pieces = [output]
        self.result = {"start-up": [(len(output), first)]}

    def step(self, index):
        kind, keys = self.steps[index]
        data = keys(keypad_mode(self.seen)).encode()
        t0 = time.monotonic()
        os.write(self.master, data)
        out, took = settle(self.master, t0)
        self.seen += out
        self.pieces.append(out)
        self.result.setdefault(kind, []).append((len(out), took or 0.0))

    def finish(self):
        # The peak of the program itself, before it ends.
        with open("/proc/%d/status" % self.pid) as f:
            peak = [x for x in f.read().split("\n") if x.startswith("VmHWM:")]
        self.result["rss"] = int(peak[0].split()[1])
        quit_key = b"\x1b" if self.program == "docview" else b"q"
        t0 = time.monotonic()
        os.write(self.master, quit_key)
        os.waitpid(self.pid, 0)
        self.result["exit"] = [(0, time.monotonic() - t0)]
        os.close(self.master)
        return self.result


def least_bytes(tool, session, repeat):
    """The fewest bytes of each of the session's pieces, by the tool."""
    data = b"%d %d\n" % (ROWS, COLUMNS)
    data += b"".join(b"%d\n" % len(p) + p for p in session.pieces)
    argv = [tool] + (["--rep"] if repeat else [])
    out = subprocess.run(argv, input=data, stdout=subprocess.PIPE,
                         check=True).stdout
    values = [int(x) for x in out.split()]
    kinds = ["start-up"] + [kind for kind, _ in session.steps]
    least = {}
    for kind, n in zip(kinds, values):
        least.setdefault(kind, []).append(n)
    return least


def run_once(first, commands, env, tool, repeat):
    """Both programs, step by step; `first` starts and leads step 0."""
    order = [first, [p for p in PROGRAMS if p != first][0]]
    sessions = {p: Session(p, commands[p], env, repeat) for p in order}
    steps = len(sessions["docview"].steps)
    assert steps == len(sessions["pager"].steps)
    for i in range(steps):
        for program in order if i % 2 == 0 else order[::-1]:
            sessions[program].step(i)
    least = least_bytes(tool, sessions["docview"], repeat) if tool else {}
    results = {p: sessions[p].finish() for p in order}
    results["least"] = least
    return results


def median(values):
    return statistics.median(values) if values else 0.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("docview")
    parser.add_argument("docbind")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--pager", default="less")
    parser.add_argument("--screen-cost", dest="tool")
    parser.add_argument("--rep", action="store_true")
    args = parser.parse_args()
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
           "TERM": "xterm-256color", "LC_ALL": "C.UTF-8", "HOME": "/",
           "LESSHISTFILE": "-"}
    if not args.rep:
        env["DOCVIEW_NO_REP"] = "1"
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "bench.txt")
        viewer = os.path.join(work, "docview")
        plain = os.path.join(work, "bench.plain.txt")
        generate_document(source)
        subprocess.run([args.docbind, "--title", "Benchmark", source, "-o",
                        viewer], check=True, stdout=subprocess.DEVNULL)
        with open(plain, "wb") as f:
            subprocess.run([viewer], stdout=f, env=env, check=True)
        with open(plain, encoding="utf-8") as f:
            line_count = sum(1 for _ in f)
        commands = {"docview": [viewer],
                    "pager": [args.pager, "--shift=%d" % SHIFT, plain]}
        runs = []
        for n in range(args.runs):
            runs.append(run_once(PROGRAMS[n % 2], commands, env, args.tool,
                                 args.rep))

    kinds = ["Down", "Up", "PgDn", "PgUp", "End", "Home", "Right", "Left",
             "Find", "Cont", "line number", "section key", "start-up"]
    kinds += [batch_kind(n, name) for n, name in BATCHES]

    def figures(program, kind, index):
        return median([v[index] for run in runs for v in run[program][kind]])

    def least(kind):
        return median([v for run in runs for v in run["least"].get(kind, [])])

    def ratio(a, b):
        return "%.2f" % (a / b) if b else ""

    print("%d-line document, %dx%d pty, TERM=xterm-256color%s, medians of %d "
          "runs taking turns step by step; pager: %s --shift=%d" %
          (line_count, COLUMNS, ROWS, ", REP" if args.rep else "", args.runs,
           args.pager, SHIFT))
    print()
    print("| step | docview bytes | pager bytes | ratio | least bytes | "
          "ratio to least | docview ms | pager ms | ratio |")
    print("|---|---|---|---|---|---|---|---|---|")
    for kind in kinds:
        db, pb = figures("docview", kind, 0), figures("pager", kind, 0)
        dt, pt = figures("docview", kind, 1), figures("pager", kind, 1)
        lb = least(kind)
        print("| %s | %g | %g | %s | %s | %s | %.2f | %.2f | %s |" %
              (kind, db, pb, ratio(db, pb), "%g" % lb if lb else "",
               ratio(db, lb), dt * 1000, pt * 1000, ratio(dt, pt)))
    dt, pt = figures("docview", "exit", 1), figures("pager", "exit", 1)
    print("| exit after the quit key | | | | | | %.2f | %.2f | %s |" %
          (dt * 1000, pt * 1000, ratio(dt, pt)))
    rss_d = median([r["docview"]["rss"] for r in runs])
    rss_p = median([r["pager"]["rss"] for r in runs])
    print("| peak resident memory, kB | %g | %g | %s | | | | | |" %
          (rss_d, rss_p, ratio(rss_d, rss_p)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
