#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""wine for the Windows viewer's tests: the build tree's own prefix, made
once (run as a script: the tests' fixture), and programs run in a
pseudo-terminal of a given size, as a reader's console window would be.

  wine.py --wine W --wineboot B --prefix P
  wine.py --wine W --wineboot B --prefix P --run EXE --work DIR
"""

import argparse
import fcntl
import os
import pty
import select
import shutil
import struct
import subprocess
import sys
import termios
import time

SKIP = 77


def environment(prefix):
    env = dict(os.environ)
    env.update(WINEPREFIX=prefix, WINEDEBUG="-all",
               # No Mono or Gecko installer at the first start.
               WINEDLLOVERRIDES="mscoree,mshtml=")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def missing(args, program=None, what="the program"):
    """Why the test cannot run here, or None."""
    if not args.wine:
        return "wine is not installed (Debian: wine64)"
    if program is not None and not program:
        return (f"{what} was not built: no x86_64-w64-mingw32-g++ "
                "(Debian: g++-mingw-w64-x86-64)")
    if not os.path.isdir(os.path.join(args.prefix, "drive_c")):
        return f"no wine prefix at {args.prefix} (windows.wine_prefix)"
    return None


def add_arguments(parser):
    parser.add_argument("--wine", default="")
    parser.add_argument("--wineboot", default="")
    parser.add_argument("--prefix", required=True)


def windows_path(path):
    """A file of this system as a Windows program names it (drive Z:)."""
    return "Z:" + os.path.abspath(path)


def run_in_pty(command, cwd, env, rows=25, columns=80, timeout=60):
    """Runs `command` with a terminal of rows x columns as its standard
    input, output and error; returns (exit status, what it wrote)."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ,
                struct.pack("HHHH", rows, columns, 0, 0))
    process = subprocess.Popen(command, cwd=cwd, env=env, stdin=slave,
                               stdout=slave, stderr=slave,
                               start_new_session=True)
    os.close(slave)
    output = bytearray()
    deadline = time.monotonic() + timeout
    try:
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                process.kill()
                process.wait()
                raise TimeoutError(f"{command[1:]} ran over {timeout} s")
            ready, _, _ = select.select([master], [], [], min(left, 0.5))
            if ready:
                try:
                    data = os.read(master, 65536)
                except OSError:  # the terminal's last user has gone
                    data = b""
                if not data:
                    break
                output += data
            elif process.poll() is not None:
                break
        return process.wait(), bytes(output)
    finally:
        os.close(master)


def main():
    parser = argparse.ArgumentParser()
    add_arguments(parser)
    parser.add_argument("--run", help="a test program to run in --work")
    parser.add_argument("--work")
    args = parser.parse_args()
    if args.run is not None:
        why = missing(args, args.run, "the test program")
        if why:
            print(f"skipped: {why}")
            return SKIP
        shutil.rmtree(args.work, ignore_errors=True)
        os.makedirs(args.work)
        return subprocess.run([args.wine, args.run], cwd=args.work,
                              env=environment(args.prefix),
                              stdin=subprocess.DEVNULL, timeout=120).returncode
    if not args.wine or not args.wineboot:
        print("skipped: wine is not installed (Debian: wine64)")
        return SKIP
    started = time.monotonic()
    subprocess.run([args.wineboot, "-i"], env=environment(args.prefix),
                   check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=240)
    if not os.path.isdir(os.path.join(args.prefix, "drive_c")):
        print(f"wineboot made no prefix at {args.prefix}")
        return 1
    print(f"wine prefix ready in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
