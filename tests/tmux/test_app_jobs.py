"""Long jobs of the program: stopped with Esc or Ctrl-C ("Stop?"), and ended by signals.

A file of the generator makes the job; the fault shim, preloaded, slows the writes of one
phase (the index file during the index build, the sort's block file during the sort), so
that the job is surely in that phase when a key or a signal comes, however fast the machine.
"""

import os
import re
import signal
import subprocess
import tempfile
import time
import unittest

from tmuxlib import BIN, GEN, Session, generate, main, open_file

SHIM = os.environ.get("STIRPEX_FAULT_SHIM", "")
BATCH = os.environ.get("STIRPEX_BATCH", "")

GED = "BIG.GED"
EARLIER = b"an earlier tree.out\n"

# Writes slowed in each phase, and for how long each (microseconds).
# (The index's files are written in a few large pieces: each is slowed long.)
PHASES = {"index": ("GDH*", 300000), "sort": ("tempsort*", 10000), "names": ("findlist*", 30000)}
# The program's seams: every xref in the index's files on disk (which the index phase slows),
# the sort in small blocks.
SEAMS = {"STIRPEX_INDEX_MEMORY": "0", "STIRPEX_SORT_BLOCK": "20000"}

# What the terminal gets back when the program is ended: mouse reports off, attributes
# reset, cursor shown, the main screen again.
RESTORE = (b"\x1b[?1000l", b"\x1b[0m", b"\x1b[?25h", b"\x1b[?1049l")


def read_text(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return ""


class LongJobs(unittest.TestCase):
    def setUp(self):
        if not SHIM or not os.path.exists(SHIM):
            self.skipTest("the fault shim is not built (STIRPEX_FAULT_SHIM)")
        if not GEN:
            self.skipTest("STIRPEX_GEN is not set")

    def session(self, phase):
        glob, micros = PHASES[phase]
        log = tempfile.mktemp(prefix="stirpex-jobs-", suffix=".log")
        self.addCleanup(lambda: os.path.exists(log) and os.remove(log))
        s = Session(env={"LD_PRELOAD": SHIM, "STIRPEX_FAULT_SLOW": glob,
                         "STIRPEX_FAULT_SLOW_US": str(micros), "STIRPEX_FAULT_LOG": log, **SEAMS})
        s.log = log
        generate(s, GED, "--individuals", "20000", "--trees", "3")
        with open(s.path("tree.out"), "wb") as f:
            f.write(EARLIER)
        s.files_before = set(os.listdir(s.dir))
        return s

    def start_list(self, s, phase):
        """Opens the file with "Create List Of Trees" and waits until the job is in the phase.
        The names are listed when Find Person searches: the file is viewed, then F7 and Enter
        on an empty text, which every name contains."""
        s.wait_for("About")
        open_file(s, GED)
        if phase == "names":
            s.keys("M-v")
            s.wait_for("(•) View GEDCOM file")
            s.keys("Enter")
            s.wait_for("Record View", timeout=30)
            s.keys("F7")
            s.wait_for("Name contains:")
            s.keys("Enter")
            s.wait_for("listing names", timeout=30)
            s.wait_until(lambda: "slow " in read_text(s.log), timeout=30, what=f"the {phase} phase")
            return
        s.keys("Enter")
        s.wait_for("Overwrite tree.out?")  # the earlier file was not written by this run
        s.keys("Left", "Enter")  # Yes
        s.wait_for("Please wait")
        s.wait_until(lambda: "slow " in read_text(s.log), timeout=30, what=f"the {phase} phase")

    def stop_job(self, s, shown):
        """Esc, Yes to "Stop?", then waits until the job's box (showing the text) is gone and
        checks that the program goes on."""
        s.keys("Escape")
        s.wait_for("Stop?")
        s.keys("Enter")  # Yes
        s.wait_gone(shown, timeout=15)
        s.settle()
        self.assertIsNone(s.exit_status(), "the program ended")

    def assert_nothing_left(self, s, file_open=False):
        """No work file is left (but the index file of a GEDCOM file still open: file_open)."""
        left = set(os.listdir(s.dir)) - s.files_before - {".rc", ".stderr", "term.out"}
        if file_open:
            left = {n for n in left if not n.startswith("GDH")}
        self.assertEqual(left, set(), "temporary files left behind")
        with open(s.path("tree.out"), "rb") as f:
            self.assertEqual(f.read(), EARLIER, "the earlier tree.out changed")

    def test_stop_confirmed_ends_the_job_cleanly_and_the_program_goes_on(self):
        for phase in PHASES:
            with self.subTest(phase=phase), self.session(phase) as s:
                self.start_list(s, phase)
                s.keys("M-x")  # typed during the job: dropped, never replayed
                self.stop_job(s, "Please wait")
                if phase == "names":
                    self.assertIn("Record View", s.text())  # the file stays open
                else:
                    self.assertNotIn("TREE NO", s.text())
                self.assert_nothing_left(s, file_open=phase == "names")
                s.keys("F3")  # the program still answers
                s.wait_for("Open a File")

    def test_stop_declined_lets_the_job_complete(self):
        with self.session("sort") as s:
            self.start_list(s, "sort")
            s.keys("M-x")
            s.keys("C-c")  # Ctrl-C asks as Esc does
            s.wait_for("Stop?")
            s.keys("Escape")  # No
            s.wait_for("TREE NO", timeout=60)
            s.settle()
            self.assertIsNone(s.exit_status(), "the program ended")
            with open(s.path("tree.out"), "rb") as f:
                report = f.read()
            self.assertNotEqual(report, EARLIER)
            if BATCH:
                alone = tempfile.mkdtemp()
                subprocess.run([BATCH, "trees", s.path(GED), "tree.out"], cwd=alone, check=True)
                with open(os.path.join(alone, "tree.out"), "rb") as f:
                    self.assertEqual(report, f.read(), "the report differs from the batch companion's")
                subprocess.run(["rm", "-rf", alone])

    def test_signals_end_the_program_as_they_would_and_give_the_terminal_back(self):
        for phase in PHASES:
            for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                with self.subTest(phase=phase, signal=sig.name), self.session(phase) as s:
                    s.record_output("term.out")
                    self.start_list(s, phase)
                    pid = s.pid()
                    self.assertIsNotNone(pid)
                    size = os.path.getsize(s.path("term.out"))
                    os.kill(pid, sig)
                    self.assertEqual(s.wait_exit(timeout=15), 128 + sig)
                    time.sleep(0.2)  # tmux passes the last output on
                    with open(s.path("term.out"), "rb") as f:
                        f.seek(size)
                        tail = f.read()
                    for sequence in RESTORE:
                        self.assertIn(sequence, tail, f"{sequence!r} not written after {sig.name}")
                    self.assert_nothing_left(s)

    def test_listing_the_names_shows_how_far_it_is_and_stops_leaving_nothing_open(self):
        # Find Person's list of names is made when it searches.
        with self.session("names") as s:
            self.start_list(s, "names")
            s.wait_for(re.compile(r"[|/\\-] \d+ records"), timeout=30)  # spinner and records done
            self.stop_job(s, "listing names")
            self.assertIn("Record View", s.text())  # the file stays open, with no list of names
            self.assertNotIn("Find Person", s.text())
            self.assert_nothing_left(s, file_open=True)


if __name__ == "__main__":
    main()
