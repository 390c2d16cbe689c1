#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A bound viewer whose wide image is damaged, in each of the ways
image_damage.py makes: one message on stderr and exit 2, both with the
output to a file (plain mode) and on a terminal in tmux, which is left in
the modes it had; the image of a UTF-8 text alike in plain mode. The
intact program, beside them, shows its document, also when the dynamic
loader runs it.

    damaged_image_test.py DOCBIND
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_pane import TmuxServer, wait_file  # noqa: E402

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def interpreter(program):
    """The dynamic loader a program names (its PT_INTERP)."""
    with open(program, "rb") as f:
        elf = f.read(1 << 16)
    phoff, = struct.unpack_from("<Q", elf, 0x20)
    size, count = struct.unpack_from("<HH", elf, 0x36)
    for i in range(count):
        kind, _, offset, _, _, length = struct.unpack_from(
            "<IIQQQQ", elf, phoff + i * size)
        if kind == 3:  # PT_INTERP
            return elf[offset:offset + length].rstrip(b"\0").decode()
    raise RuntimeError("no PT_INTERP in " + program)


def one_message(said):
    return said.count("\n") == 1 and (
        "document is damaged" in said or "missing or cut short" in said)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    docbind = sys.argv[1]
    if shutil.which("tmux") is None:
        print("tmux is not installed")
        return 77
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as work:
        text = os.path.join(work, "wide.txt")
        # Past the 64 KB image, so docbind makes a wide one.
        with open(text, "w", encoding="ascii") as f:
            for n in range(20000):
                f.write("line %d of a document too long for 64 KB\n" % n)
        program = os.path.join(work, "intact")
        subprocess.run([docbind, text, "-o", program], check=True)
        listed = subprocess.run(
            [sys.executable, os.path.join(here, "image_damage.py"), "program",
             program, os.path.join(work, "damaged")],
            check=True, capture_output=True, text=True).stdout.split()
        env = dict(os.environ, LC_ALL="C.UTF-8", TERM="xterm-256color")

        r = subprocess.run([program], capture_output=True,
                           stdin=subprocess.DEVNULL, env=env, timeout=20)
        check(r.returncode == 0 and r.stdout.count(b"\n") == 20000,
              "intact: the document as plain text, exit %d" % r.returncode)
        # A text code page 437 cannot hold is kept as UTF-8: the same
        # damage to that form of the wide image, in plain mode.
        utf8_text = os.path.join(work, "wide-utf8.txt")
        with open(utf8_text, "w", encoding="utf-8") as f:
            for n in range(20000):
                f.write("\u0159\u00e1dek %d \u6f22\u5b57 too long for 64 KB\n"
                        % n)
        utf8_program = os.path.join(work, "intact-utf8")
        subprocess.run([docbind, utf8_text, "-o", utf8_program], check=True)
        for damaged in subprocess.run(
                [sys.executable, os.path.join(here, "image_damage.py"),
                 "program", utf8_program, os.path.join(work, "damaged-utf8")],
                check=True, capture_output=True, text=True).stdout.split():
            r = subprocess.run([damaged], capture_output=True,
                               stdin=subprocess.DEVNULL, env=env, timeout=20)
            said = r.stderr.decode("utf-8", "replace")
            check(r.returncode == 2 and r.stdout == b"" and one_message(said),
                  "%s, UTF-8, plain: exit %d, %r" %
                  (os.path.basename(damaged), r.returncode, said))
        # Run by the dynamic loader, as noexec mounts and some sandboxes
        # do, /proc/self/exe is the loader: the program finds its own file.
        loader = interpreter(program)
        r = subprocess.run([loader, program], capture_output=True,
                           stdin=subprocess.DEVNULL, env=env, timeout=20)
        check(r.returncode == 0 and r.stdout.count(b"\n") == 20000,
              "intact, run by %s: the document, exit %d, %r" %
              (loader, r.returncode, r.stderr))
        for damaged in listed:
            name = os.path.basename(damaged)
            r = subprocess.run([damaged], capture_output=True,
                               stdin=subprocess.DEVNULL, env=env, timeout=20)
            said = r.stderr.decode("utf-8", "replace")
            check(r.returncode == 2 and r.stdout == b"" and one_message(said),
                  "%s, plain: exit %d, %r" % (name, r.returncode, said))

        # On a terminal: every program in turn in one shell, its modes
        # noted before and after each.
        tmux = TmuxServer(work, "damaged")
        script = os.path.join(work, "run.sh")
        with open(script, "w", encoding="ascii") as f:
            for damaged in listed:
                f.write("stty -g > %s.before\n" % damaged)
                f.write("%s 2> %s.err\n" % (damaged, damaged))
                f.write("echo $? > %s.status\n" % damaged)
                f.write("stty -g > %s.after\n" % damaged)
            f.write("echo done > %s/done\nexec sleep 600\n" % work)
        try:
            tmux.run("new-session", "-d", "-s", "tty", "-x", "80", "-y", "25",
                     "env LC_ALL=C.UTF-8 sh " + script)
            wait_file(os.path.join(work, "done"), 60)
            for damaged in listed:
                name = os.path.basename(damaged)

                def read(suffix, path=damaged):
                    with open(path + suffix, encoding="utf-8") as f:
                        return f.read()
                status = read(".status").strip()
                said = read(".err")
                check(status == "2" and one_message(said),
                      "%s, on a tty: exit %s, %r" % (name, status, said))
                check(read(".before") == read(".after"),
                      "%s, on a tty: the terminal's modes as they were" % name)
        finally:
            tmux.kill()
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
