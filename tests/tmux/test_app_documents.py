"""Windows that know their file: the Record View describes the record at the top of the
front record window and goes with the last one; a list of trees splits from the file it was
made from, or says which one that is; the dialogs name their file; a list that something
else wrote is not split from; a stopped open keeps the file that was open before.

Each behaviour is checked on the classic 80 by 25 terminal and on a large 132 by 43 one,
where the windows are laid out on a scaled desktop: rows and columns are found by text."""

import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxlib import (GEN, SAMPLE, Session, dismiss, generate, jump, list_trees, main,  # noqa: E402
                     match_row, open_file, open_view)

SIZES = ((80, 25), (132, 43))

# Another file whose I3 is someone else than SAMPLE.GED's Karl /Weber/.
OTHER = "\n".join([
    "0 HEAD", "1 CHAR UTF-8",
    "0 @I1@ INDI", "1 NAME Lone /Stranger/", "1 FAMS @F1@",
    "0 @I3@ INDI", "1 NAME Other /Person/", "1 FAMS @F1@",
    "0 @F1@ FAM", "1 HUSB @I1@", "1 WIFE @I3@",
    "0 TRLR"]) + "\n"

SHIM = os.environ.get("STIRPEX_FAULT_SHIM", "")
OPEN_FAILED = "Could Not Open A File."
CHANGED = "changed while it was read."


def title(name, number):
    return re.compile(re.escape(name) + r"\s+" + str(number) + r"\b")


def record_view(s):
    """The Record View's text: each screen row from the column of its frame's left edge on
    ("" while it is not on screen)."""
    scr = s.screen()
    for row, line in enumerate(scr[:-1]):
        col = line.find("Record View")
        if col >= 0:
            left = scr[row + 1].rfind("┌", 0, col + 1)
            return "\n".join(r[left + 1:] for r in scr[row + 2:])
    return ""


def window_first_line_row(s, name, number):
    """Screen row of the first line shown in record window number (below its title bar and frame)."""
    row, _ = match_row(s, title(name, number))
    return row + 2


class RecordViewFollowsTheTop(unittest.TestCase):
    def test_the_record_view_describes_the_record_holding_the_top_line(self):
        for width, height in SIZES:
            with self.subTest(size=f"{width}x{height}"), Session(copy=[SAMPLE], width=width, height=height) as s:
                open_view(s, "SAMPLE.GED")
                jump(s, "I1")
                s.wait_for(title("SAMPLE.GED", 2))
                top = window_first_line_row(s, "SAMPLE.GED", 2)
                s.wait_for("0 @I1@ INDI", row=top)
                s.keys("Down", "Down")  # I1's "1 SEX M" at the top, I2's first line in view below
                s.wait_for(re.compile(r"│1 SEX M\s"), row=top)
                s.settle(quiet=0.3)
                self.assertRegex(record_view(s), r"Name: +Johann /Weber/")
                self.assertNotRegex(record_view(s), r"Name: +Anna Maria")
                # Near the file's end the note cannot come to the top: it is still the one described.
                jump(s, "N1")
                s.wait_for(title("SAMPLE.GED", 3))
                s.wait_until(lambda: "Note:" in record_view(s), what="the note described")
                self.assertIn("Friedrich emigrated", record_view(s))
                self.assertNotIn("Husband:", record_view(s))  # not F3, the first record line in view

    def test_closing_record_windows_hands_the_view_on_then_closes_it(self):
        for width, height in SIZES:
            with self.subTest(size=f"{width}x{height}"), Session(copy=[SAMPLE], width=width, height=height) as s:
                status = height - 1
                open_view(s, "SAMPLE.GED")
                jump(s, "I7")
                s.wait_for(title("SAMPLE.GED", 2))
                jump(s, "N1")
                s.wait_for(title("SAMPLE.GED", 3))
                s.wait_until(lambda: "Note:" in record_view(s), what="the note described")
                s.keys("M-F3")  # window 2 comes forward: the Record View describes its record
                s.wait_until(lambda: not title("SAMPLE.GED", 3).search(s.text()), what="window 3 closed")
                s.wait_until(lambda: re.search(r"Name: +Pierre /Dubois/", record_view(s)),
                             what="I7 described")
                s.keys("M-F3")
                s.wait_until(lambda: not title("SAMPLE.GED", 2).search(s.text()), what="window 2 closed")
                # The first window stands at the header: the first record in view is described.
                s.wait_until(lambda: "Submitter:" in record_view(s) and "Stirpex Project" in record_view(s),
                             what="the first window's record described")
                s.keys("M-F3")
                s.wait_gone("Record View")
                s.wait_for("Alt-T Trees", row=status)
                s.settle(quiet=0.2)
                self.assertNotIn("Alt-R Jump", s.row(status))  # no record window or view is active
                s.keys("M-r")  # answered by no window now
                s.keys("F6")
                s.settle(quiet=0.2)
                self.assertNotIn("Record View", s.text())
                self.assertNotIn("Enter An XRef Value", s.text())
                # A record window opened again brings the Record View back with its record.
                s.keys("F7")
                s.wait_for("Name contains:")
                s.type("Pierre")
                s.keys("Enter")
                s.wait_for(re.compile(r"I7\s+Pierre Dubois"))
                s.keys("Enter")
                s.wait_for("Record View")
                s.wait_until(lambda: re.search(r"Name: +Pierre /Dubois/", record_view(s)), what="I7 described")
                s.wait_for("Alt-R Jump", row=status)


