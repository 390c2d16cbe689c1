#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The real docview in tmux: first screen, movement keys, Quit leaving the
last page with the shell's prompt below it, the 24-row and too-small
terminals, keys that terminals take as signals or flow control, a TERM
with no entry, plain text where there is no terminal to draw on, keys from
the terminal under a pipe, every fatal signal, suspend and resume, and a
terminal that goes away while docview waits. Each test fails alone. What
the keys show, screen by screen, is the scenario table's, played by
scenario_tmux_test.py.

usage: docview_tmux_test.py DOCVIEW DOCBIND MANUAL_TXT TITLE_TXT
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from tmux_pane import TmuxServer, cells, wait_file

# PC colour order to ANSI colour order.
ANSI_FOR_PC = [0, 4, 2, 6, 1, 5, 3, 7]
STATUS = ("Esc=Quit,T=Print,F=Find,C=Cont,Keys=\u2191,\u2193,\u2192,\u2190,"
          "PgUp,PgDn,Home,End,Row={row:04d},Col={col:03d}")
NOTICE = "{name} needs a terminal of 80x24 or more; this one is {w}x{h}"

failures = []
DOCBIND = None  # docbind, for the viewer its --view runs


def check(condition, what):
    if condition:
        print("ok   " + what)
    else:
        print("FAIL " + what)
        failures.append(what)
    return condition


class Tmux(TmuxServer):
    def __init__(self, workdir):
        super().__init__(workdir, "e2e")

    def start(self, name, width, height, command):
        self.run("new-session", "-d", "-s", name, "-x", str(width), "-y",
                 str(height), command)

    def lines(self, name, colours=False):
        args = ["capture-pane", "-p", "-t", name]
        if colours:
            args += ["-e", "-N"]
        return self.run(*args).split("\n")

    def show(self, name, fmt):
        return self.run("display-message", "-p", "-t", name, fmt).strip()

    def wait_for(self, name, predicate, what, timeout=10.0, required=True):
        """The pane's lines once predicate holds; on a timeout an error, or
        None where the caller checks it."""
        deadline = time.monotonic() + timeout
        while True:
            lines = self.lines(name)
            if predicate(lines):
                return lines
            if time.monotonic() > deadline:
                print("\n".join(lines))
                if not required:
                    return None
                raise RuntimeError("timed out waiting for " + what)
            time.sleep(0.05)

    def expect(self, name, predicate, what, timeout=10.0):
        """A check that the screen comes to show what is wanted."""
        lines = self.wait_for(name, predicate, what, timeout, required=False)
        check(lines is not None, what)
        return lines

    def quit(self, name, status_file, what):
        """Esc, which must end docview with status 0; then the session
        goes."""
        self.run("send-keys", "-t", name, "Escape")
        check(self.wait_exit(status_file) == "0", what)
        self.run("kill-session", "-t", name)

    def wait_exit(self, status_file, timeout=10.0):
        """docview's exit status, once the shell behind it has written it
        (the shell stays and prints nothing, so the screen is as docview
        left it)."""
        return wait_file(status_file, timeout).strip()


def terminal_colours(attr):
    fg, bg = attr & 0x0F, attr >> 4
    return (ANSI_FOR_PC[fg & 7] + (fg & 8), ANSI_FOR_PC[bg & 7] + (bg & 8))


def manual_facts(docbind, manual_path, title_path):
    """Lines and leading colour as docbind --check reads them, so the test
    reads no markup of its own."""
    with open(title_path, encoding="utf-8") as f:
        title = f.read().strip()
    report = subprocess.run([docbind, "--check", manual_path],
                            capture_output=True, text=True,
                            env=dict(os.environ, LC_ALL="C.UTF-8"),
                            check=True).stdout
    lines = int(re.search(r"^lines: (\d+)$", report, re.M).group(1))
    colour = re.search(r"^leading colour: ([0-9A-F]{2})$", report, re.M)
    attr = int(colour.group(1), 16) if colour else 0x07
    return lines, attr, title


def seen(grid):
    """The cells as a reader sees them: a blank's foreground never shows."""
    return [[(ch, fg if ch != " " else None, bg) for ch, fg, bg in row]
            for row in grid]


def status_row(lines, index):
    return lines[index].rstrip() if index < len(lines) else ""


