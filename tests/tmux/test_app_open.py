"""The open flow: file dialog, Action dialog, list of trees, one split, all splits."""

import os
import re
import subprocess
import time
import unittest

from tmuxlib import SAMPLE, Session, dismiss, fault_env, generate, list_trees, main, open_file, tmux

class ActionDialogTest(unittest.TestCase):
    def test_file_dialog_lists_ged_files_in_any_case_only(self):
        with open(SAMPLE, "rb") as f:
            sample = f.read()
        with Session(files={"lower.ged": sample, "Mixed.Ged": sample, "notes.txt": "x"}) as s:
            s.wait_for("About")
            s.keys("F3")
            s.wait_for("Open a File")
            screen = s.wait_for("Mixed.Ged")
            self.assertIn("lower.ged", screen)
            self.assertNotIn("notes.txt", screen)
            s.keys("Escape")
            s.wait_gone("Open a File")

    def test_f1_in_the_file_dialog_shows_help_and_the_dialog_stays(self):
        with Session(copy=[SAMPLE]) as s:
            s.wait_for("About")
            s.keys("F3")
            s.wait_for("Open a File")
            s.keys("Tab", "F1")  # from the list of files: the file dialog's topic
            s.wait_for("Open shows the file dialog")
            s.keys("Escape")
            s.wait_gone("Open shows the file dialog")
            s.wait_for("Open a File")
            s.keys("Down")  # the list has the keys again: from "[..]" to SAMPLE.GED
            s.wait_for(re.compile(r"Name\s+SAMPLE.GED"))
            s.keys("Enter")
            s.wait_for("Choose One:")

    def test_a_name_typed_in_the_name_line_is_opened(self):
        with open(SAMPLE, "rb") as f:
            sample = f.read()
        second = sample.replace(b"Johann", b"Zacharias")
        with Session(files={"first.ged": sample, "second.ged": second}) as s:
            s.wait_for("About")
            s.keys("F3")
            s.wait_for("Open a File")
            s.wait_for("first.ged")
            s.type("second.ged")
            s.wait_for(re.compile(r"Name\s+second\.ged "))
            s.keys("Enter")
            s.wait_for("Choose One:")
            s.keys("Enter")
            s.wait_for("Zacharias /Weber/")

    def test_view_hides_the_options_and_trees_shows_them_again(self):
        with Session(copy=[SAMPLE]) as s:
            open_file(s)
            for text in ("OPTIONS:", "Auto Split All Trees", "Name of File Containing", "tree.out"):
                self.assertIn(text, s.text())
            s.keys("Up")  # radio buttons: View
            s.wait_gone("OPTIONS:")
            screen = s.text()
            for text in ("Auto Split All Trees", "Name of File Containing", "The List of Family Trees:"):
                self.assertNotIn(text, screen)
            s.keys("M-t")  # the radio button's hot key: Create List Of Trees
            s.wait_for("OPTIONS:")
            self.assertIn("The List of Family Trees:", s.text())
            s.keys("Escape")
            s.wait_gone("Choose One:")

    def test_report_name_typed_before_choosing_view_serves_a_later_alt_t(self):
        with Session(copy=[SAMPLE]) as s:
            open_file(s)
            s.keys("Tab", "Tab", *["BSpace"] * 10)
            s.type("fam.lst")
            s.keys("BTab", "BTab", "Up")  # back to the radio buttons: View
            s.wait_gone("OPTIONS:")
            s.keys("Enter")
            s.wait_for("0 HEAD")  # a record window over the file
            self.assertFalse(os.path.exists(s.path("fam.lst")))
            s.keys("M-t")
            s.wait_for("TREE NO")
            self.assertTrue(os.path.exists(s.path("fam.lst")))
            self.assertIn("fam.lst", s.text())

    def test_a_report_name_of_120_characters_is_written_whole(self):
        name = "r" * 116 + ".lst"
        with Session(copy=[SAMPLE]) as s:
            open_file(s)
            s.keys("Tab", "Tab", *["BSpace"] * 10)
            s.type(name)
            s.keys("Enter")
            s.wait_for("TREE NO")
            with open(s.path(name), "rb") as f:
                self.assertTrue(f.read().startswith(b" TREE NO"))
            self.assertEqual([n for n in os.listdir(s.path(".")) if n.startswith("rrrr")], [name])

    def test_f1_on_the_report_name_line_shows_its_topic(self):
        with Session(copy=[SAMPLE]) as s:
            open_file(s)
            s.keys("Tab", "Tab")  # check box, then the report-name line
            s.keys("F1")
            s.wait_for("Name of the tree list")
            s.keys("Escape")
            s.wait_gone("Name of the tree list")
            s.wait_for("Choose One:")