class ListsKnowTheirFile(unittest.TestCase):
    def test_a_list_of_trees_splits_only_from_the_file_it_was_made_from(self):
        for width, height in SIZES:
            with self.subTest(size=f"{width}x{height}"), \
                    Session(copy=[SAMPLE], files={"OTHER.GED": OTHER}, width=width, height=height) as s:
                list_trees(s, "SAMPLE.GED")
                open_file(s, "OTHER.GED")
                s.wait_for("File: OTHER.GED")  # the Action dialog names the file it is for
                s.keys("M-v")
                s.wait_for(re.compile(r"\([•`]\) View GEDCOM file"))
                s.keys("Enter")
                s.wait_for(title("OTHER.GED", 1))
                karl = re.compile(r"I3\s+Karl /Weber/")
                for _ in range(4):  # F6 until the list of SAMPLE.GED is in front
                    before = s.text()
                    s.keys("F6")
                    s.wait_until(lambda: s.text() != before, what="the next window in front")
                    s.settle(quiet=0.2)
                    if karl.search(s.text()):
                        break
                row, col = match_row(s, karl)
                s.click(col + 1, row + 1)
                question = "This list of trees is of SAMPLE.GED, not of OTHER.GED."
                s.wait_for(question)
                s.wait_for("Open SAMPLE.GED to split from it?")
                s.keys("Escape")  # No: nothing is split, the other file stays open
                s.wait_gone(question)
                s.settle(quiet=0.2)
                self.assertNotIn("Create GEDCOM file", s.text())
                s.keys("M-g")  # Alt-G in the list asks the same
                s.wait_for(question)
                s.keys("Escape")
                s.wait_gone(question)
                s.click(col + 1, row + 1)
                s.wait_for(question)
                s.keys("Enter")  # Yes: SAMPLE.GED is opened in its place and the split is of it
                s.wait_for("Create GEDCOM file")
                s.wait_for("File: SAMPLE.GED")
                self.assertRegex(s.text(), r"Cross Ref:\s+I3\b")
                s.keys("Enter")
                dismiss(s, "Family Tree Split Completed")
                with open(s.path("Tree.ged"), encoding="utf-8") as f:
                    split = f.read()
                self.assertIn("Karl /Weber/", split)
                self.assertNotIn("Other /Person/", split)
                # The list is of the file open now: it splits at once, its dialog naming that file.
                s.settle(quiet=0.2)
                s.keys("M-g")
                s.wait_for("Create GEDCOM file")
                s.wait_for("File: SAMPLE.GED")
                self.assertNotIn(question, s.text())
                s.keys("Escape")
                s.wait_gone("Create GEDCOM file")

    def test_a_list_written_by_another_program_says_so_and_is_not_split_from(self):
        for width, height in SIZES:
            with self.subTest(size=f"{width}x{height}"), Session(copy=[SAMPLE], width=width, height=height) as s:
                list_trees(s, "SAMPLE.GED")
                s.wait_for("tree.out — SAMPLE.GED")
                with open(s.path("tree.out"), "w") as f:
                    f.write(" TREE NO                 XREF                                NAME\n"
                            "       1                   I9                   Rewritten /Name/\n")
                s.wait_for("tree.out (written by another program)")
                row, col = match_row(s, r"I9\s+Rewritten /Name/")
                s.click(col + 1, row + 1)
                refusal = "tree.out was not written by this run of the program"
                s.wait_for(refusal)
                s.keys("Enter")
                s.wait_gone(refusal)
                s.settle(quiet=0.2)
                self.assertNotIn("Create GEDCOM file", s.text())
                # Made again by this run, the list is its own once more.
                s.keys("M-t")
                s.wait_for(re.compile(r"I3\s+Karl /Weber/"))
                s.wait_for("tree.out — SAMPLE.GED")
                self.assertNotIn("written by another program", s.text())


