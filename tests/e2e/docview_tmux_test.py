#!/usr/bin/env python3
"""The real docview in tmux: first screen, movement keys, Quit leaving the
last page, the 24-row and too-small terminals, and a terminal that goes
away while docview waits.

usage: docview_tmux_test.py DOCVIEW MANUAL_TXT TITLE_TXT
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

# PC colour order to ANSI colour order.
ANSI_FOR_PC = [0, 4, 2, 6, 1, 5, 3, 7]
STATUS = ("Esc=Quit,T=Print,F=Find,C=Cont,Keys=\u2191,\u2193,\u2192,\u2190,"
          "PgUp,PgDn,Home,End,Row={row:04d},Col={col:03d}")
NOTICE = "docview needs a terminal of 80x24 or more; this one is {w}x{h}"

failures = []


def check(condition, what):
    if condition:
        print("ok   " + what)
    else:
        print("FAIL " + what)
        failures.append(what)
    return condition


class Tmux:
    def __init__(self, workdir):
        self.socket = "docview-e2e-%d" % os.getpid()
        self.conf = os.path.join(workdir, "tmux.conf")
        with open(self.conf, "w") as f:
            # The server stays up between sessions: a new session made
            # while the last one's server is still exiting fails.
            f.write("set -g exit-empty off\n"
                    "set -g status off\n"
                    "set -g default-terminal tmux-256color\n"
                    "set -g history-limit 0\n")

    def run(self, *args, check_rc=True):
        r = subprocess.run(["tmux", "-L", self.socket, "-f", self.conf] +
                           list(args), capture_output=True, text=True)
        if check_rc and r.returncode != 0:
            raise RuntimeError("tmux %s: %s" % (" ".join(args), r.stderr))
        return r.stdout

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

    def wait_for(self, name, predicate, what, timeout=10.0):
        deadline = time.monotonic() + timeout
        while True:
            lines = self.lines(name)
            if predicate(lines):
                return lines
            if time.monotonic() > deadline:
                print("\n".join(lines))
                raise RuntimeError("timed out waiting for " + what)
            time.sleep(0.05)

    def wait_exit(self, name, status_file, timeout=10.0):
        """docview's exit status, once the shell behind it has written it
        (the shell stays and prints nothing, so the screen is as docview
        left it)."""
        deadline = time.monotonic() + timeout
        while True:
            if os.path.exists(status_file):
                with open(status_file) as f:
                    text = f.read()
                if text.endswith("\n"):
                    return text.strip()
            if time.monotonic() > deadline:
                raise RuntimeError("docview did not end in " + name)
            time.sleep(0.02)

    def kill(self):
        self.run("kill-server", check_rc=False)


def cells(capture_lines):
    """Rows of (character, fg, bg) from capture-pane -e output; tmux carries
    attributes over from one line to the next."""
    fg = bg = None
    rows = []
    sgr = re.compile(r"\x1b\[([0-9;]*)m")
    for line in capture_lines:
        row = []
        i = 0
        while i < len(line):
            m = sgr.match(line, i)
            if m:
                params = [int(p) if p else 0 for p in m.group(1).split(";")]
                k = 0
                while k < len(params):
                    v = params[k]
                    if v == 0:
                        fg = bg = None
                    elif v == 39:
                        fg = None
                    elif v == 49:
                        bg = None
                    elif 30 <= v <= 37:
                        fg = v - 30
                    elif 90 <= v <= 97:
                        fg = v - 90 + 8
                    elif 40 <= v <= 47:
                        bg = v - 40
                    elif 100 <= v <= 107:
                        bg = v - 100 + 8
                    elif v in (38, 48) and k + 2 < len(params):
                        if v == 38:
                            fg = params[k + 2]
                        else:
                            bg = params[k + 2]
                        k += 2
                    k += 1
                i = m.end()
                continue
            row.append((line[i], fg, bg))
            i += 1
        rows.append(row)
    return rows


def terminal_colours(attr):
    fg, bg = attr & 0x0F, attr >> 4
    return (ANSI_FOR_PC[fg & 7] + (fg & 8), ANSI_FOR_PC[bg & 7] + (bg & 8))


def manual_facts(manual_path, title_path):
    with open(manual_path, "rb") as f:
        text = f.read()
    lines = text.count(b"\n") + (0 if text.endswith(b"\n") else 1)
    attr = 0x07
    head = text[:3]
    if len(head) == 3 and head[:1] == b"~" and all(
            chr(c) in "0123456789abcdefABCDEF" for c in head[1:]):
        attr = int(head[1:].decode(), 16)
    with open(title_path, encoding="utf-8") as f:
        title = f.read().strip()
    return lines, attr, title


def status_row(lines, index):
    return lines[index].rstrip() if index < len(lines) else ""


def command(docview, ignore_hangup=False, status_file=None):
    env = "env -u ESCDELAY LC_ALL=C.UTF-8 " + docview
    if status_file is not None:
        return "%s; echo $? > %s; exec sleep 600" % (env, status_file)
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
    s = "full"
    status_file = os.path.join(workdir, s + ".status")
    tmux.start(s, 80, 25, command(docview, status_file=status_file))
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

    def press(key, row):
        tmux.run("send-keys", "-t", s, key)
        want = STATUS.format(row=row, col=1)
        tmux.wait_for(s, lambda row: status_row(row, 24) == want,
                      "%s to show Row=%04d" % (key, row))
        check(True, "%s gives Row=%04d" % (key, row))

    press("PgDn", 23)
    press("Down", 24)
    press("End", lines - 22)
    # A resize repaints without changing the view.
    tmux.run("resize-window", "-t", s, "-x", "100", "-y", "30")
    tmux.wait_for(s, lambda row: len(row) >= 30, "the bigger window")
    tmux.run("resize-window", "-t", s, "-x", "80", "-y", "25")
    tmux.wait_for(s, lambda row: status_row(row, 24) == STATUS.format(
        row=lines - 22, col=1), "the view after resizing")
    check(True, "resizing keeps Row=%04d" % (lines - 22))
    press("Home", 1)
    page = tmux.lines(s)[:24]
    page_colours = cells(tmux.lines(s, colours=True))[:24]

    tmux.run("send-keys", "-t", s, "Escape")
    started = time.monotonic()
    status = tmux.wait_exit(s, status_file)
    check(time.monotonic() - started < 1.0, "Esc quits promptly")
    check(status == "0", "exit status 0 after Esc (got %s)" % status)
    after = tmux.lines(s)
    check(after[:24] == page, "rows 0-23 still show the last page")
    check(cells(tmux.lines(s, colours=True))[:24] == page_colours,
          "and in the same colours")
    check(after[24].strip() == "", "row 24 is blank")
    row24 = cells(tmux.lines(s, colours=True))[24]
    check(len(row24) == 80 and all(c[1:] == (7, 0) for c in row24),
          "row 24 is grey on black")
    cursor = tmux.show(s, "#{cursor_y} #{cursor_x}")
    check(cursor == "23 0", "cursor at row 23, column 0 (got %s)" % cursor)
    check(tmux.show(s, "#{alternate_on}") == "0",
          "no alternate screen left on")
    tmux.run("kill-session", "-t", s)


def ascii_upper(text):
    return "".join(c.upper() if "a" <= c <= "z" else c for c in text)


def first_line_with(manual_lines, test, start_line, start_pos):
    """The line a wrap-around search finds: start_line from start_pos, the
    lines after it, then from the first line on."""
    order = [(start_line, start_pos)]
    order += [(i, 0) for i in range(start_line + 1, len(manual_lines))]
    order += [(i, 0) for i in range(0, start_line + 1)]
    for index, pos in order:
        hit = test(manual_lines[index], pos)
        if hit is not None:
            return index, hit
    return None


def find_anchor(line, pos, wanted):
    """The position of the first anchor marker for `wanted` from pos, read
    as the section keys read it."""
    i = pos
    while i < len(line):
        if line[i] != "~":
            i += 1
            continue
        if i + 1 >= len(line):
            return None
        if line[i + 1] != "#":
            i += 2  # a second tilde ends the pair; other bytes are passed
            continue
        if i + 2 >= len(line):
            return None
        if line[i + 2] == wanted:
            return i
        i += 2  # the byte after "#" is looked at again
    return None


def test_prompts(tmux, workdir, docview, manual_lines):
    """A section key, Find, Cont and a line number on the built-in manual;
    the expected rows are worked out from the manual's source."""
    s = "prompts"
    status_file = os.path.join(workdir, s + ".status")
    tmux.start(s, 80, 25, command(docview, status_file=status_file))
    tmux.wait_for(s, lambda r: status_row(r, 24).endswith("Col=001"),
                  "the first screen")

    def expect(keys, row, col, what):
        for key in keys:
            tmux.run("send-keys", "-t", s, *key)
        want = STATUS.format(row=row, col=col)
        tmux.wait_for(s, lambda row: status_row(row, 24) == want,
                      "%s to show Row=%04d,Col=%03d" % (what, row, col))
        check(True, "%s gives Row=%04d,Col=%03d" % (what, row, col))

    anchor = first_line_with(manual_lines,
                             lambda line, pos: find_anchor(line, pos, "2"),
                             0, 1)
    check(anchor is not None, "the manual has a section for F2")
    if anchor is not None:
        expect([["F2"]], anchor[0] + 1, anchor[1] + 1, "F2")
        screen = tmux.lines(s)
        check(screen[1].strip() != "", "F2 shows its section on row 1")

    word = "printer"
    holds = (lambda line, pos: 0
             if ascii_upper(word) in ascii_upper(line[pos:]) else None)
    found = first_line_with(manual_lines, holds, 0, 1)
    check(found is not None, "the manual mentions %r" % word)
    if found is not None:
        expect([["Home"], ["f"], ["-l", word], ["Enter"]], found[0] + 1, 1,
               "Find %r" % word)
        again = first_line_with(manual_lines, holds, found[0] + 1, 0)
        expect([["c"]], again[0] + 1, 1, "Cont")
        # The prompt offers the text again, in capitals.
        tmux.run("send-keys", "-t", s, "f")
        prompt = tmux.wait_for(s, lambda row: status_row(row, 24).startswith(
            "Enter string:"), "the Find prompt")
        check(status_row(prompt, 24) == "Enter string:  " + word.upper(),
              "Find offers %r again" % word.upper())
        cursor = tmux.show(s, "#{cursor_y} #{cursor_x} #{cursor_flag}")
        check(cursor == "24 15 1", "the cursor stands on the field's first "
              "cell (got %s)" % cursor)
        tmux.run("send-keys", "-t", s, "Escape")

    expect([["Right"], ["n"], ["-l", "100"], ["Enter"]], 100, 21,
           "N 100 with the view shifted")
    tmux.run("send-keys", "-t", s, "Escape")
    check(tmux.wait_exit(s, status_file) == "0", "prompts: quits with 0")
    tmux.run("kill-session", "-t", s)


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
    status = tmux.wait_exit(s, status_file)
    check(status == "0", "24 rows: exit status 0")
    after = tmux.lines(s)
    check(after[23].strip() == "", "24 rows: the status row is blank")
    cursor = tmux.show(s, "#{cursor_y} #{cursor_x}")
    check(cursor == "22 0", "24 rows: cursor at the start of text row 23 "
          "(got %s)" % cursor)
    tmux.run("kill-session", "-t", s)


