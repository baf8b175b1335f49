"""Drive the program in tmux: start it in a temporary folder, send keys and
SGR mouse reports, wait for text on the screen with a deadline, read the exit
status.

    from tmuxlib import Session, open_file
    with Session(files={"A.GED": text}) as s:   # copies data files as asked
        s.wait_for("About")
        open_file(s, "A.GED")        # F3, the file picked in the list: the Action dialog
        s.keys("Enter")              # tmux key names: F3 Escape Tab BTab Enter M-x
        s.wait_for("TREE NO")
        s.keys("M-g")
        s.type("I12")                # literal text
        s.click(10, 8)               # left press+release, 1-based column/row
        s.keys("M-x")
        assert s.wait_exit() == 0

Every run of a script has a tmux server of its own (its own -L socket), killed
when the script ends, is interrupted or terminated, and by a watchdog when the
script is killed outright (CTest's timeout kills with SIGKILL). The program's
standard error goes to a file: anything in it (a sanitizer report, a stray
message) fails the test unless the test says what it expects there.

Environment: STIRPEX_BIN (the program), STIRPEX_DATA (data/ of the sources),
STIRPEX_FIXTURES, STIRPEX_GEN (the generator of large files), STIRPEX_FAULT_SHIM (the
preloaded file-fault injector, for fault_env).
"""

import atexit
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import uuid

BIN = os.environ.get("STIRPEX_BIN", "")
DATA = os.environ.get("STIRPEX_DATA", "")
FIXTURES = os.environ.get("STIRPEX_FIXTURES", "")
GEN = os.environ.get("STIRPEX_GEN", "")
FAULT_SHIM = os.environ.get("STIRPEX_FAULT_SHIM", "")

DEFAULT_TIMEOUT = 10.0

# Keys as an xterm sends them.
XTERM_KEYS = {"Home": "\x1b[H", "End": "\x1b[F", "S-Home": "\x1b[1;2H", "S-End": "\x1b[1;2F",
              "C-Home": "\x1b[1;5H", "C-End": "\x1b[1;5F"}

SAMPLE = os.path.join(DATA, "SAMPLE.GED")

# This run's tmux server and the folder of its sessions' files.
SOCKET = f"stirpex-test-{os.getpid()}-{uuid.uuid4().hex[:8]}"
SOCKET_PATH = os.path.join(os.environ.get("TMUX_TMPDIR") or "/tmp", f"tmux-{os.getuid()}", SOCKET)
RUN_DIR = tempfile.mkdtemp(prefix="stirpex-tmux-run-")
_server_started = False


def tmux(*args, check=True):
    """Runs a tmux command against this run's own server."""
    return subprocess.run(["tmux", "-L", SOCKET, "-f", "/dev/null", *args], check=check,
                          capture_output=True, text=True)


def _end_run():
    subprocess.run(["tmux", "-L", SOCKET, "kill-server"], capture_output=True)
    shutil.rmtree(RUN_DIR, ignore_errors=True)
    if os.path.exists(SOCKET_PATH):
        os.remove(SOCKET_PATH)  # tmux leaves its socket behind


