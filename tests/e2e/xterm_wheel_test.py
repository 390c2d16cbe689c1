#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""docview in a real xterm under Xvfb: the mouse wheel, and what Esc
leaves on the normal screen. tmux turns no wheel into keys, so only a real
terminal shows this.

xterm logs every byte it is sent (-l -lf FILE); the log, played into
pyte's screens, shows what xterm shows. xdotool turns the wheel and types
with the pointer over the window. xterm is told not to turn the wheel into
keys by itself (alternateScroll false): only docview's own request does.

- On the alternate screen a wheel notch moves the view by the arrow keys
  xterm sends for it (five): Row=0006, two notches more Row=0016, one
  back Row=0011.
- After Esc the normal screen shows the last page with the status row
  blank and the cursor at its start; the shell's earlier lines are in
  xterm's history, none of them on the screen; and the 80 x 25 is what
  --no-alternate (today's way, on the normal screen) leaves after the same
  moves made with Down and Up.

Skips (status 77), saying so, only where Xvfb cannot start.

usage: xterm_wheel_test.py DOCVIEW
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from tmux_pane import wait_file

try:
    import pyte
except ImportError:
    pyte = None

ROWS, COLUMNS = 25, 80
STATUS_END = "Row={:04d},Col=001"
EARLIER = ["earlier-output-%d" % n for n in range(1, 6)]

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)
    return condition


def scrolling(screen_class):
    """A pyte screen that scrolls as xterm does: lines that come in are
    blanks in the current colours (pyte's keep its defaults), and SU and SD
    (CSI n S, CSI n T), which the writer sends to scroll several lines at
    once, are taken too. Erasing fills every cell (pyte's only those a
    line has held)."""

    class Scrolling(screen_class):
        def _blank(self):
            line = self.buffer.default_factory()
            for x in range(self.columns):
                line[x] = self.cursor.attrs
            return line

        def _move(self, top, bottom, count):
            """Rows top..bottom moved up by count (down where negative)."""
            n = bottom - top + 1
            count = max(-n, min(n, count))
            rows = [self.buffer[y] for y in range(top, bottom + 1)]
            if count > 0:
                rows = rows[count:] + [self._blank() for _ in range(count)]
            else:
                rows = ([self._blank() for _ in range(-count)] +
                        rows[:n + count])
            for i, line in enumerate(rows):
                self.buffer[top + i] = line
            self.dirty.update(range(self.lines))

        def _region(self):
            if self.margins:
                return self.margins.top, self.margins.bottom
            return 0, self.lines - 1

        def index(self):
            top, bottom = self._region()
            if self.cursor.y != bottom:
                self.cursor_down()
                return
            if top == 0 and hasattr(self, "history"):
                self.history.top.append(self.buffer[top])
            self._move(top, bottom, 1)

        def reverse_index(self):
            top, bottom = self._region()
            if self.cursor.y != top:
                self.cursor_up()
                return
            self._move(top, bottom, -1)

        def insert_lines(self, count=None):
            top, bottom = self._region()
            if top <= self.cursor.y <= bottom:
                self._move(self.cursor.y, bottom, -(count or 1))
                self.carriage_return()

        def delete_lines(self, count=None):
            top, bottom = self._region()
            if top <= self.cursor.y <= bottom:
                self._move(self.cursor.y, bottom, count or 1)
                self.carriage_return()

        def scroll_up(self, count=None, private=False):
            self._move(*self._region(), count or 1)

        def scroll_down(self, count=None, private=False):
            self._move(*self._region(), -(count or 1))

        def erase_in_display(self, how=0, *args, **kwargs):
            for y in range(self.lines):
                line = self.buffer[y]
                for x in range(self.columns):
                    if x not in line:
                        line[x] = self.default_char
            super().erase_in_display(how, *args, **kwargs)

    return Scrolling


def stream_class():
    class Stream(pyte.ByteStream):
        csi = dict(pyte.ByteStream.csi, S="scroll_up", T="scroll_down")

    return Stream