class StoppedOpen(unittest.TestCase):
    def setUp(self):
        if not SHIM or not os.path.exists(SHIM):
            self.skipTest("the fault shim is not built (STIRPEX_FAULT_SHIM)")
        if not GEN:
            self.skipTest("STIRPEX_GEN is not set")

    def session(self, width, height, slowed, micros, seams):
        """A session whose writes of the files named by slowed are slowed, logged to s.log."""
        log = tempfile.mktemp(prefix="stirpex-documents-", suffix=".log")
        self.addCleanup(lambda: os.path.exists(log) and os.remove(log))
        env = {"LD_PRELOAD": SHIM, "STIRPEX_FAULT_SLOW": slowed, "STIRPEX_FAULT_SLOW_US": str(micros),
               "STIRPEX_FAULT_LOG": log, **seams}
        s = Session(copy=[SAMPLE], env=env, width=width, height=height)
        s.log = log
        return s

    def stop_opening(self, s, view):
        """SAMPLE.GED viewed with two record windows, then BIG.GED opened (viewed, or its trees
        listed) and stopped in the slowed phase; checks that SAMPLE.GED and its windows stay."""
        generate(s, "BIG.GED", "--individuals", "20000", "--trees", "3")
        open_view(s, "SAMPLE.GED")
        jump(s, "I3")
        s.wait_for(title("SAMPLE.GED", 2))
        with open(s.log, "w"):
            pass  # the slowed writes of SAMPLE.GED's own open are not the ones waited for
        open_file(s, "BIG.GED")
        if view:
            s.keys("M-v")
            s.wait_for(re.compile(r"\([•`]\) View GEDCOM file"))
        s.keys("Enter")
        s.wait_for("Please wait")
        s.wait_until(lambda: "slow " in open(s.log).read(), timeout=30, what="the slowed phase")
        s.keys("Escape")
        s.wait_for("Stop?", timeout=30)  # asked at the next slowed write
        s.keys("Enter")  # Yes
        s.wait_gone("Please wait", timeout=15)
        s.wait_for(title("SAMPLE.GED", 2))
        s.settle(quiet=0.3)
        self.assertIsNone(s.exit_status(), "the program ended")
        self.assertRegex(s.text(), title("SAMPLE.GED", 1))
        self.assertNotIn("BIG.GED", s.text())
        self.assertNotIn("TREE NO", s.text())
        # The file and its windows still work: a jump, and the Record View follows.
        jump(s, "I7")
        s.wait_for(title("SAMPLE.GED", 3))
        s.wait_until(lambda: re.search(r"Name: +Pierre /Dubois/", record_view(s)), what="I7 described")

    def test_stop_while_a_new_file_is_indexed_keeps_the_file_open_before_and_its_windows(self):
        # Every xref on disk and each write of the index's files slowed: the open is surely in
        # its index build when Esc comes.
        for width, height in SIZES:
            with self.subTest(size=f"{width}x{height}"), \
                    self.session(width, height, "GDH*", 300000, {"STIRPEX_INDEX_MEMORY": "0"}) as s:
                self.stop_opening(s, view=True)

    def test_stop_while_its_trees_are_listed_keeps_the_file_open_before_and_its_windows(self):
        # The sort in small blocks, each write of them slowed: the list is surely being made.
        for width, height in SIZES:
            with self.subTest(size=f"{width}x{height}"), \
                    self.session(width, height, "tempsort*", 10000, {"STIRPEX_SORT_BLOCK": "20000"}) as s:
                self.stop_opening(s, view=False)