class TreeListTest(unittest.TestCase):
    def test_list_of_trees_window_and_file_commands_on_the_status_line(self):
        with Session(copy=[SAMPLE]) as s:
            self.assertNotIn("Alt-T", s.wait_for("About").split("\n")[24])
            list_trees(s)
            screen = s.screen()
            self.assertIn("tree.out", screen[1])  # title bar: desktop row 0
            self.assertIn("TREE NO", screen[3])
            self.assertIn("└", screen[14][:2])  # 14 rows: bottom frame on desktop row 13
            self.assertIn("Schäfer", s.text())
            status = s.wait_for("Alt-T Trees", row=24)
            self.assertIn("Alt-G Split GEDCOM", status)
            self.assertTrue(os.path.exists(s.path("tree.out")))
            s.keys("M-x")
            self.assertEqual(s.wait_exit(), 0)


class SplitTest(unittest.TestCase):
    def open_split_dialog(self, s):
        """The dialog of Alt-G in the list of trees, its start field emptied."""
        list_trees(s)
        s.keys("M-g")
        s.wait_for(re.compile(r"Cross Ref:\s+I1 "))  # the marked row's person
        s.keys("BSpace", "BSpace")
        s.wait_for(re.compile(r"Cross Ref:\s+▼"))

    def test_split_one_tree_with_the_defaults(self):
        with Session(copy=[SAMPLE]) as s:
            self.open_split_dialog(s)
            screen = s.text()
            for text in ("Tree.ged", "50", "Not included yet", "(•) All", "(•) All Spouses"):
                self.assertIn(text, screen)
            s.type("I7")
            s.keys("Enter")
            dismiss(s, "Family Tree Split Completed")
            with open(s.path("Tree.ged"), "rb") as f:
                written = f.read()
            self.assertIn(b"0 @I7@ INDI", written)
            self.assertIn(b"0 @I9@ INDI", written)
            self.assertNotIn(b"0 @I1@ INDI", written)
            self.assertTrue(written.endswith(b"0 TRLR\r\n"))

    def test_bad_fields_warn_in_order_and_the_dialog_comes_back(self):
        with Session(copy=[SAMPLE]) as s:
            self.open_split_dialog(s)
            s.keys("Tab", "Tab", "Tab")  # direction, spouses, file name
            s.keys(*["BSpace"] * 10)
            s.keys("Tab", "BSpace", "BSpace")
            s.type("0")
            s.keys("Enter")
            for warning in ("Bad Cross Reference Field", 'Bad "Number of Generations" Field: 0',
                            "Missing FileName"):
                dismiss(s, warning)
            s.wait_for("Create GEDCOM file")
            s.keys("Escape")  # cancel on the dialog that came back
            s.wait_gone("Create GEDCOM file")
            self.assertFalse(os.path.exists(s.path("Tree.ged")))

    def test_cancel_splits_nothing(self):
        with Session(copy=[SAMPLE]) as s:
            self.open_split_dialog(s)
            s.type("I1")
            s.keys("Escape")
            s.wait_gone("Create GEDCOM file")
            s.settle()
            self.assertFalse(os.path.exists(s.path("Tree.ged")))
            self.assertNotIn("Split Completed", s.text())

    def test_start_not_in_the_file_warns_and_reports_no_completed_split(self):
        with Session(copy=[SAMPLE]) as s:
            self.open_split_dialog(s)
            s.type("I99")
            s.keys("Enter")
            dismiss(s, "Seek error in jumpRecord")
            s.settle()
            self.assertNotIn("Split Completed", s.text())
            self.assertFalse(os.path.exists(s.path("Tree.ged")))
            s.keys("M-g")  # the program goes on
            s.wait_for("Create GEDCOM file")

    def test_auto_split_all_trees(self):
        with Session(copy=[SAMPLE]) as s:
            open_file(s)
            s.keys("Tab", "Space")  # tick "Auto Split All Trees"
            s.keys("Enter")
            s.wait_for("Create GEDCOM file")
            screen = s.text()
            self.assertIn("All", screen)
            self.assertIn("Computer Generated", screen)
            self.assertRegex(screen, r"Generations:\s+All\b")  # each tree whole
            s.keys("Enter")
            s.wait_for("All trees split into separated GEDCOM files")
            screen = s.screen()
            self.assertTrue(any("splitall.out" in r for r in screen[16:17]), "\n".join(screen))
            s.keys("Enter")
            s.wait_gone("All trees split into")
            made = sorted(n for n in os.listdir(s.dir) if n.startswith("CompAA"))
            self.assertEqual(made, ["CompAA.AAA", "CompAA.AAB", "CompAA.AAC"])
            with open(s.path("splitall.out")) as f:
                listed = f.read()
            for name in made:
                self.assertIn(name, listed)


SPINNER = ("|", "/", "-", "\\")
# How far the job is, beside the spinner.
PROGRESS = re.compile(r"\d+ records?|\d+%")
ESCAPE = re.compile(rb"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b[()][0-9A-Za-z]|\x1b[=>78]")