class Replay:
    """xterm's two screens, played from its log: pyte has no alternate
    screen, so 1049 switches between two of its screens (the normal one
    keeps its cursor meanwhile, as the switch saves and restores it)."""

    SWITCH = re.compile(rb"(\x1b\[\?1049[hl])")

    def __init__(self, data):
        self.normal = scrolling(pyte.HistoryScreen)(COLUMNS, ROWS,
                                                    history=1000)
        self.alternate = scrolling(pyte.Screen)(COLUMNS, ROWS)
        stream = stream_class()
        streams = {id(self.normal): stream(self.normal),
                   id(self.alternate): stream(self.alternate)}
        self.shown = self.normal
        self.switches = 0
        for part in self.SWITCH.split(data):
            if part == b"\x1b[?1049h":
                self.alternate.reset()
                self.shown = self.alternate
                self.switches += 1
            elif part == b"\x1b[?1049l":
                self.shown = self.normal
                self.switches += 1
            elif part:
                streams[id(self.shown)].feed(part)

    def lines(self):
        return [line.rstrip() for line in self.shown.display]

    def seen(self):
        """Every cell as a reader sees it: of a blank only its background
        shows."""
        rows = []
        for y in range(ROWS):
            row = []
            for x in range(COLUMNS):
                c = self.shown.buffer[y][x]
                if c.data == " " and not c.reverse:
                    row.append((" ", c.bg))
                else:
                    row.append((c.data, c.fg, c.bg, c.bold, c.reverse))
            rows.append(row)
        return rows

    def cursor(self):
        return self.shown.cursor.y, self.shown.cursor.x

    def history(self):
        lines = []
        for line in self.normal.history.top:
            text = "".join(line[x].data for x in range(COLUMNS))
            lines.append(text.rstrip())
        return lines