def _start_server():
    """Once per run: starts the run's server, kept up while sessions come and go (a server
    that ends with its last session would race the next new-session), and a process of
    its own that ends the server and removes the files when this script is gone, however
    it ended."""
    global _server_started
    if _server_started:
        return
    _server_started = True
    tmux("start-server", ";", "set-option", "-g", "exit-empty", "off")
    watch = (f"while kill -0 {os.getpid()} 2>/dev/null; do sleep 0.5; done; "
             f"tmux -L {shq(SOCKET)} kill-server 2>/dev/null; rm -rf {shq(RUN_DIR)} {shq(SOCKET_PATH)}")
    subprocess.run(["sh", "-c", f"({watch}) </dev/null >/dev/null 2>&1 &"], start_new_session=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def _on_signal(number, _frame):
    raise SystemExit(128 + number)  # unwinds the sessions, then atexit ends the server


atexit.register(_end_run)
for _sig in (signal.SIGTERM, signal.SIGHUP):
    signal.signal(_sig, _on_signal)


class Session:
    """One run of the program in a detached tmux session of 80 by 25."""

    def __init__(self, files=None, copy=(), data=("RECORD.GRM", "STIRPHLP.HLP"), width=80, height=25,
                 program=None, stderr="", env=None, locale="C.UTF-8", args=()):
        """stderr: what the program may write to its standard error, a text or a compiled
        regex that must match all of it; None: anything. env: further environment variables
        of the program (e.g. the fault shim's, see fault_env). locale: the program's LANG and
        LC_ALL. args: the program's command line."""
        _start_server()
        self.dir = tempfile.mkdtemp(prefix="session-", dir=RUN_DIR)
        self.name = "stirpex-" + uuid.uuid4().hex[:12]
        self.rc_file = os.path.join(self.dir, ".rc")
        self.stderr_file = os.path.join(self.dir, ".stderr")
        self.expected_stderr = stderr
        for name in data:
            src = os.path.join(DATA, name)
            if DATA and os.path.exists(src):
                shutil.copy(src, os.path.join(self.dir, name))
        for src in copy:
            shutil.copy(src, os.path.join(self.dir, os.path.basename(src)))
        for name, content in (files or {}).items():
            mode = "wb" if isinstance(content, bytes) else "w"
            with open(os.path.join(self.dir, name), mode) as f:
                f.write(content)
        program = program or BIN
        extra = "".join(f"{k}={shq(v)} " for k, v in (env or {}).items())
        command = (f"cd {shq(self.dir)} && env TERM=xterm-256color LANG={locale} LC_ALL={locale} {extra}"
                   f"{shq(program)}{''.join(' ' + shq(a) for a in args)} 2> {shq(self.stderr_file)}; echo $? > {shq(self.rc_file)}; sleep 600")
        tmux("new-session", "-d", "-s", self.name, "-x", str(width), "-y", str(height), command)

    def record_output(self, name):
        """From now on, copies everything the program writes to the terminal into the named file."""
        tmux("pipe-pane", "-o", "-t", self.name, f"cat >> {shq(self.path(name))}")

    # -- input -----------------------------------------------------------
    def keys(self, *names):
        """Sends tmux key names (F3, Enter, Escape, Tab, BTab, M-x, Down...)."""
        for n in names:
            tmux("send-keys", "-t", self.name, n)

    def type(self, text):
        """Sends literal text."""
        tmux("send-keys", "-t", self.name, "-l", text)

    def xterm_key(self, name):
        """Sends a key as xterm does (tmux's own Home and End are \e[1~ and \e[4~, which an
        xterm's terminal description names Find and Select)."""
        self.type(XTERM_KEYS[name])

    def mouse(self, button, col, row, release=True):
        """SGR mouse report: button 0 left, 1 middle, 2 right; 1-based column and row."""
        seq = f"\x1b[<{button};{col};{row}M"
        if release:
            seq += f"\x1b[<{button};{col};{row}m"
        tmux("send-keys", "-t", self.name, "-l", seq)

    def click(self, col, row):
        self.mouse(0, col, row)

    # -- output ----------------------------------------------------------
    def screen(self):
        """The screen as a list of rows."""
        out = tmux("capture-pane", "-p", "-t", self.name, check=False).stdout
        return out.split("\n")

    def styled_row(self, n):
        """Row n (0-based) with its colour and attribute sequences."""
        out = tmux("capture-pane", "-p", "-e", "-t", self.name, check=False).stdout.split("\n")
        return out[n] if n < len(out) else ""

    def cell_styles(self, n):
        """Row n (0-based) as (character, style) pairs, style being the SGR parameters in force."""
        cells, style = [], []
        for m in re.finditer(r"\x1b\[([0-9;]*)m|(.)", self.styled_row(n)):
            if m.group(2) is not None:
                cells.append((m.group(2), ";".join(style)))
            elif m.group(1) in ("", "0"):
                style = []
            else:
                style = style + [m.group(1)]
        return cells

    def text(self):
        return "\n".join(self.screen())

    def row(self, n):
        """Row n (0-based) of the screen."""
        rows = self.screen()
        return rows[n] if n < len(rows) else ""

    def wait_for(self, what, timeout=DEFAULT_TIMEOUT, row=None):
        """Waits until text (or a compiled regex) shows (on the given row); returns the screen."""
        deadline = time.monotonic() + timeout
        while True:
            scr = self.text() if row is None else self.row(row)
            if (what.search(scr) if isinstance(what, re.Pattern) else what in scr):
                return scr
            if time.monotonic() > deadline:
                raise AssertionError(f"{what!r} not on screen after {timeout}s "
                                     f"(exit status {self.exit_status()}):\n{self.text()}")
            time.sleep(0.05)

    def wait_gone(self, what, timeout=DEFAULT_TIMEOUT):
        deadline = time.monotonic() + timeout
        while what in self.text():
            if time.monotonic() > deadline:
                raise AssertionError(f"{what!r} still on screen after {timeout}s:\n{self.text()}")
            time.sleep(0.05)
        return self.text()

    def wait_until(self, predicate, timeout=DEFAULT_TIMEOUT, what="condition"):
        deadline = time.monotonic() + timeout
        while not predicate():
            if time.monotonic() > deadline:
                raise AssertionError(f"{what} not met after {timeout}s:\n{self.text()}")
            time.sleep(0.05)

    def settle(self, timeout=2.0, quiet=0.3):
        """Waits until the screen stops changing for `quiet` seconds (bounded by timeout)."""
        deadline = time.monotonic() + timeout
        last, since = self.text(), time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.05)
            now = self.text()
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                break
        return last

    # -- end -------------------------------------------------------------
    def pid(self):
        """The program's process id (the child of the pane's shell), or None once it has ended."""
        shell = tmux("display-message", "-p", "-t", self.name, "#{pane_pid}", check=False).stdout.strip()
        out = subprocess.run(["ps", "-o", "pid=", "--ppid", shell], capture_output=True, text=True).stdout
        for word in out.split():
            if os.path.exists(f"/proc/{word}/exe") and os.path.realpath(f"/proc/{word}/exe").endswith("stirpex"):
                return int(word)
        return None

    def exit_status(self):
        """The exit status, or None while the program runs."""
        try:
            with open(self.rc_file) as f:
                return int(f.read().strip())
        except (OSError, ValueError):
            return None

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        deadline = time.monotonic() + timeout
        while (rc := self.exit_status()) is None:
            if time.monotonic() > deadline:
                raise AssertionError(f"program still running after {timeout}s:\n{self.text()}")
            time.sleep(0.05)
        return rc

    def path(self, name):
        return os.path.join(self.dir, name)

    def program_stderr(self):
        """What the program has written to its standard error so far."""
        try:
            with open(self.stderr_file, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def check_stderr(self):
        """Fails when the program's standard error holds other than the expected text."""
        want, got = self.expected_stderr, self.program_stderr()
        if want is None:
            return
        if isinstance(want, re.Pattern) and want.fullmatch(got) or got == want:
            return
        raise AssertionError(f"the program wrote to its standard error:\n{got}")

    def close(self):
        tmux("kill-session", "-t", self.name, check=False)
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, exc_type, *exc):
        try:
            if exc_type is None:
                self.check_stderr()
            elif self.program_stderr():
                sys.stderr.write(f"program's standard error:\n{self.program_stderr()}\n")
        finally:
            self.close()