class FirstRecordWhileIndexed(unittest.TestCase):
    setUp = StoppedOpen.setUp
    session = StoppedOpen.session

    def test_a_viewed_file_shows_its_first_record_while_its_index_is_built(self):
        # Every xref on disk and each write of the index's files slowed: the build surely lasts.
        for width, height in SIZES:
            with self.subTest(size=f"{width}x{height}"), \
                    self.session(width, height, "GDH*", 300000, {"STIRPEX_INDEX_MEMORY": "0"}) as s:
                generate(s, "BIG.GED", "--individuals", "20000", "--trees", "3")
                open_file(s, "BIG.GED")
                s.keys("M-v")
                s.wait_for(re.compile(r"\([•`]\) View GEDCOM file"))
                s.keys("Enter")
                s.wait_until(lambda: os.path.exists(s.log) and "slow " in open(s.log).read(), timeout=30,
                             what="the slowed build")
                # The build's box is up, and the file's first record stands in its window beside it;
                # the Record View waits for the index.
                screen = s.wait_for("Please wait...indexing")
                self.assertRegex(screen, title("BIG.GED", 1))
                self.assertIn("0 HEAD", screen)
                self.assertNotIn("Record View", screen)
                s.wait_gone("Please wait", timeout=60)
                s.wait_for("Record View")
                self.assertRegex(s.text(), title("BIG.GED", 1))
                # The index built, a jump finds its record and the Record View describes it.
                jump(s, "I1")
                s.wait_for(title("BIG.GED", 2))
                s.wait_until(lambda: re.search(r"Name: +\S", record_view(s)), what="I1 described")


class SourceChangingUnderTheProgram(unittest.TestCase):
    """A file that vanishes or changes while it is open is a message: its windows stay."""

    def view_with_two_windows(self, s):
        open_view(s, "SAMPLE.GED")
        jump(s, "I3")
        s.wait_for(title("SAMPLE.GED", 2))

    def expect_windows_stay(self, s, box):
        """Dismisses the box; both record windows are there after it and the program runs."""
        dismiss(s, box)
        s.wait_for(title("SAMPLE.GED", 2))
        self.assertRegex(s.text(), title("SAMPLE.GED", 1))
        self.assertIsNone(s.exit_status(), "the program ended")
        s.keys("M-x")
        self.assertEqual(s.wait_exit(), 0)

    def test_a_file_deleted_while_open_gives_a_message_on_alt_t(self):
        with Session(copy=[SAMPLE]) as s:
            self.view_with_two_windows(s)
            os.remove(s.path("SAMPLE.GED"))
            s.keys("M-t")
            s.wait_for(OPEN_FAILED)
            screen = s.wait_for("No such file or directory")
            self.assertNotIn("TREE NO", screen)
            self.expect_windows_stay(s, OPEN_FAILED)

    def test_a_file_changed_while_its_trees_are_listed_gives_the_changed_box(self):
        for cut in (True, False):
            with self.subTest(cut=cut):
                env = None
                if cut:
                    if not SHIM or not os.path.exists(SHIM):
                        self.skipTest("the fault shim is not built (STIRPEX_FAULT_SHIM)")
                    # Cut to its half once the list of trees reads it (its open read it once).
                    size = os.path.getsize(SAMPLE)
                    env = {"LD_PRELOAD": SHIM, "STIRPEX_FAULT_CUT": "SAMPLE.GED",
                           "STIRPEX_FAULT_CUT_AFTER": str(2 * size), "STIRPEX_FAULT_CUT_TO": str(size // 2)}
                with Session(copy=[SAMPLE], env=env) as s:
                    self.view_with_two_windows(s)
                    if not cut:
                        with open(s.path("SAMPLE.GED"), "ab") as f:
                            f.write(b"0 @I999@ INDI\r\n")
                    s.keys("M-t")
                    screen = s.wait_for(CHANGED)
                    row, _ = match_row(s, re.escape(CHANGED))
                    self.assertIn("SAMPLE.GED", "".join(s.screen()[row - 1:row + 1]))  # the box names it
                    self.assertNotIn("TREE NO", screen)
                    self.expect_windows_stay(s, CHANGED)


if __name__ == "__main__":
    main()
