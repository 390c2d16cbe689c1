#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Start-up time and peak memory of a viewer bound with a 1 MB document
in Chinese and Japanese (kept as UTF-8) against one in ASCII of the same
size (code page 437).

usage: scripts_startup.py DOCBIND [--runs N] [--size BYTES]

Each program runs in an 80x25 pseudo-terminal, TERM=xterm-256color,
LC_ALL=C.UTF-8, until its first screen is drawn (no output for 60 ms),
then gets Esc. The two take turns; the table gives medians.
"""
import argparse
import fcntl
import os
import select
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

QUIET = 0.06


def document(size, wide):
    """Lines of CJK prose, or of ASCII words, `size` bytes in all."""
    cjk = "基本的な文章を読むための日本語と中文的文字混合行"
    latin = "the quick brown fox jumps over the lazy dog and "
    out = []
    total = 0
    n = 0
    while True:
        n += 1
        line = f"{n} " + (cjk[: 24] if wide else latin + "again") + "\n"
        size_of = len(line.encode())
        if total + size_of > size:
            return "".join(out)
        out.append(line)
        total += size_of


def run_once(program):
    """Seconds to the first drawn screen, and peak resident kB."""
    pid, fd = os.forkpty()
    if pid == 0:
        os.environ.update(TERM="xterm-256color", LC_ALL="C.UTF-8")
        os.execv(program, [program])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    start = time.monotonic()
    last = None
    while True:
        ready, _, _ = select.select([fd], [], [], QUIET)
        if not ready:
            if last is not None:
                break
            continue
        try:
            if not os.read(fd, 65536):
                break
        except OSError:
            break
        last = time.monotonic()
    # The viewer's own peak, not the forked interpreter's before exec.
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        peak = next(int(line.split()[1]) for line in status
                    if line.startswith("VmHWM:"))
    os.write(fd, b"\x1b")
    os.waitpid(pid, 0)
    os.close(fd)
    return last - start, peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("docbind")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--size", type=int, default=1 << 20)
    o = parser.parse_args()
    work = tempfile.mkdtemp(prefix="docview-scripts-")
    programs = {}
    for name, wide in (("ASCII", False), ("CJK", True)):
        text = os.path.join(work, name + ".txt")
        with open(text, "w", encoding="utf-8") as f:
            f.write(document(o.size, wide))
        programs[name] = os.path.join(work, name)
        subprocess.run([o.docbind, "--literal", text, "-o", programs[name]],
                       check=True)
    times = {name: [] for name in programs}
    memory = {name: [] for name in programs}
    for i in range(o.runs):
        order = list(programs) if i % 2 == 0 else list(programs)[::-1]
        for name in order:
            seconds, kb = run_once(programs[name])
            times[name].append(seconds * 1000)
            memory[name].append(kb)
    print(f"{o.size} bytes of text, 80x25 pty, medians of {o.runs} runs")
    print("| document | start-up ms | peak resident kB |")
    print("|---|---|---|")
    for name in programs:
        print(f"| {name} | {statistics.median(times[name]):.2f} | "
              f"{statistics.median(memory[name]):.0f} |")
    t = statistics.median(times["CJK"]) / statistics.median(times["ASCII"])
    m = statistics.median(memory["CJK"]) / statistics.median(memory["ASCII"])
    print(f"| CJK / ASCII | {t:.2f} | {m:.2f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
