#!/usr/bin/env python3
"""docview and the reference pager side by side on one generated document.

usage: terminal_bench.py DOCVIEW DOCBIND [--runs N] [--pager less]

Generates a 748-line document, binds it into a viewer with docbind, and
gives the pager the same document as plain text (what that viewer writes
to a file). Each program runs in a pseudo-terminal of 80x25 with
TERM=xterm-256color, the runs interleaved, and gets the same steps:
50 x Down, 20 x Up, 10 x PgDn, 5 x PgUp, End, Home, Right and Left twice,
one Find, one Cont, one line number, one section key, then quit. For each
kind of step it prints the median bytes the program sent and the median
time until its output settled, then start-up bytes and time, peak
resident memory and the time from the quit key to the exit, with the
ratio docview / pager.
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
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ,
                struct.pack("HHHH", ROWS, COLUMNS, 0, 0))

    def take_terminal():
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave,
                            env=env, start_new_session=True,
                            preexec_fn=take_terminal, close_fds=True)
    os.close(slave)
    return proc, master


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
    return steps


def run_once(program, argv, env):
    started = time.monotonic()
    proc, master = spawn(argv, env)
    output, first = settle(master, started)
    result = {"start-up": [(len(output), first)]}
    seen = output
    for kind, keys in steps_for(program):
        data = keys(keypad_mode(seen)).encode()
        t0 = time.monotonic()
        os.write(master, data)
        out, took = settle(master, t0)
        seen += out
        result.setdefault(kind, []).append((len(out), took or 0.0))
    # The peak of the program itself: the rusage of the child would count
    # the copy of this script it was forked from.
    with open("/proc/%d/status" % proc.pid) as f:
        peak = [x for x in f.read().split("\n") if x.startswith("VmHWM:")]
    result["rss"] = int(peak[0].split()[1])
    quit_key = b"\x1b" if program == "docview" else b"q"
    t0 = time.monotonic()
    os.write(master, quit_key)
    os.waitpid(proc.pid, 0)
    result["exit"] = [(0, time.monotonic() - t0)]
    os.close(master)
    return result


def median(values):
    return statistics.median(values) if values else 0.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("docview")
    parser.add_argument("docbind")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--pager", default="less")
    args = parser.parse_args()
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
           "TERM": "xterm-256color", "LC_ALL": "C.UTF-8", "HOME": "/",
           "LESSHISTFILE": "-"}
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
        commands = {"docview": [viewer], "pager": [args.pager, plain]}
        runs = {"docview": [], "pager": []}
        for _ in range(args.runs):
            for program in ("docview", "pager"):
                runs[program].append(run_once(program, commands[program], env))

    kinds = ["Down", "Up", "PgDn", "PgUp", "End", "Home", "Right", "Left",
             "Find", "Cont", "line number", "section key", "start-up", "exit"]

    def figures(program, kind, index):
        values = [v[index] for run in runs[program] for v in run[kind]]
        return median(values)

    print("%d-line document, %dx%d pty, TERM=xterm-256color, medians of %d "
          "interleaved runs; pager: %s" % (line_count, COLUMNS, ROWS,
                                           args.runs, args.pager))
    print()
    print("| step | docview bytes | pager bytes | ratio | docview ms | "
          "pager ms | ratio |")
    print("|---|---|---|---|---|---|---|")
    for kind in kinds:
        db, pb = figures("docview", kind, 0), figures("pager", kind, 0)
        dt, pt = figures("docview", kind, 1), figures("pager", kind, 1)
        if kind == "exit":
            print("| exit after the quit key | | | | %.2f | %.2f | %.2f |" %
                  (dt * 1000, pt * 1000, dt / pt if pt else 0))
            continue
        print("| %s | %g | %g | %.2f | %.2f | %.2f | %.2f |" %
              (kind, db, pb, db / pb if pb else 0, dt * 1000, pt * 1000,
               dt / pt if pt else 0))
    rss_d = median([r["rss"] for r in runs["docview"]])
    rss_p = median([r["rss"] for r in runs["pager"]])
    print("| peak resident memory, kB | %g | %g | %.2f | | | |" %
          (rss_d, rss_p, rss_d / rss_p if rss_p else 0))
    return 0


if __name__ == "__main__":
    sys.exit(main())