class LongJobTest(unittest.TestCase):
    def test_spinner_turns_during_the_report_and_a_long_report_is_shown_to_its_last_line(self):
        # The report takes a fraction of a second: the shim slows the writes of the sort's
        # blocks (small ones), so that the job lasts long enough for several full turns of the
        # spinner however fast the machine.
        slow = {**fault_env(SLOW="tempsort*", SLOW_US=10000), "STIRPEX_SORT_BLOCK": "20000",
                "STIRPEX_SORT_FAN_IN": "1000"}
        with Session(env=slow) as s:
            # 40,000 people: a report of more than 32,765 lines.
            generate(s, "BIG.GED", "--individuals", "40000")
            open_file(s, "BIG.GED")
            s.record_output("terminal.out")
            s.keys("Enter")
            frames = []
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline:
                rows = s.screen()
                text = "\n".join(rows)
                if "Please wait...creating tree report" in text:
                    frame = rows[13][20:60].strip(" │")
                    if frame and (not frames or frames[-1] != frame):
                        frames.append(frame)
                if "TREE NO" in text:
                    break
            # The box was seen with its spinner, and under the message stood only spinner frames,
            # each with how far the job is beside it.
            self.assertTrue(frames, "no spinner frame seen")
            for frame in frames:
                self.assertIn(frame[0], SPINNER, frames)
                self.assertRegex(frame[1:], r"^( (\d+ records?|\d+%))?$", frames)
            self.assertTrue(any(PROGRESS.search(f) for f in frames), frames)
            s.wait_for("│ TREE NO", row=3)
            # What the program wrote to the terminal, however fast the screen was read:
            # frames drawn one after another in their order (slash, hyphen, backslash, bar),
            # full turns while the box was up (a frame every few milliseconds at most, and the
            # slowed job takes more than a second).
            with open(s.path("terminal.out"), "rb") as f:
                written = PROGRESS.sub("", ESCAPE.sub(b"", f.read()).decode("utf-8", "replace"))
            job = written[written.find("Please wait...creating tree report"):written.find("TREE NO")]
            turns = job.count("/-\\|/")
            self.assertGreaterEqual(turns, 2, job[:2000])
            # The whole list is there: End shows its last line on the window's last row.
            with open(s.path("tree.out"), "rb") as f:
                report = f.read().decode("utf-8").splitlines()
            self.assertGreater(len(report), 40000)
            s.xterm_key("End")
            last = re.compile(r"\s+".join(map(re.escape, report[-1].split())))
            s.wait_for(last, row=13)  # the window's last row, above its frame
            self.assertTrue(s.row(14).startswith("└"), s.text())
            s.xterm_key("Home")
            s.wait_for("│ TREE NO", row=3)
            s.keys("M-x")
            self.assertEqual(s.wait_exit(), 0)


    def test_split_all_counts_the_records_of_every_tree_on_one_ticking_box(self):
        # 3,000 small trees: each tree's walk is over in far less than a redraw of the count, so
        # only a count kept across the trees moves.
        with Session() as s:
            generate(s, "MANY.GED", "--individuals", "30000", "--trees", "3000")
            open_file(s, "MANY.GED")
            s.keys("Tab", "Space")  # tick "Auto Split All Trees"
            s.keys("Enter")
            s.wait_for("Create GEDCOM file", timeout=60)
            s.keys("Enter")
            s.wait_for("Please wait...splitting trees")
            counts = []
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline:
                text = s.text()
                if "All trees split into" in text:
                    break
                if "Please wait...splitting trees" in text:
                    found = re.search(r"(\d+) records?", text)
                    if found and (not counts or counts[-1] != int(found.group(1))):
                        counts.append(int(found.group(1)))
            s.wait_for("All trees split into separated GEDCOM files")
            self.assertEqual(counts, sorted(counts), "the count never falls back")
            self.assertGreaterEqual(len([c for c in counts if c > 0]), 2, counts)
            s.keys("Enter")
            s.wait_gone("All trees split into")


class FatalReadTest(unittest.TestCase):
    def test_a_read_error_in_the_index_build_ends_with_255_and_gives_the_terminal_back(self):
        # The file opens, then the disk fails: an error in the middle of the work stays fatal.
        with Session(copy=[SAMPLE], env=fault_env(READ="SAMPLE.GED", READ_AFTER=200)) as s:
            open_file(s)
            s.keys("Enter")  # Create List Of Trees
            s.wait_for("Could not read the GEDCOM file.")
            s.keys("Enter")
            self.assertEqual(s.wait_exit(), 255)
            flags = tmux("display", "-p", "-t", s.name, "#{alternate_on} #{mouse_any_flag}").stdout.split()
            self.assertEqual(flags, ["0", "0"])
            s.wait_gone("Could not read the GEDCOM file.")


if __name__ == "__main__":
    main()
