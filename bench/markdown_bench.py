#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Markdown to a bound image against Debian's cmark-gfm CLI to HTML, on
the same generated documents (1 MB and 10 MB of README-like Markdown:
headings, paragraphs with links and emphasis, lists, tables, code, HTML
badges), and the two shapes that once took the parser time growing with
the square of their size. Best of RUNS for each; peak memory from
/usr/bin/time where it is installed.

    bench/markdown_bench.py DOCBIND [RUNS]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SIZES = [("1 MB", 1 << 20), ("10 MB", 10 << 20)]


def section(n):
    return (
        f"## Section {n}: what the part does\n\n"
        f"This is paragraph {n}, with *emphasis*, **strong words**, "
        f"`code`, a [link to the docs](https://example.org/docs/{n}) and "
        f"an autolink https://example.org/{n}. It runs on over a few lines "
        f"so that the filler has some work to do,\nas prose in a README "
        f"does, between the words.\n\n"
        f"- one item of the list\n- two, with a [link](#section-{n})\n"
        f"  - a nested item\n\n"
        f"| Option | Meaning | Default |\n|---|:---:|--:|\n"
        f"| `-v` | say more about step {n} | off |\n"
        f"| `-o FILE` | write to FILE | stdout |\n\n"
        f"```sh\nmake install PREFIX=/usr/local\t# step {n}\n```\n\n"
        f"<p align=\"center\"><img src=\"badge{n}.svg\" alt=\"build\"></p>\n\n"
    )


def document(size):
    parts = ["# The project\n\n"]
    total = len(parts[0])
    n = 0
    while total < size:
        n += 1
        parts.append(section(n))
        total += len(parts[-1])
    return "".join(parts)


def best(command, runs):
    """Seconds, best of `runs`, and peak resident kilobytes."""
    seconds = None
    peak = None
    timer = shutil.which("time") or "/usr/bin/time"
    for _ in range(runs):
        start = time.perf_counter()
        if os.path.exists(timer):
            done = subprocess.run([timer, "-f", "%M"] + command,
                                  stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, text=True)
            kb = re.findall(r"^(\d+)$", done.stderr, re.M)
            peak = int(kb[-1]) if kb else peak
        else:
            done = subprocess.run(command, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        took = time.perf_counter() - start
        seconds = took if seconds is None else min(seconds, took)
    return seconds, peak


def main():
    docbind = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    cmark = shutil.which("cmark-gfm")
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "bound")
        rows = []
        for name, size in SIZES:
            path = os.path.join(work, "doc.md")
            with open(path, "w", encoding="utf-8") as f:
                f.write(document(size))
            ours, our_kb = best([docbind, path, "-o", out], runs)
            row = [name, "%.3f" % ours, "%d" % (our_kb or 0)]
            if cmark:
                theirs, their_kb = best([cmark, "-e", "table", path], runs)
                row += ["%.3f" % theirs, "%d" % (their_kb or 0),
                        "%.2f" % (ours / theirs)]
            rows.append(row)
        shapes = [("'![[]()' x 240000", "![[]()" * 240000 + "\n"),
                  ("table 2000 x 2000", "\n".join(
                      ["|" + "a|" * 2000, "|" + "-|" * 2000] +
                      ["|" + "x|" * 2000] * 1998) + "\n")]
        for name, text in shapes:
            path = os.path.join(work, "shape.md")
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            ours, our_kb = best([docbind, path, "-o", out], 1)
            rows.append([name + " (%.1f MB)" % (len(text) / 1e6),
                         "%.3f" % ours, "%d" % (our_kb or 0), "", "", ""])
    print("| document | docbind s | docbind peak KB | cmark-gfm s "
          "| cmark-gfm peak KB | ratio |")
    print("|---|---|---|---|---|---|")
    for row in rows:
        print("| " + " | ".join(row + [""] * (6 - len(row))) + " |")


if __name__ == "__main__":
    main()
