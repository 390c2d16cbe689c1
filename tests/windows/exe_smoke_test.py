#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The plain Windows program (docview.exe, the manual bound in) under wine
in tmux, as a reader starts it: its first screen is the native core's
first screen of the manual, Esc leaves the page with the shell's prompt on
the status row, Ctrl+C ends it with the cursor there too, a window smaller
than 80x25 shows the size notice (and Esc still ends it), and output that
is no console gets the native viewer's plain text with Windows line ends,
and --version the native viewer's line. With a print server that never
answers, LPT1 gives the screen back by the print's deadline and Esc then
ends the program at once.

  exe_smoke_test.py --wine W --wineboot B --prefix P --program EXE
                    --native DOCVIEW --frames F --work DIR
"""

import argparse
import os
import shlex
import shutil
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "dos"))
import frames  # noqa: E402
import wine  # noqa: E402

SOCKET = f"docview-windows-smoke-{os.getpid()}"
SESSIONS = iter(range(1000))


class Tmux:
    def __init__(self, command, cwd, columns, rows, env):
        # A server of its own each: a server just killed may still hold
        # its socket.
        self.base = ["tmux", "-L", f"{SOCKET}-{next(SESSIONS)}", "-f",
                     "/dev/null"]
        words = " ".join(f"{k}={shlex.quote(v)}" for k, v in env.items()
                         if k.startswith(("WINE", "CUPS")))
        # No line end after the status, which would scroll the page.
        shell = f"env {words} {command}; printf EXIT=$?; sleep 60"
        subprocess.run(self.base + ["new-session", "-d", "-s", "smoke",
                                    "-c", cwd, "-x", str(columns), "-y",
                                    str(rows), shell], check=True)

    def rows(self):
        out = subprocess.run(self.base + ["capture-pane", "-p", "-t",
                                          "smoke"], check=True,
                             capture_output=True, text=True).stdout
        return out.split("\n")

    def wait_for(self, text, timeout=30):
        return self.wait_until(lambda rows: any(text in row for row in rows),
                               f"no {text!r}", timeout)

    def wait_until(self, shows, what, timeout=30, pause=0.2):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            rows = self.rows()
            if shows(rows):
                return rows
            time.sleep(pause)
        raise AssertionError(f"{what} within {timeout} s:\n" +
                             "\n".join(self.rows()))

    def keys(self, *keys):
        subprocess.run(self.base + ["send-keys", "-t", "smoke"] +
                       list(keys), check=True)

    def close(self):
        subprocess.run(self.base + ["kill-server"], check=False,
                       stderr=subprocess.DEVNULL)


# The PC's glyphs for the bytes Python's cp437 codec takes as controls.
LOW_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def shown(byte):
    if byte < 0x20:
        return LOW_GLYPHS[byte]
    return "⌂" if byte == 0x7F else bytes([byte]).decode("cp437")


def native_rows(frame):
    return ["".join(shown(b) for b in bytes.fromhex(row)).rstrip()
            for row in frame["rows"]]


def main():
    parser = argparse.ArgumentParser()
    wine.add_arguments(parser)
    parser.add_argument("--program", default="")
    parser.add_argument("--native", required=True)
    parser.add_argument("--frames", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    why = wine.missing(args, args.program, "the Windows program")
    if why:
        print(f"skipped: {why}")
        return wine.SKIP
    env = wine.environment(args.prefix)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    manual = next(s for s in frames.load(args.frames)
                  if s["document"] == "manual")
    first = native_rows(manual["frames"][0])
    command = f"{args.wine} {shlex.quote(args.program)}"

    # The first screen, then Esc.
    tmux = Tmux(command, args.work, 80, 25, env)
    try:
        rows = tmux.wait_for("Row=0001")
        screen = [row.rstrip() for row in rows[:25]]
        assert screen == first, "the first screen differs:\n" + "\n".join(
            f"  {r:2} native: {n!r}\n     exe:    {s!r}"
            for r, (n, s) in enumerate(zip(first, screen)) if n != s)
        tmux.keys("Escape")
        rows = tmux.wait_for("EXIT=")
        assert rows[24].startswith("EXIT=0"), rows[24]
        assert [r.rstrip() for r in rows[:24]] == first[:24], \
            "the page did not stay"
    finally:
        tmux.close()
    print("80x25: the first screen is the native one; Esc leaves the page "
          "and the prompt on row 24")

    # Ctrl+C ends it as Windows ends a program on Ctrl+C
    # (STATUS_CONTROL_C_EXIT, which a POSIX status keeps the low byte of),
    # the cursor given back at the start of the status row.
    tmux = Tmux(command, args.work, 80, 25, env)
    try:
        tmux.wait_for("Row=0001")
        tmux.keys("Down")
        tmux.wait_for("Row=0002")
        tmux.keys("C-c")
        rows = tmux.wait_for("EXIT=")
        assert rows[24].startswith(f"EXIT={0xC000013A & 0xFF}"), rows[24]
    finally:
        tmux.close()
    print("Ctrl+C: ended as Windows ends it, the cursor on row 24")

    # A window too small for the screen.
    tmux = Tmux(command, args.work, 80, 20, env)
    try:
        rows = tmux.wait_for("or more; this one is 80x20")
        assert "docview needs a console window of 80x25" in rows[0], rows[0]
        tmux.keys("Down", "Escape")
        rows = tmux.wait_for("EXIT=")
        assert any(row.startswith("EXIT=0") for row in rows), rows
    finally:
        tmux.close()
    print("80x20: the size notice, and Esc ends the program")

    # A print server that takes the connection and never answers: the
    # print, from the printer's lookup on, is given up at its one deadline
    # (5 s), and Esc then ends the program at once, though the spooler's
    # worker still waits. Before, the screen froze for 10 s (the lookup
    # again for the open after the create) and Esc waited for the server.
    silent_path = os.path.join(args.work, "silent.sock")
    silent = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    silent.bind(silent_path)
    silent.listen(16)
    silent_env = dict(env, CUPS_SERVER=silent_path,
                      CUPS_SERVERROOT=args.work)
    tmux = Tmux(command, args.work, 80, 25, silent_env)
    prompt = "If you want to print the file enter LPT1 or LPT2"
    try:
        tmux.wait_for("Row=0001")
        tmux.keys("t")
        tmux.wait_for(prompt)
        tmux.keys("LPT1", "Enter")
        asked = time.monotonic()
        tmux.wait_until(
            lambda rows: not any(prompt in row for row in rows) and
            "Row=0001" in rows[24], "the screen not back", timeout=60,
            pause=0.05)
        back = time.monotonic() - asked
        tmux.keys("Escape")
        asked = time.monotonic()
        rows = tmux.wait_for("EXIT=", timeout=60)
        ended = time.monotonic() - asked
        assert any(row.startswith("EXIT=0") for row in rows), rows
    finally:
        tmux.close()
        silent.close()
    print(f"a silent print server: LPT1 gave the screen back in {back:.1f} s, "
          f"Esc ended the program in {ended:.1f} s")
    # The deadline is 5 s; what a loaded machine adds to either is slack.
    assert back < 8, f"LPT1 held the screen for {back:.1f} s"
    assert ended < 3, f"Esc took {ended:.1f} s to end the program"

    # Output that is no console.
    plain = subprocess.run(
        [args.wine, args.program], env=env, cwd=args.work,
        stdin=subprocess.DEVNULL, capture_output=True, timeout=60).stdout
    native = subprocess.run([args.native], env=dict(os.environ,
                                                    LC_ALL="C.UTF-8"),
                            stdin=subprocess.DEVNULL, capture_output=True,
                            timeout=60).stdout
    assert plain.count(b"\r\n") == native.count(b"\n") > 100, \
        (plain.count(b"\r\n"), native.count(b"\n"))
    assert plain.replace(b"\r\n", b"\n") == native, \
        "the plain text differs from the native viewer's"
    print(f"plain text: {len(plain)} bytes, the native viewer's with CR LF")

    # --version as the native viewer has it.
    version = subprocess.run([args.wine, args.program, "--version"], env=env,
                             cwd=args.work, stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=60).stdout
    native = subprocess.run([args.native, "--version"], capture_output=True,
                            timeout=60).stdout
    assert version.replace(b"\r\n", b"\n") == native, (version, native)
    print(f"--version: {version.decode().strip()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
