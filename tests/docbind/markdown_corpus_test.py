#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Markdown as its readers see it, on real documents read at test time
from /usr/share/doc and this repository, and on fixtures of our own for
each shape (HTML badges, one top heading over a long reference, front
matter and a long changelog). Each is bound and shown as plain text:
  - no raw HTML shows (but in code, as pandoc's plain text keeps it);
  - the section guide fits 80 columns;
  - the busiest key takes at most ceil(sections/10)+1 presses;
  - prose fits 80 columns (code, tables and notes' addresses aside);
  - every in-page link to a heading keeps a pointer to it;
  - every footnote shows as a mark and a note, never as "[^1]";
  - at most 0.5 % of the words of pandoc's plain text are lost;
  - one code page 437 cannot hold is kept as UTF-8, and at most 0.5 % of
    its words beyond ASCII are not shown as written.
Widths are in screen cells: a wide character two, a mark none.
Prints a line of figures for each document.
  markdown_corpus_test.py DOCBIND FIXTURES WORK_DIR"""
import collections
import gzip
import math
import pathlib
import re
import shutil
import subprocess
import sys
import unicodedata

SKIP = 77
MOST_BYTES = 1 << 20
AT_LEAST = 20
TAG = re.compile(r"</?(p|img|a|div|br|details|summary|h[1-6]|table|td|tr|"
                 r"span|kbd|sup|sub|b|i)\b[^>]*>|<!--", re.I)
NOTE_MARK = re.compile("\u00AB\\d+\u00BB")  # «1»
FOOTNOTE = re.compile(r"^ {0,3}\[\^([^]\s]+)\]:", re.M)
ANCHOR = re.compile(r"^anchor . at line \d+ column \d+ \(F(\d+)\)$")


def documents(fixtures):
    """Our fixtures, then installed Markdown, one per package, by name."""
    found = sorted(pathlib.Path(fixtures).glob("*.md"))
    repo = pathlib.Path(fixtures).parents[2]
    found += [repo / "README.md", repo / "CONTRIBUTING.md"]
    seen = set()
    for path in sorted(pathlib.Path("/usr/share/doc").rglob("*")):
        name = path.name.lower()
        if not (name.endswith(".md") or name.endswith(".md.gz")):
            continue
        package = path.relative_to("/usr/share/doc").parts[0]
        if package in seen or not path.is_file():
            continue
        seen.add(package)
        found.append(path)
    return found


def text_of(path):
    data = path.read_bytes()
    if path.suffix == ".gz":
        data = gzip.decompress(data)
    return data.decode("utf-8", errors="replace")


def words(text):
    """Words as letters and digits only, case and accents aside."""
    out = collections.Counter()
    for w in unicodedata.normalize("NFKD", text).split():
        w = "".join(c for c in w if c.isascii() and c.isalnum()).lower()
        if w:
            out[w] += 1
    return out


def script_words(text):
    """Words with a letter beyond ASCII, as written (NFC)."""
    out = collections.Counter()
    for w in unicodedata.normalize("NFC", text).split():
        w = "".join(c for c in w if c.isalnum() or unicodedata.combining(c))
        if any(ord(c) > 127 for c in w):
            out[w] += 1
    return out


def cells(line):
    """The screen cells a line takes: wide two, marks and format none."""
    n = 0
    for c in line.rstrip():
        if unicodedata.combining(c) or unicodedata.category(c) in ("Mn",
                                                                   "Me", "Cf"):
            continue
        n += 2 if unicodedata.east_asian_width(c) in ("W", "F") else 1
    return n


def in_page_links(markdown):
    """Links to a heading of the page ([x](#slug)), outside fenced code,
    where an ATX heading has that slug."""
    slugs = set()
    links = 0
    targets = []
    fence = None
    for line in markdown.splitlines():
        stripped = line.lstrip()
        if fence:
            fence = None if stripped.startswith(fence) else fence
            continue
        if stripped.startswith(("```", "~~~")):
            fence = stripped[:3]
            continue
        heading = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
        if heading:
            text = re.sub(r"[`*_]|\[([^]]*)\]\([^)]*\)", r"\1",
                          heading.group(1))
            slugs.add("".join(c.lower() if c.isalnum() or c in "-_" or
                              ord(c) > 127 else "-" if c == " " else ""
                              for c in text))
        targets += re.findall(r"\]\(#([^)\s]+)\)", line)
    for target in targets:
        links += target in slugs
    return links


def once_each_note(plain):
    """pandoc's text with a footnote cited twice written once: it writes
    the note again for each citation."""
    seen = set()
    kept = []
    for line in plain.splitlines():
        note = re.match(r"^\[\d+\] (.*)", line)
        if note and note.group(1) in seen:
            continue
        if note:
            seen.add(note.group(1))
        kept.append(line)
    return "\n".join(kept)


def shown(docbind, source, work):
    program = work / "doc"
    subprocess.run([docbind, "--from", "markdown", str(source), "-o",
                    str(program)], check=True, capture_output=True)
    out = subprocess.run([str(program)], stdin=subprocess.DEVNULL,
                         capture_output=True, check=True, timeout=60)
    check = subprocess.run([docbind, "--check", "--from", "markdown",
                            str(source)], capture_output=True, text=True,
                           check=True)
    return out.stdout.decode("utf-8"), check.stdout


def main():
    docbind, fixtures = sys.argv[1], sys.argv[2]
    work = pathlib.Path(sys.argv[3])
    if shutil.which("pandoc") is None:
        print("pandoc is not installed: the word check needs it")
        return SKIP
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    failures = []
    checked = 0
    for path in documents(fixtures):
        try:
            markdown = text_of(path)
        except (OSError, EOFError, gzip.BadGzipFile):
            continue
        if len(markdown) > MOST_BYTES or "\0" in markdown:
            continue
        source = work / "in.md"
        source.write_text(markdown, encoding="utf-8")
        try:
            screen, report = shown(docbind, source, work)
        except subprocess.CalledProcessError as e:
            if str(path).startswith(str(pathlib.Path(fixtures).parents[2])):
                # Our own documents all bind, whatever their scripts.
                print("%s: not bound: %s" % (path, e.stderr.decode()[-200:]))
                failures.append(path)
            continue  # an installed one docbind refuses: not this check's
        checked += 1
        plain = subprocess.run(
            ["pandoc", "-f", "gfm", "-t", "plain", "--wrap=none"],
            input=markdown, capture_output=True, text=True,
            check=True).stdout
        faults = []
        lines = screen.splitlines()
        # Raw HTML: a tag shown that pandoc's plain text does not keep.
        kept = set(m.group(0) for m in TAG.finditer(plain))
        raw = [m.group(0) for line in lines for m in TAG.finditer(line)
               if m.group(0) not in kept]
        if raw:
            faults.append("raw HTML shown: " + ", ".join(raw[:3]))
        # The guide: from its first line to the blank after it.
        guide = []
        for i, line in enumerate(lines):
            if line.startswith("Sections: press a key"):
                for g in lines[i:]:
                    if not g.strip():
                        break
                    guide.append(g)
                break
        wide = [g for g in guide if cells(g) > 80]
        if wide:
            faults.append("guide line of %d columns" % cells(wide[0]))
        keys = collections.Counter(
            m.group(1) for m in map(ANCHOR.match, report.splitlines()) if m)
        sections = sum(keys.values())
        busiest = max(keys.values(), default=0)
        if busiest > math.ceil(sections / 10) + 1:
            faults.append("F%s takes %d presses for %d sections" % (
                keys.most_common(1)[0][0], busiest, sections))
        # Prose: lines that start with a letter, past the guide.
        prose = [line for line in lines[len(guide):]
                 if line[:1].isalpha() and cells(line) > 80
                 and "://" not in line]
        if prose:
            faults.append("prose line of %d columns" % cells(prose[0]))
        links = in_page_links(markdown)
        pointers = screen.count("(\u2192 ")
        if pointers < links:
            faults.append("%d in-page links, %d pointers" % (links, pointers))
        raw_notes = [label for label in set(FOOTNOTE.findall(markdown))
                     if "[^%s]" % label in screen]
        if raw_notes:
            faults.append("footnote [^%s] shown as written" % raw_notes[0])
        # pandoc marks a footnote "source[1]".
        want = words(re.sub(r"\[\d+\]", " ", once_each_note(plain)))
        # A note's mark stands against its text: "docs«1»".
        got = words(NOTE_MARK.sub(" ", screen))
        lost = sum((want - got).values())
        share = 100.0 * lost / max(1, sum(want.values()))
        if share > 0.5:
            faults.append("%.2f %% of the words lost: %s" % (
                share, " ".join(list((want - got).keys())[:5])))
        # Beyond ASCII: kept as written, where code page 437 cannot hold it.
        as_written = script_words(once_each_note(plain))
        utf8 = "kept as UTF-8" in report
        if as_written and not utf8 and "became" in report:
            faults.append("transliterated, not kept as UTF-8")
        if utf8:
            lost = sum((as_written - script_words(screen)).values())
            if 100.0 * lost > 0.5 * max(1, sum(as_written.values())):
                faults.append("%d words beyond ASCII not as written: %s" % (
                    lost, " ".join(list((as_written -
                                         script_words(screen)).keys())[:5])))
        print("%-50s %3d sections, runs <= %2d, %3d page links, "
              "%5.2f %% words lost%s%s"
              % (str(path)[-50:], sections, busiest, links, share,
                 ", UTF-8" if utf8 else "",
                 "" if not faults else "  FAULT: " + "; ".join(faults)))
        if faults:
            failures.append(path)
    print("%d documents checked, %d with faults" % (checked, len(failures)))
    if checked < AT_LEAST:
        print("fewer than %d documents to read" % AT_LEAST)
        return SKIP
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
