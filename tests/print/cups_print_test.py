#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Printing through a print server of the test's own.

Starts a private cupsd (its own configuration, spool and socket; nothing of
the system's print setup is read or changed) whose queues have no driver and
a capture backend that appends each job's bytes to a file. Then:
  - with no print server at all, LPT1 cannot be opened;
  - with a server but no destinations, LPT1 cannot be opened;
  - LPT1 prints to the default queue, and so does LPT1 with trailing spaces;
    LPT2 cannot be opened with only one queue and prints to the second queue
    once there is one; each job is the document as UTF-8 and is named by the
    title;
  - with the real viewer, in tmux: T saves the document to a file and T with
    LPT1 prints it;
  - a print that cannot finish gives the screen back by the print's
    deadline, with nothing reported and every key working again: a server
    that accepts the connection and never answers, the private cupsd
    stopped (SIGSTOP), and a pipe whose reader takes a page now and then;
  - neither program needs the print library to start.

usage: cups_print_test.py DRIVER [VIEWER TITLE_SOURCE]
Exits 77 (skipped) only when cupsd or lpadmin is not installed.
"""

import ctypes
import fcntl
import os
import socket
import threading
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
# The viewer's deadline for a whole print, and what a loaded machine may add
# to it before the screen is back.
DEADLINE = 5.0
SLACK = 3.0


def cp437_to_utf8(driver, data):
    """The job a printer is sent for these bytes, converted by the viewer's
    own glyph table."""
    with tempfile.NamedTemporaryFile() as f:
        f.write(data)
        f.flush()
        return subprocess.run([driver, "--as-printed", f.name],
                              capture_output=True, check=True).stdout


CAPTURE_BACKEND = """#!/bin/sh
# Appends each job's bytes to the file named by the device URI, then notes
# the job's title and that it is complete.
if [ $# -eq 0 ]; then
  echo 'direct capture "Unknown" "Test capture"'
  exit 0
fi
out=${DEVICE_URI#capture:}
if [ $# -ge 6 ]; then cat "$6"; else cat; fi >> "$out" || exit 1
printf '%s\\n' "$3" >> "$out.titles"
echo done >> "$out.done"
"""


def find_program(name):
    path = os.environ.get("PATH", "") + ":/usr/sbin:/sbin"
    return shutil.which(name, path=path)


def server_bin():
    try:
        out = subprocess.run(["cups-config", "--serverbin"], text=True,
                             capture_output=True, check=True,
                             stdin=subprocess.DEVNULL).stdout.strip()
        if os.path.isdir(out):
            return out
    except (OSError, subprocess.CalledProcessError):
        pass
    for candidate in ("/usr/lib/cups", "/usr/libexec/cups"):
        if os.path.isdir(candidate):
            return candidate
    raise SystemExit("cannot find the print server's program directory")


def die_with_parent():
    # The server ends with the test even when the test is killed outright.
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(predicate, what, timeout=30.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.1)
    raise Failure("timed out waiting for " + what)


class PrintServer:
    def __init__(self, root, cupsd, lpadmin):
        self.root = root
        self.cupsd = cupsd
        self.lpadmin = lpadmin
        self.socket = os.path.join(root, "cups.sock")
        self.process = None
        for d in ("conf", "spool", "spool/tmp", "cache", "state", "log",
                  "bin/backend", "client", "home"):
            os.makedirs(os.path.join(root, d), exist_ok=True)
        # The system's helper programs, with our backend in place of its own.
        system_bin = server_bin()
        for name in os.listdir(system_bin):
            if name != "backend":
                os.symlink(os.path.join(system_bin, name),
                           os.path.join(root, "bin", name))
        backend = os.path.join(root, "bin/backend/capture")
        with open(backend, "w") as f:
            f.write(CAPTURE_BACKEND)
        # Mode 0700: the server runs such backends as root, which can write
        # the capture file wherever the test put it.
        os.chmod(backend, 0o700)
        r = root
        with open(os.path.join(r, "conf/cups-files.conf"), "w") as f:
            f.write(f"""ServerRoot {r}/conf
RequestRoot {r}/spool
TempDir {r}/spool/tmp
CacheDir {r}/cache
StateDir {r}/state
ServerBin {r}/bin
DataDir /usr/share/cups
DocumentRoot /usr/share/cups/doc-root
AccessLog {r}/log/access_log
ErrorLog {r}/log/error_log
PageLog {r}/log/page_log
Printcap {r}/state/printcap
SystemGroup root
""")
        with open(os.path.join(r, "conf/cupsd.conf"), "w") as f:
            f.write(f"""Listen {self.socket}
LogLevel debug
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
""")

    def client_env(self, server=None):
        env = {k: v for k, v in os.environ.items()
               if k not in ("PRINTER", "LPDEST", "CUPS_SERVER", "CUPS_USER",
                            "CUPS_ENCRYPTION", "CUPS_SERVERROOT")}
        # No client.conf or lpoptions of the system's or the user's.
        env["CUPS_SERVER"] = server or self.socket
        env["CUPS_SERVERROOT"] = os.path.join(self.root, "client")
        env["HOME"] = os.path.join(self.root, "home")
        env["LC_ALL"] = "C.UTF-8"
        return env

    def start(self):
        log = open(os.path.join(self.root, "log/cupsd.out"), "w")
        self.process = subprocess.Popen(
            [self.cupsd, "-f",
             "-c", os.path.join(self.root, "conf/cupsd.conf"),
             "-s", os.path.join(self.root, "conf/cups-files.conf")],
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
            preexec_fn=die_with_parent)

        def running():
            check(self.process.poll() is None, "cupsd ended at start-up")
            return subprocess.run(
                ["lpstat", "-r"], env=self.client_env(), capture_output=True,
                stdin=subprocess.DEVNULL).returncode == 0

        wait_for(running, "cupsd to answer")

    def stop(self):
        if self.process is None or self.process.poll() is not None:
            return
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def admin(self, *args):
        result = subprocess.run([self.lpadmin, *args], env=self.client_env(),
                                capture_output=True, text=True,
                                stdin=subprocess.DEVNULL)
        check(result.returncode == 0,
              f"lpadmin {' '.join(args)}: {result.stderr.strip()}")

    def add_queue(self, name, capture):
        # No driver (-m): the job's bytes reach the backend unchanged.
        self.admin("-p", name, "-v", "capture:" + capture, "-E")

    def jobs(self):
        result = subprocess.run(["lpstat", "-W", "all", "-o"],
                                env=self.client_env(), capture_output=True,
                                text=True, stdin=subprocess.DEVNULL)
        return [line for line in result.stdout.splitlines() if line.strip()]

    def error_log(self):
        try:
            path = os.path.join(self.root, "log/error_log")
            with open(path, errors="replace") as f:
                return f.read()[-4000:]
        except OSError:
            return "(no error log)"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def lines_done(capture):
    try:
        return len(read(capture + ".done").splitlines())
    except OSError:
        return 0


def run_driver(driver, env, document, title, target, *form):
    result = subprocess.run([driver, document, title, target, *form], env=env,
                            capture_output=True, text=True, timeout=60,
                            stdin=subprocess.DEVNULL)
    check(result.returncode == 0,
          f"driver {target}: exit {result.returncode}: {result.stderr}")
    return result.stdout.strip()


def expect_job(capture, count, text, title, start=0):
    """Waits for the capture's job number `count`; the bytes captured from
    offset `start` on must be that one job."""
    wait_for(lambda: lines_done(capture) >= count, f"job {count} at {capture}")
    got = read(capture)[start:]
    first_difference = next(
        (i for i, (a, b) in enumerate(zip(got, text)) if a != b),
        min(len(got), len(text)))
    check(got == text,
          f"{capture}: {len(got)} bytes captured, {len(text)} expected; "
          f"first difference at byte {first_difference}")
    titles = read(capture + ".titles").decode("utf-8").splitlines()
    check(titles[-1] == title, f"job title {titles[-1]!r}, expected {title!r}")


def no_print_library_needed(program):
    out = subprocess.run(["readelf", "-d", program], capture_output=True,
                         text=True, check=True,
                         stdin=subprocess.DEVNULL).stdout
    check("libcups" not in out,
          f"{program} needs the print library to start:\n{out}")


def print_library_path():
    out = subprocess.run(["ldconfig", "-p"], capture_output=True, text=True,
                         stdin=subprocess.DEVNULL).stdout
    for line in out.splitlines():
        if line.strip().startswith("libcups.so.2 ") and "=>" in line:
            return os.path.realpath(line.split("=>")[1].strip())
    return None


def without_library(driver, env, document, title_file):
    """With the print library hidden (a private mount namespace puts an
    empty file over it), LPT1 cannot be opened though the server has a
    default destination, and the program still runs to its end."""
    library = print_library_path()
    unshare = shutil.which("unshare")
    if library is None or unshare is None:
        print("note: no libcups.so.2 or unshare; the print library was not "
              "hidden")
        return
    probe = subprocess.run([unshare, "-m", "true"], capture_output=True,
                           stdin=subprocess.DEVNULL)
    if probe.returncode != 0:
        print("note: no mount namespace here; the print library was not "
              "hidden")
        return
    result = subprocess.run(
        [unshare, "-m", "sh", "-c",
         'mount --bind /dev/null "$0" && exec "$@"', library,
         driver, document, title_file, "LPT1"],
        env=env, capture_output=True, text=True, timeout=60,
        stdin=subprocess.DEVNULL)
    check(result.returncode == 0,
          f"driver without the print library: exit {result.returncode}: "
          f"{result.stderr}")
    check(result.stdout.strip() == "refused",
          "LPT1 opened with the print library hidden")


def test_driver(server, driver, work):
    # Every byte but the line ends, then the markup as it stands.
    every_byte = bytes(b for b in range(256) if b not in (0x0A, 0x0D))
    text = (b"~1E\xC9\xCD\xCD\xBB Print test ~#1\r\n" + every_byte + b"\r\n" +
            b"~~ tilde, ~4Fcolour \xB3 \xE1\r\n")
    document = os.path.join(work, "document.txt")
    title_file = os.path.join(work, "title.txt")
    with open(document, "wb") as f:
        f.write(text)
    with open(title_file, "wb") as f:
        f.write(b"Print \xC9\xCD test")
    title = "Print \u2554\u2550 test"
    want = cp437_to_utf8(driver, text)
    env = server.client_env()

    absent = server.client_env(os.path.join(server.root, "absent.sock"))
    for target in ("LPT1", "LPT2"):
        check(run_driver(driver, absent, document, title_file, target) ==
              "refused", f"{target} opened with no print server")

    server.start()
    check(run_driver(driver, env, document, title_file, "LPT1") == "refused",
          "LPT1 opened with no destination")

    first = os.path.join(work, "first.out")
    server.add_queue("capture", first)
    server.admin("-d", "capture")
    check(run_driver(driver, env, document, title_file, "LPT1") == "opened",
          "LPT1 did not open")
    expect_job(first, 1, want, title)
    # Trailing spaces are no part of a name: "LPT1 " is the printer.
    check(run_driver(driver, env, document, title_file, "LPT1  ") == "opened",
          "LPT1 with trailing spaces did not open")
    expect_job(first, 2, want, title, len(want))
    check(not os.path.exists("LPT1  "), "LPT1 with spaces made a file")

    without_library(driver, env, document, title_file)

    check(run_driver(driver, env, document, title_file, "lpt2") == "refused",
          "LPT2 opened with only one destination")
    check(len(server.jobs()) == 2, f"jobs: {server.jobs()}")

    second = os.path.join(work, "second.out")
    server.add_queue("second", second)
    check(run_driver(driver, env, document, title_file, "LPT2") == "opened",
          "LPT2 did not open with two destinations")
    expect_job(second, 1, want, title)
    check(lines_done(first) == 2, "LPT2 printed to the default destination")

    # A UTF-8 document prints as its own text, markup and CR LF as bound.
    utf8_text = "~1EШерлок 日本語 😀 e\u0301\r\nλόγος\r\n".encode()
    utf8_document = os.path.join(work, "utf8.txt")
    with open(utf8_document, "wb") as f:
        f.write(utf8_text)
    check(run_driver(driver, env, utf8_document, title_file, "LPT2",
                     "utf8") == "opened", "LPT2 did not open for UTF-8")
    expect_job(second, 2, utf8_text, title, len(want))


def test_viewer(server, driver, viewer, title_source, work):
    tmux = shutil.which("tmux")
    check(tmux is not None, "tmux is needed to run the viewer")
    first = os.path.join(work, "first.out")
    jobs_before = lines_done(first)
    bytes_before = len(read(first))
    home = os.path.join(work, "viewer")
    os.makedirs(home)
    socket = os.path.join(work, "tmux.sock")
    env = server.client_env()
    env["ESCDELAY"] = "25"
    env["TERM"] = "xterm-256color"

    def tmux_run(*args):
        return subprocess.run([tmux, "-S", socket, *args], env=env,
                              capture_output=True, text=True,
                              stdin=subprocess.DEVNULL)

    def screen():
        return tmux_run("capture-pane", "-p", "-t", "print").stdout

    def keys(*names):
        tmux_run("send-keys", "-t", "print", *names)

    def literal(text):
        tmux_run("send-keys", "-t", "print", "-l", text)

    try:
        started = tmux_run("new-session", "-d", "-x", "80", "-y", "25",
                           "-s", "print", "-c", home, viewer)
        check(started.returncode == 0, "tmux: " + started.stderr)
        wait_for(lambda: "T=Print" in screen(), "the viewer's first page")
        keys("t")
        wait_for(lambda: "ENTER:" in screen(), "the print prompt")
        literal("saved.txt")
        keys("Enter")
        wait_for(lambda: "ENTER:" not in screen(), "the page after saving")
        saved = os.path.join(home, "saved.txt")
        check(os.path.exists(saved), "T with a file name saved nothing")
        keys("t")
        # The field offers saved.txt again; Home empties it.
        wait_for(lambda: "ENTER: saved.txt" in screen(), "the name kept")
        keys("Home")
        literal("LPT1")
        keys("Enter")
        wait_for(lambda: "ENTER:" not in screen(), "the page after printing")
        keys("Escape")
        wait_for(lambda: tmux_run("has-session", "-t", "print").returncode
                 != 0, "the viewer to end")
    except Failure as failure:
        raise Failure(f"{failure}; the screen:\n{screen()}") from None
    finally:
        tmux_run("kill-server")

    text = read(saved)
    check(len(text) > 0 and text.endswith(b"\r\n"),
          f"saved file of {len(text)} bytes")
    with open(title_source, encoding="utf-8") as f:
        title = f.read().strip()
    expect_job(first, jobs_before + 1, cp437_to_utf8(driver, text), title,
               bytes_before)


class ViewerSession:
    """The real viewer in a tmux session of its own."""

    def __init__(self, tmux, work, name, viewer, env, cwd):
        self.tmux = tmux
        self.socket = os.path.join(work, name + ".tmux")
        self.env = env
        started = self.run("new-session", "-d", "-x", "80", "-y", "25",
                           "-s", "v", "-c", cwd, viewer)
        check(started.returncode == 0, "tmux: " + started.stderr)

    def run(self, *args):
        return subprocess.run([self.tmux, "-S", self.socket, *args],
                              env=self.env, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL)

    def screen(self):
        return self.run("capture-pane", "-p", "-t", "v").stdout

    def keys(self, *names):
        self.run("send-keys", "-t", "v", *names)

    def literal(self, text):
        self.run("send-keys", "-t", "v", "-l", text)

    def ended(self):
        return self.run("has-session", "-t", "v").returncode != 0

    def close(self):
        self.run("kill-server")


def wait_seconds(predicate, what, timeout):
    """Seconds until predicate holds; fails after timeout."""
    start = time.monotonic()
    while not predicate():
        if time.monotonic() - start > timeout:
            raise Failure(f"{what}: not within {timeout:.0f} s")
        time.sleep(0.05)
    return time.monotonic() - start


def print_and_time(viewer, target):
    """T, the target, Enter: seconds until the page is back, which must be
    the page as it was, with nothing reported. Then Esc must end the viewer
    at once."""
    wait_for(lambda: "T=Print" in viewer.screen(), "the viewer's first page")
    page = viewer.screen()
    viewer.keys("t")
    wait_for(lambda: "ENTER:" in viewer.screen(), "the print prompt")
    viewer.keys("Home")
    viewer.literal(target)
    viewer.keys("Enter")
    # Generous, so a viewer that is still frozen is measured, not cut off.
    frozen = wait_seconds(lambda: "ENTER:" not in viewer.screen(),
                          f"the page after T {target}", 150)
    after = viewer.screen()
    check(after == page,
          f"the screen after T {target} is not the page:\n{after}")
    viewer.keys("Escape")
    esc = wait_seconds(viewer.ended, "Esc after the print", SLACK)
    return frozen, esc


class SilentServer:
    """A socket that takes connections and never reads or answers."""

    def __init__(self, path):
        self.path = path
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(path)
        self.listener.listen(64)
        self.taken = []
        self.thread = threading.Thread(target=self.take, daemon=True)
        self.thread.start()

    def take(self):
        try:
            while True:
                self.taken.append(self.listener.accept()[0])
        except OSError:
            pass

    def close(self):
        self.listener.close()
        for s in self.taken:
            s.close()


class PageReader:
    """Reads a pipe one page at a time, a pause after each page."""

    PAGE = 4096
    F_SETPIPE_SZ = 1031

    def __init__(self, path, pause):
        os.mkfifo(path, 0o600)
        self.fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        fcntl.fcntl(self.fd, self.F_SETPIPE_SZ, self.PAGE)
        self.pause = pause
        self.got = 0
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        while not self.stop.is_set():
            try:
                n = len(os.read(self.fd, self.PAGE))
            except BlockingIOError:
                n = 0
            self.got += n
            self.stop.wait(self.pause if n else 0.05)

    def close(self):
        self.stop.set()
        self.thread.join()
        os.close(self.fd)


def timed_driver(driver, env, document, title_file, target):
    start = time.monotonic()
    answer = subprocess.run([driver, document, title_file, target], env=env,
                            capture_output=True, text=True, timeout=300,
                            stdin=subprocess.DEVNULL)
    took = time.monotonic() - start
    check(answer.returncode == 0,
          f"driver {target}: exit {answer.returncode}: {answer.stderr}")
    return answer.stdout.strip(), answer.stderr, took


def test_bounded(server, driver, viewer, work):
    """Each case: how long the viewer was frozen, which must be within the
    deadline plus slack. All cases run before any failure is raised, so one
    run shows every figure."""
    document = os.path.join(work, "document.txt")
    title_file = os.path.join(work, "title.txt")
    tmux = shutil.which("tmux")
    check(tmux is not None, "tmux is needed to run the viewer")
    home = os.path.join(work, "bounded")
    os.makedirs(home)
    failures = []

    def judge(case, took, extra=""):
        print(f"{case}: {took:.1f} s{extra}")
        if took > DEADLINE + SLACK:
            failures.append(f"{case}: {took:.1f} s, more than "
                            f"{DEADLINE:.0f} s + {SLACK:.0f} s")

    def in_viewer(case, env, target):
        env = dict(env, ESCDELAY="25", TERM="xterm-256color")
        session = ViewerSession(tmux, work, case.replace(" ", "-"), viewer,
                                env, home)
        try:
            frozen, esc = print_and_time(session, target)
            judge(f"viewer, {case}", frozen, f" (then Esc: {esc:.2f} s)")
        except Failure as failure:
            failures.append(f"viewer, {case}: {failure}")
        finally:
            session.close()

    silent = SilentServer(os.path.join(work, "silent.sock"))
    try:
        env = server.client_env(silent.path)
        for target in ("LPT1", "LPT2"):
            answer, errors, took = timed_driver(driver, env, document,
                                                title_file, target)
            judge(f"driver, silent server, {target}", took)
            if answer != "refused" or errors:
                failures.append(f"{target} with a silent server: {answer} "
                                f"{errors}")
        in_viewer("silent server", env, "LPT1")
    finally:
        silent.close()

    jobs = lines_done(os.path.join(work, "first.out"))
    server.process.send_signal(signal.SIGSTOP)
    try:
        env = server.client_env()
        answer, errors, took = timed_driver(driver, env, document,
                                            title_file, "LPT1")
        judge("driver, stopped cupsd, LPT1", took)
        if answer != "refused" or errors:
            failures.append(f"LPT1 with cupsd stopped: {answer} {errors}")
        in_viewer("stopped cupsd", env, "LPT1")
    finally:
        server.process.send_signal(signal.SIGCONT)
    # The server works again, and nothing was printed while it was stopped.
    check(run_driver(driver, server.client_env(), document, title_file,
                     "LPT1") == "opened", "LPT1 after cupsd went on")
    wait_for(lambda: lines_done(os.path.join(work, "first.out")) == jobs + 1,
             "the job after cupsd went on")

    fifo = os.path.join(home, "slow.fifo")
    reader = PageReader(fifo, 4.0)
    try:
        # By its name in the viewer's directory: a path could be longer
        # than the field.
        in_viewer("pipe reader, a page every 4 s", os.environ,
                  os.path.basename(fifo))
        check(reader.got > 0, "the pipe's reader got nothing")
    finally:
        reader.close()
    if failures:
        raise Failure("; ".join(failures))


def main():
    if len(sys.argv) not in (2, 4):
        print(__doc__, file=sys.stderr)
        return 2
    cupsd = find_program("cupsd")
    lpadmin = find_program("lpadmin")
    if cupsd is None or lpadmin is None or shutil.which("lpstat") is None:
        print("SKIP: the print server (cupsd, lpadmin, lpstat) is not "
              "installed")
        return SKIP
    # A timeout's SIGTERM still runs the clean-up below.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    driver = os.path.abspath(sys.argv[1])
    programs = [driver] + [os.path.abspath(p) for p in sys.argv[2:3]]
    root = tempfile.mkdtemp(prefix="docview-cups-")
    server = PrintServer(root, cupsd, lpadmin)
    work = os.path.join(root, "work")
    os.makedirs(work)
    try:
        for program in programs:
            no_print_library_needed(program)
        test_driver(server, driver, work)
        print("driver: LPT1 and LPT2 printed; absent targets refused")
        if len(sys.argv) == 4:
            test_viewer(server, driver, programs[1], sys.argv[3], work)
            print("viewer: T saved a file and printed to LPT1")
            test_bounded(server, driver, programs[1], work)
            print("a print that cannot finish is given up by its deadline")
        return 0
    except Failure as failure:
        print("FAIL:", failure, file=sys.stderr)
        print("--- print server log (end)\n" + server.error_log(),
              file=sys.stderr)
        return 1
    finally:
        server.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
