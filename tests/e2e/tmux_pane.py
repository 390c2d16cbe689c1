# SPDX-License-Identifier: MIT
"""What the tmux tests share: a private tmux server, the cells of a
captured pane with their colours, and waiting for a file a shell writes."""
import os
import re
import subprocess
import time


class TmuxServer:
    def __init__(self, workdir, name):
        self.socket = "docview-%s-%d" % (name, os.getpid())
        self.conf = os.path.join(workdir, "tmux.conf")
        with open(self.conf, "w") as f:
            # The server stays up between sessions: a new session made
            # while the last one's server is still exiting fails.
            f.write("set -g exit-empty off\n"
                    "set -g status off\n"
                    "set -g default-terminal tmux-256color\n"
                    # dash repairs no terminal modes a program leaves.
                    "set -g default-shell /bin/dash\n"
                    "set -g history-limit 0\n")

    def run(self, *args, check_rc=True):
        r = subprocess.run(["tmux", "-L", self.socket, "-f", self.conf] +
                           list(args), capture_output=True, text=True)
        if check_rc and r.returncode != 0:
            raise RuntimeError("tmux %s: %s" % (" ".join(args), r.stderr))
        return r.stdout

    def kill(self):
        self.run("kill-server", check_rc=False)


SGR = re.compile(r"\x1b\[([0-9;]*)m")


def cells(capture_lines):
    """Rows of (character, fg, bg) from capture-pane -e output, colours as
    terminal colour numbers (None: the default); tmux carries attributes
    over from one line to the next."""
    fg = bg = None
    rows = []
    for line in capture_lines:
        row = []
        i = 0
        while i < len(line):
            m = SGR.match(line, i)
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


def wait_file(path, timeout=10.0):
    """A file's text once its writer has ended it with a new line."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if os.path.exists(path):
            with open(path) as f:
                text = f.read()
            if text.endswith("\n"):
                return text
        time.sleep(0.02)
    raise RuntimeError("nothing written to " + path)