def shq(s):
    return "'" + str(s).replace("'", "'\\''") + "'"


def fault_env(**faults):
    """The environment that makes the preloaded fault shim (tests/faults) inject the given faults,
    e.g. fault_env(READ="family.ged"); skips the test when the shim was not built."""
    if not FAULT_SHIM or not os.path.exists(FAULT_SHIM):
        raise unittest.SkipTest("the fault shim is not built (STIRPEX_FAULT_SHIM)")
    return {"LD_PRELOAD": FAULT_SHIM, **{f"STIRPEX_FAULT_{k}": str(v) for k, v in faults.items()}}


def fixture(*parts):
    return os.path.join(FIXTURES, *parts)


def generate(s, name, *options):
    """Writes a file of the generator (stirpex-gen with the given options) into the session's folder."""
    if not GEN:
        raise unittest.SkipTest("STIRPEX_GEN is not set")
    subprocess.run([GEN, *options, "-o", s.path(name)], check=True)


def dismiss(s, text):
    """Enter on the box showing text, and waits until it is gone."""
    s.wait_for(text)
    s.keys("Enter")
    s.wait_gone(text)


def match_row(s, pattern):
    """0-based row and column of the first match of pattern (a regex) on the screen."""
    for i, row in enumerate(s.screen()):
        m = re.search(pattern, row)
        if m:
            return i, m.start()
    raise AssertionError(f"{pattern!r} not on screen:\n{s.text()}")


def jump(s, xref):
    """Alt-R, the xref typed into the jump dialog, Enter."""
    s.keys("M-r")
    s.wait_for("Enter An XRef Value")
    s.type(xref)
    s.keys("Enter")


def open_file(s, name="SAMPLE.GED"):
    """F3, then picks the named file of the session's folder in the file dialog's list and
    opens it: waits for the list, moves down one name at a time until the Name line
    shows the name (so a key taken before the list is ready costs nothing), then Enter
    and waits for the Action dialog."""
    s.wait_for("Alt-X")
    s.keys("F3")
    s.wait_for("Open a File")
    # The list holds "[..]" and then the folder's GEDCOM files in name order.
    names = sorted(n for n in os.listdir(s.dir) if n.lower().endswith(".ged"))
    s.wait_for(names[0] if names else "[..]")
    s.keys("Tab")
    s.settle(quiet=0.2)
    chosen = re.compile(r"[Nn]ame\s+" + re.escape(name) + r"(\s|$)")
    for _ in range(names.index(name) + 4):
        if chosen.search(s.text()):
            break
        before = s.text()
        s.keys("Down")
        try:
            s.wait_until(lambda: s.text() != before, timeout=2, what="the file list moved")
        except AssertionError:
            pass  # the key was taken before the list had the focus: press again
    s.wait_for(chosen)
    s.keys("Enter")
    s.wait_for("Choose One:")


def open_view(s, name, expect="Record View"):
    """Opens the named file of the session's folder with the action "View GEDCOM file"."""
    open_file(s, name)
    s.wait_for("Action For GEDCOM File")
    s.keys("M-v")
    s.wait_for(re.compile(r"\([•`]\) View GEDCOM file"))  # the mark is ` where the locale has no •
    s.keys("Enter")
    if expect:
        s.wait_for(expect)
    s.settle(quiet=0.2)


def list_trees(s, name="SAMPLE.GED"):
    """Opens the named file with the action "Create List Of Trees" and waits for the list."""
    open_file(s, name)
    s.keys("Enter")
    s.wait_for("TREE NO")


def main():
    if not BIN:
        raise SystemExit("STIRPEX_BIN is not set")
    unittest.main()