def command(docview, ignore_hangup=False, status_file=None, after=""):
    env = "env -u ESCDELAY LC_ALL=C.UTF-8 " + docview
    if status_file is not None:
        return "%s; echo $? > %s; %s exec sleep 600" % (
            env, status_file, after)
    if ignore_hangup:
        return "trap '' HUP; exec " + env
    return "exec " + env


def pane_pid(tmux, name):
    return int(tmux.show(name, "#{pane_pid}"))


def process_gone(pid, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with open("/proc/%d/stat" % pid) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            if state in ("Z", "X"):
                return True
        except (FileNotFoundError, ProcessLookupError):
            return True  # gone between the look and the read
        time.sleep(0.05)
    return False


def cpu_seconds(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (FileNotFoundError, ProcessLookupError):
        return None


def test_full_screen(tmux, workdir, docview, lines, attr, title):
    """The first screen, movement, a resize and Esc; returns the text rows
    of the first screen."""
    s = "full"
    status_file = os.path.join(workdir, s + ".status")
    # After docview, the shell prints its prompt once the test says so.
    go_on = os.path.join(workdir, s + ".fifo")
    os.mkfifo(go_on)
    prompt = "read _ < %s; printf 'user@host:~$ ';" % go_on
    # What the shell showed before docview, which Esc leaves in tmux's
    # history rather than under the page.
    earlier = ["earlier-output-%d" % n for n in range(1, 6)]
    tmux.run("start-server", ";", "set", "-g", "history-limit", "100")
    tmux.start(s, 80, 25, "printf '%s\\n' " + " ".join(earlier) + "; " +
               command(docview, status_file=status_file, after=prompt))
    tmux.run("set", "-g", "history-limit", "0")
    first = tmux.wait_for(s, lambda r: status_row(r, 24).endswith("Col=001"),
                          "the first screen")
    check(first[0].strip() == title, "title row shows %r" % title)
    check(status_row(first, 24) == STATUS.format(row=1, col=1),
          "status row at the start")
    grid = cells(tmux.lines(s, colours=True))
    fg, bg = terminal_colours(attr)
    check(grid[1][0][1:] == (fg, bg),
          "row 1 starts in the leading colour %02X (fg %d, bg %d): got %r" %
          (attr, fg, bg, grid[1][0]))
    check(grid[23][79][1:] == (fg, bg),
          "text rows are blanked in the leading colour: got %r" %
          (grid[23][79],))
    check(grid[24][0][1:] == (15, 0), "status row bright white on black")
    first_page = [x.rstrip() for x in first[1:24]]

    def press(key, row):
        tmux.run("send-keys", "-t", s, key)
        want = STATUS.format(row=row, col=1)
        tmux.expect(s, lambda r: status_row(r, 24) == want,
                    "%s gives Row=%04d" % (key, row))

    press("PgDn", 23)
    press("Down", 24)
    press("End", lines - 22)
    # A resize repaints without changing the view.
    tmux.run("resize-window", "-t", s, "-x", "100", "-y", "30")
    tmux.wait_for(s, lambda row: len(row) >= 30, "the bigger window")
    tmux.run("resize-window", "-t", s, "-x", "80", "-y", "25")
    tmux.expect(s, lambda row: status_row(row, 24) == STATUS.format(
        row=lines - 22, col=1), "resizing keeps Row=%04d" % (lines - 22))
    press("Home", 1)
    page = tmux.lines(s)[:24]
    page_colours = seen(cells(tmux.lines(s, colours=True))[:24])
    check(tmux.show(s, "#{alternate_on}") == "1",
          "docview draws on the alternate screen")

    tmux.run("send-keys", "-t", s, "Escape")
    started = time.monotonic()
    status = tmux.wait_exit(status_file)
    check(time.monotonic() - started < 1.0, "Esc quits promptly")
    check(status == "0", "exit status 0 after Esc (got %s)" % status)
    after = tmux.lines(s)
    check(after[:24] == page, "rows 0-23 still show the last page")
    check(seen(cells(tmux.lines(s, colours=True))[:24]) == page_colours,
          "and in the same colours")
    history = tmux.run("capture-pane", "-p", "-t", s, "-S", "-", "-E",
                       "-1").split("\n")
    check([x.rstrip() for x in history if x.strip()] == earlier,
          "the shell's earlier output went up into the history (%r)" %
          history[-8:])
    check(after[24].strip() == "", "row 24 is blank")
    row24 = cells(tmux.lines(s, colours=True))[24]
    check(len(row24) == 80 and all(c[1:] == (7, 0) for c in row24),
          "row 24 is grey on black")
    # The cursor waits on the blanked status row, so the shell's prompt
    # comes below the page and row 23 stays whole.
    cursor = tmux.show(s, "#{cursor_y} #{cursor_x}")
    check(cursor == "24 0", "cursor at row 24, column 0 (got %s)" % cursor)
    check(tmux.show(s, "#{alternate_on}") == "0",
          "no alternate screen left on")
    with open(go_on, "w") as f:
        f.write("\n")
    shown = tmux.expect(s, lambda r: status_row(r, 24) == "user@host:~$",
                        "the shell's prompt lands on row 24")
    if shown is not None:
        check(shown[:24] == page, "with rows 0-23 intact")
    tmux.run("kill-session", "-t", s)
    return first_page


def test_24_rows(tmux, workdir, docview, title):
    s = "rows24"
    status_file = os.path.join(workdir, s + ".status")
    tmux.start(s, 80, 24, command(docview, status_file=status_file))
    shown = tmux.wait_for(s, lambda r: status_row(r, 23).endswith("Col=001"),
                          "the 24-row screen")
    check(status_row(shown, 23) == STATUS.format(row=1, col=1),
          "24 rows: the status row is on the last terminal row")
    check(shown[0].strip() != title, "24 rows: no title row")
    tmux.run("send-keys", "-t", s, "Down")
    tmux.wait_for(s, lambda row: "Row=0002" in status_row(row, 23), "Down")
    tmux.run("send-keys", "-t", s, "Escape")
    status = tmux.wait_exit(status_file)
    check(status == "0", "24 rows: exit status 0")
    after = tmux.lines(s)
    check(after[23].strip() == "", "24 rows: the status row is blank")
    cursor = tmux.show(s, "#{cursor_y} #{cursor_x}")
    check(cursor == "23 0", "24 rows: cursor at the start of the blanked "
          "status row (got %s)" % cursor)
    tmux.run("kill-session", "-t", s)


def test_too_small(tmux, workdir, docview, title):
    """The size notice, in the program's own name (a bound viewer is
    docview under another name), until the terminal grows."""
    s = "small"
    status_file = os.path.join(workdir, s + ".status")
    handbook = os.path.join(workdir, "handbook")
    shutil.copy(docview, handbook)
    tmux.start(s, 60, 20, command(handbook, status_file=status_file))
    notice = NOTICE.format(name="handbook", w=60, h=20)
    tmux.expect(s, lambda row: "".join(x.rstrip() for x in row).startswith(
        notice), "60x20: shows %r" % notice)
    tmux.run("send-keys", "-t", s, "PgDn")  # ignored behind the notice
    tmux.run("resize-window", "-t", s, "-x", "80", "-y", "25")
    shown = tmux.wait_for(s, lambda r: status_row(r, 24).endswith("Col=001"),
                          "the screen after growing")
    check(shown[0].strip() == title and
          status_row(shown, 24) == STATUS.format(row=1, col=1),
          "after growing to 80x25: the first screen, keys behind the notice "
          "ignored")
    tmux.quit(s, status_file, "quits after growing")


def test_terminal_gone(tmux, docview, ignore_hangup):
    s = "gone-nohup" if ignore_hangup else "gone"
    how = "with SIGHUP ignored" if ignore_hangup else "on SIGHUP"
    tmux.start(s, 80, 25, command(docview, ignore_hangup))
    tmux.wait_for(s, lambda r: status_row(r, 24).endswith("Col=001"),
                  "the first screen")
    pid = pane_pid(tmux, s)
    before = cpu_seconds(pid)
    tmux.run("kill-session", "-t", s)
    gone = process_gone(pid, 5.0)
    check(gone, "the terminal going away ends docview %s" % how)
    if not gone:
        used = cpu_seconds(pid)
        print("     cpu seconds used since: %s" %
              (None if used is None else used - before))
        os.kill(pid, 9)


def test_hang_up(tmux, workdir, docview):
    test_terminal_gone(tmux, docview, ignore_hangup=False)


def test_hang_up_ignored(tmux, workdir, docview):
    test_terminal_gone(tmux, docview, ignore_hangup=True)


def children(pid):
    found = []
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                found += [int(c) for c in f.read().split()]
    except (FileNotFoundError, ProcessLookupError):
        pass
    return found


# Run as docview's parent: says whether docview exited or died of a signal,
# which its shell's $? does not tell apart. It leaves SIGINT to docview.
HOW_IT_ENDED = """
import signal, subprocess, sys
signal.signal(signal.SIGINT, signal.SIG_IGN)
r = subprocess.call(sys.argv[2:], preexec_fn=lambda: signal.signal(
    signal.SIGINT, signal.SIG_DFL))
with open(sys.argv[1], "w") as f:
    f.write("signal %d\\n" % -r if r < 0 else "exit %d\\n" % r)
"""


def descendants(pid):
    found = []
    for child in children(pid):
        found += [child] + descendants(child)
    return found


def docview_pids(tmux, name):
    pids = []
    for pid in descendants(pane_pid(tmux, name)):
        try:
            with open("/proc/%d/comm" % pid) as f:
                if f.read().strip() == "docview":
                    pids.append(pid)
        except FileNotFoundError:
            pass
    return pids


# Every signal whose default action ends the process, by group as the
# viewer's table has them; SIGKILL cannot be caught.
FATAL_SIGNALS = (
    # Asked to end: at the terminal, by its going away, by a program.
    ["INT", "QUIT", "HUP", "TERM", "USR1", "USR2"] +
    # The program's own faults.
    ["SEGV", "BUS", "FPE", "ILL", "ABRT", "TRAP", "SYS", "STKFLT"] +
    # A reader gone; timers and limits; input and power.
    ["PIPE", "ALRM", "VTALRM", "PROF", "XCPU", "XFSZ", "IO", "PWR"] +
    # The real-time signals.
    ["RTMIN+%d" % n for n in range(signal.SIGRTMAX - signal.SIGRTMIN + 1)])


def signal_number(name):
    if name.startswith("RTMIN+"):
        return signal.SIGRTMIN + int(name[6:])
    return getattr(signal, "SIG" + name)


def test_signal(tmux, workdir, docview, signal_name):
    """A fatal signal while docview waits, under dash, which repairs
    nothing: stty -a as before, cursor shown, keypad modes off, and
    docview dies of the signal itself."""
    s = "signal-" + signal_name.replace("+", "-")
    base = os.path.join(workdir, s)
    wrapper = os.path.join(workdir, "how_it_ended.py")
    with open(wrapper, "w") as f:
        f.write(HOW_IT_ENDED)
    env = "env -u ESCDELAY LC_ALL=C.UTF-8 %s %s %s.how %s" % (
        sys.executable, wrapper, base, docview)
    tmux.start(s, 80, 25,
               "ulimit -c 0; trap true INT; stty -a > %s.before; %s; "
               "stty -a > %s.after; exec sleep 600" % (base, env, base))
    tmux.wait_for(s, lambda r: status_row(r, 24).endswith("Col=001"),
                  "the first screen")
    check(tmux.show(s, "#{keypad_cursor_flag}") == "1",
          "%s: cursor keys in application mode while running" % signal_name)
    number = signal_number(signal_name)
    if signal_name == "INT":
        tmux.run("send-keys", "-t", s, "C-c")
    else:
        for pid in docview_pids(tmux, s):
            os.kill(pid, number)
    how = wait_file(base + ".how").strip()
    check(how == "signal %d" % number,
          "%s: docview dies of the signal (%s)" % (signal_name, how))
    after = wait_file(base + ".after")
    with open(base + ".before") as f:
        before = f.read()
    check(before == after, "%s: stty -a as before" % signal_name)
    flags = tmux.show(s, "#{cursor_flag} #{keypad_cursor_flag} #{keypad_flag}"
                      " #{alternate_on}")
    check(flags == "1 0 0 0", "%s: cursor shown, keypad modes off, normal "
          "screen (got %s)" % (signal_name, flags))
    tmux.run("kill-session", "-t", s)


def test_suspend(tmux, workdir, docview):
    """Ctrl+Z gives the terminal back to the shell; fg takes it again and
    repaints the same view."""
    s = "suspend"
    base = os.path.join(workdir, s)
    tmux.start(s, 80, 25, "env PS1='P> ' ENV= dash -i")
    tmux.wait_for(s, lambda r: any(x.startswith("P>") for x in r),
                  "the shell's prompt")

    def type_line(text):
        tmux.run("send-keys", "-t", s, "-l", text)
        tmux.run("send-keys", "-t", s, "Enter")

    type_line("stty -a > %s.before; env -u ESCDELAY LC_ALL=C.UTF-8 %s" %
              (base, docview))
    tmux.wait_for(s, lambda r: status_row(r, 24).endswith("Col=001"),
                  "the first screen")
    tmux.run("send-keys", "-t", s, "Down")
    tmux.wait_for(s, lambda r: "Row=0002" in status_row(r, 24), "Down")
    tmux.run("send-keys", "-t", s, "C-z")
    # On the normal screen as the shell left it: its prompt again below
    # the line that started docview.
    tmux.expect(s, lambda r: sum(x.startswith("P>") for x in r) == 2,
                "Ctrl+Z: the shell's prompt is back")
    flags = tmux.show(s, "#{cursor_flag} #{keypad_cursor_flag} "
                      "#{alternate_on}")
    check(flags == "1 0 0", "Ctrl+Z: cursor shown, keypad mode off, normal "
          "screen (got %s)" % flags)
    type_line("stty -a > %s.during; fg" % base)
    tmux.expect(s, lambda r: status_row(r, 24) == STATUS.format(row=2, col=1),
                "fg: the same view drawn again")
    with open(base + ".before") as f:
        before = f.read()
    check(before == wait_file(base + ".during"),
          "Ctrl+Z: stty -a as before while stopped")
    tmux.run("send-keys", "-t", s, "Down")
    tmux.expect(s, lambda r: "Row=0003" in status_row(r, 24),
                "after fg the keys work")
    pid, = docview_pids(tmux, s)
    tmux.run("send-keys", "-t", s, "Escape")
    process_gone(pid, 5.0)
    type_line("echo $? > %s.status" % base)
    check(wait_file(base + ".status").strip() == "0",
          "after fg, Esc quits with 0")
    tmux.run("kill-session", "-t", s)


def test_keys_that_were_signals(tmux, workdir, docview):
    """Ctrl+\\ is the key 0x1C, typed into a prompt; Ctrl+S is a key, not
    flow control, so the next key is shown at once."""
    s = "ctrl-keys"
    status_file = os.path.join(workdir, s + ".status")
    tmux.start(s, 80, 25, command(docview, status_file=status_file))
    tmux.wait_for(s, lambda r: status_row(r, 24).endswith("Col=001"),
                  "the first screen")
    tmux.run("send-keys", "-t", s, "C-s")
    tmux.run("send-keys", "-t", s, "Down")
    tmux.expect(s, lambda r: "Row=0002" in status_row(r, 24),
                "Ctrl+S then Down gives Row=0002")
    tmux.run("send-keys", "-t", s, "f")
    tmux.wait_for(s, lambda r: status_row(r, 24).startswith("Enter string:"),
                  "the Find prompt")
    tmux.run("send-keys", "-t", s, "C-\\")
    # 0x1C shows as the PC's glyph for it.
    tmux.expect(s, lambda r: status_row(r, 24) == "Enter string:  \u221f",
                "Ctrl+\\ in the Find prompt is the character 0x1C")
    tmux.run("send-keys", "-t", s, "Escape")
    tmux.wait_for(s, lambda r: "Row=0002" in status_row(r, 24),
                  "the prompt cancelled")
    tmux.quit(s, status_file, "Ctrl+\\ did not end docview: Esc quits with 0")


def test_missing_terminal_entry(tmux, workdir, docview):
    """A TERM with no entry installed: the built-in description, and one
    line on stderr once the program has ended, in the program's own name
    (a bound viewer is docview under another name)."""
    s = "no-entry"
    status_file = os.path.join(workdir, s + ".status")
    err = os.path.join(workdir, s + ".err")
    handbook = os.path.join(workdir, "handbook")
    shutil.copy(docview, handbook)
    # The name carries an escape sequence, which must not reach the
    # terminal as it stands.
    tmux.start(s, 80, 25, "TERM=\"$(printf 'xterm-kitty\\033[31m')\" " +
               command("%s 2> %s" % (handbook, err), status_file=status_file))
    tmux.expect(s, lambda r: status_row(r, 24) == STATUS.format(row=1, col=1),
                "TERM=xterm-kitty: the first screen")
    tmux.run("send-keys", "-t", s, "Down")
    tmux.expect(s, lambda r: "Row=0002" in status_row(r, 24),
                "TERM=xterm-kitty: Down")
    tmux.quit(s, status_file, "TERM=xterm-kitty: exit 0")
    with open(err) as f:
        said = f.read()
    check(said.count("\n") == 1 and "TERM=xterm-kitty\\x1B[31m " in said and
          "\x1b" not in said and "built-in" in said,
          "TERM=xterm-kitty ESC [31m: says so once, the escape printable "
          "(%r)" % said)
    check(said.startswith("handbook: "),
          "TERM=xterm-kitty: in the program's name (%r)" % said)


def test_plain_text(tmux, workdir, docview, lines, first_page):
    """Output that is no terminal, or a terminal that cannot move its
    cursor: the document as plain text, exit 0, each line as the full
    screen draws it but not cut at 80 cells."""
    env = dict(os.environ, LC_ALL="C.UTF-8", TERM="xterm-256color")
    out = os.path.join(workdir, "manual.out")
    with open(out, "wb") as f:
        r = subprocess.run([docview], stdout=f, stdin=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, env=env, timeout=10)
    with open(out, encoding="utf-8") as f:
        got = f.read()
    got_lines = got.split("\n")
    check(r.returncode == 0 and r.stderr == b"" and got.endswith("\n") and
          len(got_lines) == lines + 1,
          "docview > file: %d lines of plain text, exit %d" %
          (len(got_lines) - 1, r.returncode))
    check([x[:80].rstrip() for x in got_lines[:23]] == first_page,
          "docview > file: the first 23 lines read as the first screen")
    want = got
    r = subprocess.run("%s | grep -c Find" % docview, shell=True, env=env,
                       capture_output=True, text=True, timeout=10)
    check(r.stdout.strip() == str(sum("Find" in x for x in want.split("\n"))),
          "docview | grep -c Find counts the plain text's lines (%r)" %
          r.stdout)

    s = "dumb"
    status_file = os.path.join(workdir, s + ".status")
    err = os.path.join(workdir, s + ".err")
    tmux.start(s, 80, 25, "TERM=dumb " +
               command("%s 2> %s" % (docview, err), status_file=status_file))
    status = tmux.wait_exit(status_file)
    check(status == "0", "TERM=dumb: exit 0 (got %s)" % status)
    with open(err) as f:
        said = f.read()
    check(said.count("\n") == 1 and "cannot move its cursor" in said,
          "TERM=dumb: says why on stderr (%r)" % said)
    shown = [x.rstrip() for x in tmux.lines(s)]
    tail = [x.rstrip() for x in want.split("\n")[-12:-1]]
    check(all(x in shown for x in tail if x),
          "TERM=dumb: the document's last lines as plain text on the screen")
    tmux.run("kill-session", "-t", s)


def test_keys_from_the_terminal(tmux, workdir, docview):
    """With a pipe as standard input, keys come from the terminal."""
    s = "piped"
    status_file = os.path.join(workdir, s + ".status")
    tmux.start(s, 80, 25, "printf x | " +
               command(docview, status_file=status_file))
    tmux.expect(s, lambda r: status_row(r, 24).endswith("Col=001"),
                "printf x | docview: the first screen")
    tmux.run("send-keys", "-t", s, "Down")
    tmux.expect(s, lambda r: "Row=0002" in status_row(r, 24),
                "printf x | docview: Down from the terminal")
    tmux.quit(s, status_file, "printf x | docview: Esc quits with 0")


def test_normal_screen(tmux, workdir, docview):
    """--no-alternate, or DOCVIEW_NO_ALTERNATE, keeps docview on the normal
    screen, and Esc leaves the page there as on the alternate one."""
    for name, before, after in (("--no-alternate", "", " --no-alternate"),
                                ("DOCVIEW_NO_ALTERNATE=1",
                                 "DOCVIEW_NO_ALTERNATE=1 ", "")):
        s = "normal-" + str(len(before))
        status_file = os.path.join(workdir, s + ".status")
        tmux.start(s, 80, 25, before + command(docview + after,
                                               status_file=status_file))
        tmux.wait_for(s, lambda r: status_row(r, 24).endswith("Col=001"),
                      "the first screen")
        check(tmux.show(s, "#{alternate_on}") == "0",
              "%s: docview draws on the normal screen" % name)
        page = tmux.lines(s)[:24]
        tmux.run("send-keys", "-t", s, "Escape")
        check(tmux.wait_exit(status_file) == "0", "%s: Esc quits with 0" %
              name)
        check(tmux.lines(s)[:24] == page and
              tmux.show(s, "#{cursor_y} #{cursor_x}") == "24 0",
              "%s: the last page stays, the cursor on row 24" % name)
        tmux.run("kill-session", "-t", s)


def test_standard_input_notice(tmux, workdir, docview):
    """Text offered on standard input is not shown, and docview says so on
    standard error after it ends, once; nothing where there is no text to
    offer, nor under docbind --view."""
    text = os.path.join(workdir, "offered.txt")
    with open(text, "w") as f:
        f.write("hello\n")
    empty = os.path.join(workdir, "empty.txt")
    open(empty, "w").close()
    cases = (
        ("echo hello | docview", "echo hello | ", "", True),
        ("docview < a file", "", " < " + text, True),
        ("docview < an empty file", "", " < " + empty, False),
        ("docview < /dev/null", "", " < /dev/null", False),
        ("docview on the terminal", "", "", False),
        ("DOCBIND_VIEW=1", "echo hello | DOCBIND_VIEW=1 ", "", False),
    )
    # And the viewer docbind --view runs, with the pipe it read.
    cases += (("echo hello | docbind --view -", "echo hello | ", "", False),)
    for n, (name, before, redirect, said) in enumerate(cases):
        s = "stdin-%d" % n
        status_file = os.path.join(workdir, s + ".status")
        err = os.path.join(workdir, s + ".err")
        program = docview
        if "docbind" in name:
            program = DOCBIND + " --view -"
        tmux.start(s, 80, 25, before + command(
            "%s%s 2> %s" % (program, redirect, err), status_file=status_file))
        tmux.expect(s, lambda r: status_row(r, 24).endswith("Col=001"),
                    "%s: the first screen" % name)
        tmux.run("send-keys", "-t", s, "Escape")
        check(tmux.wait_exit(status_file) == "0", "%s: exit 0" % name)
        with open(err) as f:
            got = f.read()
        if said:
            check(got.count("\n") == 1 and got.endswith("\n") and
                  got.startswith("docview: docview shows only its own bound "
                                 "document") and
                  "docbind --view -" in got,
                  "%s: one line on stderr (%r)" % (name, got))
        else:
            check(got == "", "%s: nothing on stderr (%r)" % (name, got))
        tmux.run("kill-session", "-t", s)


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    docview, docbind, manual, title_file = sys.argv[1:]
    global DOCBIND
    DOCBIND = docbind
    if shutil.which("tmux") is None:
        print("tmux is not installed")
        return 77
    lines, attr, title = manual_facts(docbind, manual, title_file)
    print("manual: %d lines, leading colour %02X, title %r" %
          (lines, attr, title))
    with tempfile.TemporaryDirectory() as workdir:
        tmux = Tmux(workdir)

        def run(test, *args):
            """One test: a timeout or tmux error fails it alone."""
            try:
                return test(tmux, workdir, docview, *args)
            except RuntimeError as e:
                failures.append("%s: %s" % (test.__name__, e))
                print("FAIL %s: %s" % (test.__name__, e))
            finally:
                for session in tmux.run("list-sessions", "-F",
                                        "#{session_name}",
                                        check_rc=False).split():
                    tmux.run("kill-session", "-t", session, check_rc=False)
            return None

        try:
            first_page = run(test_full_screen, lines, attr, title)
            run(test_24_rows, title)
            run(test_too_small, title)
            run(test_keys_that_were_signals)
            run(test_missing_terminal_entry)
            if first_page is not None:
                run(test_plain_text, lines, first_page)
            run(test_keys_from_the_terminal)
            run(test_normal_screen)
            run(test_standard_input_notice)
            for name in FATAL_SIGNALS:
                run(test_signal, name)
            run(test_suspend)
            run(test_hang_up)
            run(test_hang_up_ignored)
        finally:
            tmux.kill()
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
