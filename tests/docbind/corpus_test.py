#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Real documents that code page 437 cannot hold, read at test time from
/usr/share/doc: each binds with docbind's defaults for the terminal and
for the page, is kept as UTF-8, and its plain text is its text as
written (NFC), line for line.
  corpus_test.py DOCBIND WORK_DIR"""
import gzip
import hashlib
import pathlib
import subprocess
import sys
import unicodedata

SKIP = 77
MOST_BYTES = 4 << 20


def text_of(path):
    """The file's text when it is UTF-8 that code page 437 cannot hold."""
    try:
        data = path.read_bytes()
        if path.suffix == ".gz":
            data = gzip.decompress(data)
        text = data.decode("utf-8")
    except (OSError, UnicodeDecodeError, EOFError, gzip.BadGzipFile):
        return None
    if "\0" in text or len(data) > MOST_BYTES:
        return None
    try:
        text.encode("cp437")
        return None
    except UnicodeEncodeError:
        return text


def kinds(text):
    """Which of the shapes the corpus must hold the text has."""
    found = set()
    for ch in set(text):
        c = ord(ch)
        if unicodedata.east_asian_width(ch) in "WF" and c < 0x1F000:
            found.add("wide")
        if 0x0400 <= c <= 0x04FF:
            found.add("cyrillic")
        if 0x1F300 <= c <= 0x1FAFF:
            found.add("emoji")
    return found


def corpus(root):
    """Up to 30 documents, each text once: up to 7 of each shape first."""
    seen = set()
    by_shape = {"wide": [], "cyrillic": [], "emoji": []}
    plain = []
    for path in sorted(root.rglob("*")):
        if path.is_symlink() or not path.is_file():
            continue
        if path.suffix in (".md", ".markdown", ".html", ".htm"):
            continue
        text = text_of(path)
        if text is None:
            continue
        digest = hashlib.sha1(text.encode()).digest()
        if digest in seen:
            continue
        seen.add(digest)
        shapes = kinds(text)
        for shape in sorted(shapes):
            if len(by_shape[shape]) < 7:
                by_shape[shape].append((path, text))
                break
        else:
            plain.append((path, text))
    chosen = [doc for docs in by_shape.values() for doc in docs]
    return chosen + plain[: max(0, 30 - len(chosen))]


def shown_lines(text):
    """The lines as the viewer holds them: NFC, any line end, no form
    feeds; None for a line whose tabs or controls change it."""
    text = unicodedata.normalize("NFC", text)
    lines = text.replace("\r\n", "\n").replace("\r", "\n").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    out = []
    for line in lines:
        line = line.replace("\f", "")
        bad = any(unicodedata.category(c) == "Cc" for c in line)
        out.append(None if bad or line.startswith("\ufeff") else line)
    return out


def main():
    docbind, work = sys.argv[1], pathlib.Path(sys.argv[2])
    root = pathlib.Path("/usr/share/doc")
    if not root.is_dir():
        print("SKIP: no /usr/share/doc")
        return SKIP
    work.mkdir(parents=True, exist_ok=True)
    docs = corpus(root)
    shapes = set()
    problems = []
    compared = 0
    kept = 0
    for n, (path, text) in enumerate(docs):
        shapes |= kinds(text)
        program = work / f"doc{n}"
        page = work / f"doc{n}.html"
        for args in (["-o", str(program)], ["--html", "-o", str(page)]):
            run = subprocess.run([docbind, "--from", "text", str(path), *args],
                                 capture_output=True, text=True)
            if run.returncode != 0:
                problems.append(f"{path} {args[0]}: {run.stderr.strip()}")
        check = subprocess.run([docbind, "--check", "--from", "text",
                                str(path)], capture_output=True, text=True)
        kept += "kept as UTF-8" in check.stdout
        # Every tilde as written, as plain text is best bound.
        literal = subprocess.run([docbind, "--literal", "--from", "text",
                                  str(path), "-o", str(program)],
                                 capture_output=True, text=True)
        if literal.returncode != 0:
            problems.append(f"{path} --literal: {literal.stderr.strip()}")
            continue
        shown = subprocess.run([str(program)], capture_output=True,
                               env={"LC_ALL": "C.UTF-8"}).stdout
        got = shown.decode("utf-8").split("\n")[:-1]
        want = shown_lines(text)
        if len(got) != len(want):
            problems.append(f"{path}: {len(got)} lines shown, {len(want)} "
                            "written")
            continue
        for number, (g, w) in enumerate(zip(got, want), 1):
            if w is not None and "\t" not in w:
                compared += 1
                if g != w:
                    problems.append(f"{path}:{number}: shown {g!r}, "
                                    f"written {w!r}")
                    break
    for problem in problems:
        print("FAIL:", problem)
    if kept < 20:
        problems.append(f"only {kept} documents kept as UTF-8")
        print("FAIL:", problems[-1])
    missing = {"wide", "cyrillic", "emoji"} - shapes
    if len(docs) < 20 or missing:
        print(f"FAIL: the corpus has {len(docs)} documents, missing "
              f"{sorted(missing)}")
        return 1
    print(f"corpus: {len(docs)} documents of /usr/share/doc ({kept} kept as "
          f"UTF-8), {compared} lines compared, shapes {sorted(shapes)}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
