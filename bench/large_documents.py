#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Process-level figures for documents of 10 KB, 1 MB, 10 MB, 64 MiB and
8,000,000 lines:
docbind's time against cp's for the same bytes, and the bound viewer's
start-up (to its first screen, in a pseudo-terminal) and peak memory, as
ratios to the 10 KB document. The web page's first screen is measured by
bench/web/large_page_bench.mjs; Find by bench/core (docview_bench).

    bench/large_documents.py BUILD_DIR [RUNS]
"""
import fcntl
import os
import pty
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time

SIZES = [("10 KB", 10 * 1024), ("1 MB", 1 << 20), ("10 MB", 10 << 20),
         ("64 MiB", 64 << 20), ("8M lines", None)]


def write_document(path, size):
    """UTF-8 lines, some with characters code page 437 has, to convert;
    without a size, the most lines a document may have, each one digit,
    whose line table the viewer checks as it starts."""
    if size is None:
        with open(path, "wb") as f:
            f.write(b"".join(b"%d\r\n" % (n % 10) for n in range(8000000)))
        return
    lines = []
    total = 0
    n = 0
    while True:
        n += 1
        if n % 7 == 0:
            line = "\u2500\u2500 section %d \u00e9t\u00e9 \u2500\u2500\r\n" % n
        else:
            line = "line %d of the benchmark document, with some text\r\n" % n
        data = line.encode("utf-8")
        if total + len(data) > size:
            break
        lines.append(data)
        total += len(data)
    with open(path, "wb") as f:
        f.write(b"".join(lines))


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def timed(args):
    start = time.perf_counter()
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def first_screen(program):
    """Seconds to the first status row, and peak RSS in KB, in a pty."""
    start = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.environ["TERM"] = "xterm-256color"
        os.environ["ESCDELAY"] = "10"
        os.execv(program, [program])
    seen = b""
    shown = None
    while shown is None:
        ready, _, _ = select.select([fd], [], [], 10)
        if not ready:
            raise RuntimeError("no first screen from " + program)
        seen += os.read(fd, 65536)
        if b"Row=0001" in seen:
            shown = time.perf_counter() - start
    # The program's own high-water mark since exec: rusage would count the
    # forked benchmark process too.
    with open("/proc/%d/status" % pid, encoding="ascii") as status:
        peak = next(int(line.split()[1]) for line in status
                    if line.startswith("VmHWM:"))
    os.write(fd, b"\x1b")
    while True:
        try:
            if not os.read(fd, 65536):
                break
        except OSError:
            break
    os.waitpid(pid, 0)
    os.close(fd)
    return shown, peak


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    docbind = os.path.join(build, "docbind", "docbind")
    work = tempfile.mkdtemp(prefix="docview-bench-")
    rows = []
    try:
        for name, size in SIZES:
            text = os.path.join(work, "doc.txt")
            program = os.path.join(work, "viewer")
            write_document(text, size)
            copy = os.path.join(work, "copy")
            cp = median([timed(["cp", text, copy]) for _ in range(runs)])
            # docbind makes sure its program is on disk before it renames
            # it into place; so does this copy.
            cp_sync = median([timed(["dd", "if=" + text, "of=" + copy,
                                     "bs=1M", "conv=fsync", "status=none"])
                              for _ in range(runs)])
            bind = median([timed([docbind, text, "-o", program])
                           for _ in range(runs)])
            starts = [first_screen(program) for _ in range(runs)]
            rows.append((name, os.path.getsize(text),
                         os.path.getsize(program), cp, cp_sync, bind,
                         median([s for s, _ in starts]),
                         median([r for _, r in starts])))
    finally:
        shutil.rmtree(work)
    base = rows[0]
    print("document  input bytes  program bytes  cp ms  cp+fsync ms  "
          "docbind ms  start ms  start/10KB  peak RSS KB  RSS/10KB")
    for name, text, prog, cp, cp_sync, bind, start, rss in rows:
        print("%-8s %12d %14d %6.1f %12.1f %11.1f %9.2f %11.2f %12d %9.2f"
              % (name, text, prog, cp * 1e3, cp_sync * 1e3, bind * 1e3,
                 start * 1e3, start / base[6], rss, rss / base[7]))
    print("(medians of %d runs; start-up is exec to the first screen in a "
          "pseudo-terminal)" % runs)


if __name__ == "__main__":
    main()