class X:
    """A private Xvfb, and xterms on it."""

    def __init__(self, workdir):
        self.workdir = workdir
        self.server = None
        self.display = None
        self.terminals = []

    def start(self):
        """False where Xvfb cannot start."""
        if shutil.which("Xvfb") is None:
            print("Xvfb is not installed (scripts/install-deps.sh --test)")
            return False
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.workdir, "xvfb.log"), "w"))
        os.close(write)
        number = b""
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip().isdigit():
            with open(os.path.join(self.workdir, "xvfb.log")) as f:
                print("Xvfb could not start:\n" + f.read()[-2000:])
            return False
        self.display = ":" + number.decode().strip()
        return True

    def env(self):
        return dict(os.environ, DISPLAY=self.display)

    def xterm(self, name, command):
        """An 80x25 xterm running `command` under sh; its log's path."""
        log = os.path.join(self.workdir, name + ".log")
        p = subprocess.Popen(
            ["xterm", "-geometry", "%dx%d+0+0" % (COLUMNS, ROWS),
             "-T", name, "-tn", "xterm-256color", "-l", "-lf", log,
             "-xrm", "*alternateScroll: false", "-e", "sh", "-c", command],
            env=self.env(), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        self.terminals.append(p)
        return log

    def window(self, name):
        r = subprocess.run(["xdotool", "search", "--sync", "--name",
                            "^%s$" % name], env=self.env(),
                           capture_output=True, text=True, timeout=20)
        return r.stdout.split()[0]

    def do(self, window, *actions):
        """xdotool with the pointer over the window first: xterm takes
        keys only then."""
        subprocess.run(["xdotool", "mousemove", "--window", window, "200",
                        "150"] + list(actions), env=self.env(), check=True,
                       timeout=20)

    def stop(self):
        for p in self.terminals + [self.server]:
            if p is not None and p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()


def replay(log):
    try:
        with open(log, "rb") as f:
            return Replay(f.read())
    except FileNotFoundError:
        return None


def wait_for(log, predicate, what, timeout=10.0):
    """The replay once predicate holds; None (and a failure) on a
    timeout."""
    deadline = time.monotonic() + timeout
    while True:
        r = replay(log)
        if r is not None and predicate(r):
            return r
        if time.monotonic() > deadline:
            if r is not None:
                print("\n".join(r.lines()))
            check(False, "in time: " + what)
            return None
        time.sleep(0.05)


def status_is(row):
    want = STATUS_END.format(row)
    return lambda r: r.lines()[24].endswith(want)


def session(x, workdir, name, docview_command, moves):
    """docview after some lines of the shell's, moved by `moves` (a list of
    (xdotool actions, Row it gives)), then Esc: the replay of what is left,
    or None."""
    status = os.path.join(workdir, name + ".status")
    command = ("printf '%%s\\n' %s; env LC_ALL=C.UTF-8 ESCDELAY=25 %s; "
               "echo $? > %s; exec sleep 600" %
               (" ".join(EARLIER), docview_command, status))
    log = x.xterm(name, command)
    if wait_for(log, status_is(1), name + ": the first screen") is None:
        return None
    window = x.window(name)
    for actions, row in moves:
        x.do(window, *actions)
        shown = wait_for(log, status_is(row), "%s: %s gives Row=%04d" %
                         (name, " ".join(actions), row))
        check(shown is not None, "%s: %s gives Row=%04d" %
              (name, " ".join(actions), row))
        if shown is None:
            return None
    last_page = replay(log).lines()[:24]
    x.do(window, "key", "Escape")
    try:
        ended = wait_file(status).strip()
    except RuntimeError:
        ended = None
    check(ended == "0", name + ": Esc quits with 0 (got %s)" % ended)
    time.sleep(0.2)  # the log is written as xterm reads
    left = replay(log)
    if not check(left.lines()[:24] == last_page,
                 name + ": rows 0-23 still show the last page"):
        for n, (was, now) in enumerate(zip(last_page, left.lines())):
            if was != now:
                print("row %d was %r\n       now %r" % (n, was, now))
    return left


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    docview = sys.argv[1]
    for tool in ("xterm", "xdotool"):
        if shutil.which(tool) is None:
            print("FAIL %s is not installed (scripts/install-deps.sh --test)"
                  % tool)
            return 1
    if pyte is None:
        print("FAIL this Python cannot import pyte (Debian's python3-pyte "
              "serves /usr/bin/python3)")
        return 1
    with tempfile.TemporaryDirectory() as workdir:
        x = X(workdir)
        try:
            if not x.start():
                print("skipped: Xvfb cannot start here")
                return 77
            wheel = session(x, workdir, "wheel", docview, [
                (["click", "5"], 6),
                (["click", "--repeat", "2", "5"], 16),
                (["click", "4"], 11),
            ])
            keys = session(x, workdir, "keys", docview + " --no-alternate", [
                (["key", "--repeat", "15", "--delay", "20", "Down"], 16),
                (["key", "--repeat", "5", "--delay", "20", "Up"], 11),
            ])
        finally:
            x.stop()
    if wheel is not None:
        check(wheel.switches == 2 and wheel.shown is wheel.normal,
              "wheel: on the alternate screen while running, the normal "
              "screen after Esc")
        check(wheel.lines()[24] == "", "wheel: the status row is blank")
        check(wheel.cursor() == (24, 0),
              "wheel: the cursor at the start of row 24 (got %r)" %
              (wheel.cursor(),))
        check(wheel.history() == EARLIER,
              "wheel: the shell's earlier lines are in xterm's history, in "
              "order (%r)" % wheel.history()[-8:])
        check(not any(e in line for e in EARLIER for line in wheel.lines()),
              "wheel: none of them on the screen")
    if wheel is not None and keys is not None:
        check(keys.switches == 0, "--no-alternate: the normal screen only")
        same = check(wheel.seen() == keys.seen() and
                     wheel.cursor() == keys.cursor(),
                     "after Esc the 80x25 is what --no-alternate leaves")
        if not same:
            for y, (a, b) in enumerate(zip(wheel.seen(), keys.seen())):
                for x, (ca, cb) in enumerate(zip(a, b)):
                    if ca != cb:
                        print("row %d column %d: %r, --no-alternate %r" %
                              (y, x, ca, cb))
                        break
            print("cursor %r, --no-alternate %r" %
                  (wheel.cursor(), keys.cursor()))
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