def test_too_small(tmux, workdir, docview, title):
    s = "small"
    status_file = os.path.join(workdir, s + ".status")
    tmux.start(s, 60, 20, command(docview, status_file=status_file))
    notice = NOTICE.format(w=60, h=20)
    tmux.wait_for(s, lambda row: "".join(x.rstrip() for x in row).startswith(
        notice), "the size notice")
    check(True, "60x20: shows %r" % notice)
    tmux.run("send-keys", "-t", s, "PgDn")  # ignored behind the notice
    tmux.run("resize-window", "-t", s, "-x", "80", "-y", "25")
    shown = tmux.wait_for(s, lambda r: status_row(r, 24).endswith("Col=001"),
                          "the screen after growing")
    check(shown[0].strip() == title and
          status_row(shown, 24) == STATUS.format(row=1, col=1),
          "after growing to 80x25: the first screen, keys behind the notice "
          "ignored")
    tmux.run("send-keys", "-t", s, "Escape")
    check(tmux.wait_exit(s, status_file) == "0", "quits after growing")
    tmux.run("kill-session", "-t", s)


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


def children(pid):
    found = []
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                found += [int(c) for c in f.read().split()]
    except (FileNotFoundError, ProcessLookupError):
        pass
    return found


def test_signal(tmux, workdir, docview, signal_name):
    """A fatal signal while docview waits: the terminal's modes as before,
    cursor shown, keypad modes off, and docview dies of the signal."""
    s = "signal-" + signal_name
    base = os.path.join(workdir, s)
    env = "env -u ESCDELAY LC_ALL=C.UTF-8 " + docview
    tmux.start(s, 80, 25,
               "trap true INT; stty -g > %s.before; %s; echo $? > %s.status; "
               "stty -g > %s.after; exec sleep 600" % (base, env, base, base))
    tmux.wait_for(s, lambda r: status_row(r, 24).endswith("Col=001"),
                  "the first screen")
    check(tmux.show(s, "#{keypad_cursor_flag}") == "1",
          "%s: cursor keys in application mode while running" % signal_name)
    if signal_name == "INT":
        tmux.run("send-keys", "-t", s, "C-c")
        expected = 130
    else:
        for pid in children(pane_pid(tmux, s)):
            os.kill(pid, 15)
        expected = 143
    status = tmux.wait_exit(s, base + ".status")
    check(status == str(expected),
          "%s: docview dies of the signal (status %s)" % (signal_name, status))
    deadline = time.monotonic() + 5
    while not os.path.exists(base + ".after") and time.monotonic() < deadline:
        time.sleep(0.02)
    time.sleep(0.1)
    with open(base + ".before") as f:
        before = f.read()
    with open(base + ".after") as f:
        after = f.read()
    check(before == after, "%s: terminal modes restored" % signal_name)
    flags = tmux.show(s, "#{cursor_flag} #{keypad_cursor_flag} #{keypad_flag}"
                      " #{alternate_on}")
    check(flags == "1 0 0 0", "%s: cursor shown, keypad modes off, normal "
          "screen (got %s)" % (signal_name, flags))
    tmux.run("kill-session", "-t", s)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    docview, manual, title_file = sys.argv[1:]
    if shutil.which("tmux") is None:
        print("tmux is not installed")
        return 77
    lines, attr, title = manual_facts(manual, title_file)
    with open(manual, encoding="utf-8") as f:
        manual_lines = f.read().split("\n")
    if manual_lines and manual_lines[-1] == "":
        manual_lines.pop()
    print("manual: %d lines, leading colour %02X, title %r" %
          (lines, attr, title))
    with tempfile.TemporaryDirectory() as workdir:
        tmux = Tmux(workdir)
        try:
            test_full_screen(tmux, workdir, docview, lines, attr, title)
            test_prompts(tmux, workdir, docview, manual_lines)
            test_24_rows(tmux, workdir, docview, title)
            test_too_small(tmux, workdir, docview, title)
            test_signal(tmux, workdir, docview, "TERM")
            test_signal(tmux, workdir, docview, "INT")
            test_terminal_gone(tmux, docview, ignore_hangup=False)
            test_terminal_gone(tmux, docview, ignore_hangup=True)
        except RuntimeError as e:
            failures.append(str(e))
            print("FAIL " + str(e))
        finally:
            tmux.kill()
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
