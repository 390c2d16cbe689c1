#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The real docview with stacks too small for it, in a pseudo-terminal of
its own: at some limits it dies of SIGSEGV at once, at others only after it
has taken the terminal (raw modes, the alternate screen, alternate scroll,
keypad transmit) and before its first screen is drawn; at larger ones it
runs and Esc ends it. However it ends, every mode it turned on is off
again and the terminal's settings are as before.

usage: small_stack_test.py DOCVIEW
"""
import os
import pty
import re
import resource
import select
import signal
import subprocess
import sys
import termios
import time

# DEC private modes docview may set: cursor keys, the alternate screen
# (three ways), alternate scroll, the cursor shown (on by default).
PRIVATE = re.compile(rb"\x1b\[\?([0-9;]+)([hl])")
KEYPAD = re.compile(rb"\x1b([=>])")
LIMITS_KB = range(16, 64, 2)


def modes_left_on(out):
    """The modes the bytes leave on, played in order."""
    on = {}
    events = [(m.start(), m) for m in PRIVATE.finditer(out)]
    events += [(m.start(), m) for m in KEYPAD.finditer(out)]
    for _, m in sorted(events, key=lambda e: e[0]):
        if m.re is KEYPAD:
            on["keypad"] = m.group(1) == b"="
            continue
        for mode in m.group(1).split(b";"):
            on[int(mode)] = m.group(2) == b"h"
    left = {k for k, v in on.items() if v and k != 25}
    if on.get(25) is False:
        left.add("cursor hidden")
    return left


def read_until_quiet(fd, quiet, deadline):
    out = b""
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    return out


def run(docview, limit_kb):
    """docview under a stack limit: how it ended, what it sent, whether
    the terminal's settings came back."""
    master, slave = pty.openpty()
    termios.tcsetwinsize(master, (25, 80))
    before = termios.tcgetattr(slave)

    def child():
        os.setsid()
        resource.setrlimit(resource.RLIMIT_STACK,
                           (limit_kb * 1024, limit_kb * 1024))
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

    env = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color",
           "LC_ALL": "C.UTF-8"}
    p = subprocess.Popen([docview], stdin=slave, stdout=slave, stderr=slave,
                         env=env, preexec_fn=child, close_fds=True)
    out = read_until_quiet(master, 0.3, time.monotonic() + 10)
    if p.poll() is None:
        os.write(master, b"\x1b")
        out += read_until_quiet(master, 0.3, time.monotonic() + 5)
    try:
        status = p.wait(timeout=10)
    except subprocess.TimeoutExpired:
        p.kill()
        status = p.wait()
    out += read_until_quiet(master, 0.05, time.monotonic() + 1)
    after = termios.tcgetattr(slave)
    os.close(master)
    os.close(slave)
    return status, out, before == after


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    docview = sys.argv[1]
    failures = []
    taken_then_died = 0
    for limit in LIMITS_KB:
        status, out, settings_back = run(docview, limit)
        took = re.search(rb"\x1b\[\?[0-9;]+h|\x1b=", out) is not None
        left = modes_left_on(out)
        ended = ("SIGSEGV" if status == -signal.SIGSEGV else
                 "exit %d" % status)
        print("%3d KB: %s, %d bytes sent, modes left on: %s" %
              (limit, ended, len(out), sorted(map(str, left)) or "none"))
        if status not in (-signal.SIGSEGV, 0):
            failures.append("%d KB: ended by %s" % (limit, ended))
        if left:
            failures.append("%d KB: %s left on" %
                            (limit, sorted(map(str, left))))
        if not settings_back:
            failures.append("%d KB: the terminal's settings changed" % limit)
        if status == -signal.SIGSEGV and took:
            taken_then_died += 1
    # The case the restore is for must have come up at some limit.
    if taken_then_died == 0:
        failures.append("no limit let docview take the terminal and then "
                        "die of SIGSEGV before its first screen")
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
