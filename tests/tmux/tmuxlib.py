"""Drive the program in tmux: start it in a temporary folder, send keys and
SGR mouse reports, wait for text on the screen with a deadline, read the exit
status.

    from tmuxlib import Session
    with Session(files={"A.GED": text}) as s:   # copies data files as asked
        s.wait_for("About")
        s.keys("F3")                 # tmux key names: F3 Escape Tab BTab Enter M-x
        s.type("I12")                # literal text
        s.click(10, 8)               # left press+release, 1-based column/row
        s.wait_for("Open a File")
        s.keys("M-x")
        assert s.wait_exit() == 0

Environment: STIRPEX_BIN (the program), STIRPEX_DATA (data/ of the sources),
STIRPEX_FIXTURES, STIRPEX_SHARED.
"""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest
import uuid

BIN = os.environ.get("STIRPEX_BIN", "")
DATA = os.environ.get("STIRPEX_DATA", "")
FIXTURES = os.environ.get("STIRPEX_FIXTURES", "")
SHARED = os.environ.get("STIRPEX_SHARED", "")

DEFAULT_TIMEOUT = 10.0


def tmux(*args, check=True):
    return subprocess.run(["tmux", *args], check=check, capture_output=True, text=True)


class Session:
    """One run of the program in a detached tmux session of 80 by 25."""

    def __init__(self, files=None, copy=(), data=("RECORD.GRM", "STIRPHLP.HLP"), width=80, height=25,
                 program=None):
        self.dir = tempfile.mkdtemp(prefix="stirpex-tmux-")
        self.name = "stirpex-" + uuid.uuid4().hex[:12]
        self.rc_file = os.path.join(self.dir, ".rc")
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
        command = (f"cd {shq(self.dir)} && env TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 "
                   f"{shq(program)}; echo $? > {shq(self.rc_file)}; sleep 600")
        tmux("new-session", "-d", "-s", self.name, "-x", str(width), "-y", str(height), command)

    # -- input -----------------------------------------------------------
    def keys(self, *names):
        """Sends tmux key names (F3, Enter, Escape, Tab, BTab, M-x, Down...)."""
        for n in names:
            tmux("send-keys", "-t", self.name, n)

    def type(self, text):
        """Sends literal text."""
        tmux("send-keys", "-t", self.name, "-l", text)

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

    def close(self):
        tmux("kill-session", "-t", self.name, check=False)
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def shq(s):
    return "'" + str(s).replace("'", "'\\''") + "'"


def fixture(*parts):
    return os.path.join(FIXTURES, *parts)


def main():
    if not BIN:
        raise SystemExit("STIRPEX_BIN is not set")
    unittest.main()
