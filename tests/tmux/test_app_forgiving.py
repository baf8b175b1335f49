"""Mistakes the program forgives, and what text-mode users expect of it: names that cannot be
opened bring the user back to the dialog he filled in, typed paths, an open file kept until a
new one is confirmed, dialogs that come back with their values, questions before replacing a
file, the window in front staying in front, help for every place, the status line, hot keys,
completion boxes and controls inside their frames. One class per point of the issue."""

import os
import re
import unittest

from tmuxlib import (SAMPLE, Session, dismiss, fault_env, jump, list_trees, main, match_row, open_file,
                     open_view)

from test_view_records import FIRST_LINE_ROW, FIRST_WINDOW_TITLE_ROW, find_row, record_view_text

STATUS_ROW = 24
OPEN_FAILED = "Could Not Open A File."


def sample_bytes():
    with open(SAMPLE, "rb") as f:
        return f.read()


def file_dialog(s):
    """F3, then waits until the file dialog lists its folder (its Name line has the keys)."""
    s.keys("F3")
    s.wait_for("Open a File")
    s.wait_for("[..]")
    s.settle(quiet=0.2)


def name_line(text):
    return re.compile(r"Name\s+" + re.escape(text) + r"(\s|$)")


def set_report_name(s, name):
    """In the Action dialog (focus on the radio buttons): the report-name line gets name."""
    s.keys("Tab", "Tab", *["BSpace"] * 12)
    s.type(name)


def split_dialog(s, xref="", file_name=None):
    """Alt-G, then the start (in place of the marked row's) and (when given) the new file's
    name typed into the dialog."""
    s.keys("M-g")
    s.wait_for("Create GEDCOM file")
    s.settle(quiet=0.2)
    if xref:
        s.keys(*["BSpace"] * 8)
        s.type(xref)
    if file_name is not None:
        s.keys("M-f", *["BSpace"] * 12)
        s.type(file_name)


class NamesThatCannotBeOpened(unittest.TestCase):
    """The name and the reason, then back where the user was; mid-operation errors stay fatal."""

    def test_file_dialog_refuses_a_missing_or_unreadable_name_and_stays(self):
        locked = "LOCKED.GED"
        faults = {} if os.geteuid() != 0 else {"OPEN": locked, "OPEN_MODE": "read"}
        env = fault_env(**faults) if faults else None
        with Session(copy=[SAMPLE], files={locked: "0 HEAD\r\n0 TRLR\r\n"}, env=env) as s:
            if not faults:
                os.chmod(s.path(locked), 0)
            os.symlink(s.path("missing-target"), s.path("BROKEN.GED"))
            s.wait_for("About")
            for typed, reason in (("nosuch.ged", "No such file or directory"), (locked, "Permission denied"),
                                  ("BROKEN.GED", "No such file or directory")):
                file_dialog(s)
                s.type(typed)
                s.keys("Enter")
                s.wait_for(OPEN_FAILED)
                self.assertIn(f"{typed}: {reason}", s.text())
                dismiss(s, OPEN_FAILED)
                s.wait_for(name_line(typed))  # the dialog, as the user left it
                s.keys("Escape")
                s.wait_gone("Open a File")
            self.assertIsNone(s.exit_status())
            open_file(s)  # the program goes on
            s.keys("Escape")

    def test_report_in_a_missing_folder_brings_the_action_dialog_back(self):
        with Session(copy=[SAMPLE]) as s:
            open_file(s)
            set_report_name(s, "nofolder/x.out")
            s.keys("Enter")
            s.wait_for(OPEN_FAILED)
            self.assertIn("nofolder/x.out: No such file or directory", s.text())
            dismiss(s, OPEN_FAILED)
            s.wait_for("Choose One:")
            self.assertIn("nofolder/x.out", s.text())  # its values kept
            s.keys(*["BSpace"] * 20)  # the focus is back on the name at fault
            s.type("list.out")
            s.keys("Enter")
            s.wait_for("TREE NO")
            self.assertTrue(os.path.exists(s.path("list.out")))

    def test_new_file_in_a_missing_folder_brings_the_split_dialog_back(self):
        with Session(copy=[SAMPLE]) as s:
            list_trees(s)
            split_dialog(s, "I7", "nofolder/x.ged")
            s.keys("Enter")
            s.wait_for(OPEN_FAILED)
            self.assertIn("nofolder/x.ged: No such file or directory", s.text())
            dismiss(s, OPEN_FAILED)
            s.wait_for(re.compile(r"Individual's Cross Ref:\s+I7"))
            s.keys(*["BSpace"] * 20)  # on the file name
            s.type("tree7.ged")
            s.keys("Enter")
            s.wait_for("Family Tree Split Completed")
            with open(s.path("tree7.ged"), "rb") as f:
                self.assertIn(b"0 @I7@ INDI", f.read())

    # A read failing in the middle of the work stays fatal: test_app_open.FatalReadTest.


class TypedPaths(unittest.TestCase):
    """A typed path opens its file or shows its folder, as help topic 5 says."""

    def test_typed_paths_open_files_and_change_folders(self):
        with Session(files={"SAMPLE.GED": sample_bytes()}) as s:
            os.mkdir(s.path("subdir"))
            with open(s.path("subdir/inner.ged"), "wb") as f:
                f.write(sample_bytes().replace(b"Johann", b"Zacharias"))
            s.wait_for("About")
            # Typed, then what the screen shows: a folder lists its files, a file goes on.
            for typed, shown in (("subdir", "inner.ged"), ("..", "SAMPLE.GED"), ("subdir/", "inner.ged"),
                                 (s.path("subdir"), "inner.ged")):
                file_dialog(s)
                s.type(typed)
                s.keys("Enter")
                screen = s.wait_for(shown)
                self.assertIn("Open a File", screen)
                self.assertNotIn("[bin]", screen)
                s.keys("Escape")
                s.wait_gone("Open a File")
            for typed in ("subdir/inner.ged", s.path("subdir/inner.ged")):
                file_dialog(s)
                s.type(typed)
                s.keys("Enter")
                s.wait_for("Choose One:")
                s.keys("Enter")
                s.wait_for("Zacharias /Weber/")

    def test_a_pattern_filters_the_list(self):
        with Session(files={"SAMPLE.GED": sample_bytes(), "notes.txt": "x", "other.GED": sample_bytes()}) as s:
            s.wait_for("About")
            file_dialog(s)
            self.assertNotIn("notes.txt", s.text())
            s.type("*.txt")
            s.keys("Enter")
            s.wait_for("notes.txt")
            self.assertNotIn("other.GED", s.text())


class OpenFileStaysUntilConfirmed(unittest.TestCase):
    """F3 changes nothing until a new file is chosen and confirmed."""

    def test_cancelling_either_dialog_keeps_the_file_its_windows_and_commands(self):
        with Session(files={"SAMPLE.GED": sample_bytes(),
                            "OTHER.GED": sample_bytes().replace(b"Johann", b"Zacharias")}) as s:
            open_view(s, "SAMPLE.GED")
            before = s.text()
            for cancel_in in ("Open a File", "Choose One:"):
                file_dialog(s)
                if cancel_in == "Choose One:":
                    s.type("OTHER.GED")
                    s.keys("Enter")
                    s.wait_for("Choose One:")
                s.keys("Escape")
                s.wait_gone(cancel_in)
                s.settle(quiet=0.3)
                self.assertEqual(s.text(), before, f"after Esc in {cancel_in!r}")
                self.assertIn("Alt-R Jump", s.row(STATUS_ROW))
            jump(s, "I7")  # the commands still work on the open file
            s.wait_for("0 @I7@ INDI")
            open_view(s, "OTHER.GED")  # confirmed: the new file replaces the old one
            s.wait_for("Zacharias /Weber/")
            self.assertNotIn("SAMPLE.GED", s.text())


class SplitDialogComesBack(unittest.TestCase):
    """Every refusal brings the dialog back with its values, the focus on the field at fault."""

    def test_refusals_keep_the_values_and_focus_the_field_at_fault(self):
        with Session(copy=[SAMPLE]) as s:
            list_trees(s)
            # The fields typed, the warning, the key typed afterwards and where it must land.
            cases = (
                ("I99", "Tree.ged", "50", "Seek error in jumpRecord", r"Cross Ref:\s+I99Q"),
                ("N1", "Tree.ged", "50", "N1 is a NOTE record", r"Cross Ref:\s+N1Q"),
                ("I7", "SAMPLE.GED", "50", "The new GEDCOM file must not be the open GEDCOM file",
                 r"SAMPLE\.GEDQ"),
                ("I7", "Tree.ged", "0", 'Bad "Number of Generations" Field: 0', r"Generations:\s+0Q"),
            )
            for xref, file_name, generations, warning, landed in cases:
                split_dialog(s, xref, file_name)
                s.keys("M-n", "BSpace", "BSpace")
                s.type(generations)
                s.keys("Enter")
                dismiss(s, warning)
                screen = s.wait_for("Create GEDCOM file")
                self.assertRegex(screen, r"Cross Ref:\s+" + xref)
                self.assertIn(file_name, screen)
                s.type("Q")
                s.wait_for(re.compile(landed))
                s.keys("Escape")
                s.wait_gone("Create GEDCOM file")
            self.assertFalse(os.path.exists(s.path("Tree.ged")))


class OverwriteQuestion(unittest.TestCase):
    """A file the program did not write in this run is replaced only after Yes."""

    def test_existing_new_file_and_report_are_asked_about_once(self):
        with Session(copy=[SAMPLE], files={"OLD.GED": "keep me\n", "tree.out": "old list\n"}) as s:
            open_file(s)
            s.keys("Enter")
            s.wait_for("Overwrite tree.out?")
            self.assertIn("Yes", s.text())
            s.keys("Enter")  # No has the focus: nothing is replaced
            s.wait_gone("Overwrite tree.out?")
            s.wait_for("Choose One:")
            with open(s.path("tree.out")) as f:
                self.assertEqual(f.read(), "old list\n")
            s.keys("Enter")
            s.wait_for("Overwrite tree.out?")
            s.keys("Left", "Enter")  # Yes
            s.wait_for("TREE NO")
            written = os.stat(s.path("tree.out")).st_mtime_ns
            s.keys("M-t")  # written by this run: replaced without a question
            s.wait_until(lambda: os.stat(s.path("tree.out")).st_mtime_ns != written, what="the list written again")
            s.settle(quiet=0.2)
            self.assertNotIn("Overwrite", s.text())
            split_dialog(s, "I7", "OLD.GED")
            s.keys("Enter")
            dismiss(s, "Overwrite OLD.GED?")
            s.wait_for("Create GEDCOM file")
            with open(s.path("OLD.GED")) as f:
                self.assertEqual(f.read(), "keep me\n")
            s.keys("Enter")
            s.wait_for("Overwrite OLD.GED?")
            s.keys("Left", "Enter")
            dismiss(s, "Family Tree Split Completed")
            with open(s.path("OLD.GED"), "rb") as f:
                self.assertIn(b"0 @I7@ INDI", f.read())
            split_dialog(s, "I1", "OLD.GED")
            s.keys("Enter")
            s.wait_for("Family Tree Split Completed")
            self.assertNotIn("Overwrite", s.text())


class RefusedReportOpensNoWindow(unittest.TestCase):
    """A refused report name shows no window on the GEDCOM file, and the dialog comes back."""

    def test_report_named_as_the_open_file(self):
        with Session(copy=[SAMPLE]) as s:
            open_file(s)
            set_report_name(s, "SAMPLE.GED")
            s.keys("Enter")
            dismiss(s, "The report file must not be the open GEDCOM file")
            s.wait_for("Choose One:")
            s.keys("Escape")
            s.wait_gone("Choose One:")
            s.settle()
            self.assertNotIn("0 HEAD", s.text())
            with open(s.path("SAMPLE.GED"), "rb") as f:
                self.assertEqual(f.read(), sample_bytes())


class FrontWindowStaysInFront(unittest.TestCase):
    """After boxes, warnings and Alt-F3 the active window is the one in front."""

    def two_record_windows(self, s):
        open_view(s, "SAMPLE.GED")
        row, col = find_row(s, "1 SUBM @U1@")
        s.click(col + 3, row + 1)
        s.wait_for(re.compile(r"SAMPLE\.GED\s+2"))
        s.settle(quiet=0.2)
        return match_row(s, r"│0 @U1@ SUBM")

    def test_warnings_of_the_split_dialog_keep_the_window_behind(self):
        with Session(copy=[SAMPLE]) as s:
            row, col = self.two_record_windows(s)
            for _ in range(2):
                split_dialog(s)
                s.keys("Enter")
                dismiss(s, "Bad Cross Reference Field")
                s.wait_for("Create GEDCOM file")
                s.keys("Escape")
                s.wait_gone("Create GEDCOM file")
                s.settle(quiet=0.2)
                self.assertTrue(s.row(row)[col:].startswith("│0 @U1@ SUBM"), s.text())
            s.keys("Down")  # the window in front has the keys
            s.wait_for("│1 NAME Stirpex Project", row=row)

    def test_alt_f3_gives_the_keys_to_the_window_that_comes_forward(self):
        with Session(copy=[SAMPLE]) as s:
            self.two_record_windows(s)
            s.keys("M-F3")
            s.wait_until(lambda: not re.search(r"SAMPLE\.GED\s+2", s.text()), what="window 2 closed")
            first = s.row(FIRST_LINE_ROW)
            self.assertIn("0 HEAD", first)
            self.assertIn("Alt-R Jump", s.row(STATUS_ROW))
            s.keys("Down")
            s.wait_for("1 SOUR", row=FIRST_LINE_ROW)
            s.keys("M-F3")
            s.wait_until(lambda: not re.search(r"SAMPLE\.GED\s+1", s.text()), what="window 1 closed")
            # With the last record window the Record View goes too: nothing is left to describe.
            s.wait_for("Alt-T Trees", row=STATUS_ROW)
            s.settle(quiet=0.2)
            self.assertNotIn("Record View", s.text())
            self.assertNotIn("Alt-R Jump", s.row(STATUS_ROW))


class JumpWindowBesideTheRecordView(unittest.TestCase):
    """Alt-R cascades from its record window and leaves the Record View uncovered."""

    def test_alt_r_window_cascades_from_the_record_window(self):
        with Session(copy=[SAMPLE]) as s:
            open_view(s, "SAMPLE.GED")
            jump(s, "I7")
            s.wait_for(re.compile(r"SAMPLE\.GED\s+2"))
            title_row, title_col = match_row(s, r"SAMPLE\.GED\s+2")
            self.assertEqual(title_row, FIRST_WINDOW_TITLE_ROW + 3)
            line_row, line_col = match_row(s, r"0 @I7@ INDI")
            self.assertLess(line_col, 39, s.text())
            self.assertIn("Name:    Pierre /Dubois/", record_view_text(s))


class ActionChoiceByHotKeyAndMouse(unittest.TestCase):
    """The options follow the action however it is chosen."""

    def test_alt_v_and_clicks_hide_and_show_the_options(self):
        with Session(copy=[SAMPLE]) as s:
            open_file(s)
            for how in ("key", "click"):
                if how == "key":
                    s.keys("M-v")
                else:
                    r, c = find_row(s, "View GEDCOM file")
                    s.click(c + 1, r + 1)
                s.wait_gone("OPTIONS:")
                self.assertNotIn("Auto Split All Trees", s.text())
                if how == "key":
                    s.keys("M-t")
                else:
                    r, c = find_row(s, "Create List Of Trees")
                    s.click(c + 1, r + 1)
                s.wait_for("OPTIONS:")
                self.assertIn("The List of Family Trees:", s.text())


class RecordViewShowsItsRecord(unittest.TestCase):
    """A record without a grammar entry clears the view; its fields cannot be edited."""

    GED = "\r\n".join(["0 HEAD", "1 CHAR UTF-8", "0 @I1@ INDI", "1 NAME Anna /Roth/", "0 @E1@ EVEN",
                       "1 TYPE Census"] +
                      [line for i in range(2, 14) for line in (f"0 @I{i}@ INDI", f"1 NAME Filler{i} /Roth/")] +
                      ["0 TRLR", ""])

    def test_an_event_record_clears_the_view_and_the_name_cannot_be_typed_over(self):
        with Session(files={"EV.GED": self.GED}) as s:
            open_view(s, "EV.GED")
            s.wait_for("Name:    Anna /Roth/")
            for _ in range(6):  # the Record View has the focus: typing there changes nothing
                if "F6 Switch Windows" in s.row(STATUS_ROW):
                    break
                s.keys("F6")
                s.settle(quiet=0.15)
            s.type("zz")
            s.keys("BSpace")
            s.settle(quiet=0.2)
            self.assertIn("Name:    Anna /Roth/", record_view_text(s))
            self.assertNotIn("zz", record_view_text(s))
            s.keys("F6")
            s.settle(quiet=0.2)
            jump(s, "E1")
            s.wait_for(re.compile(r"│0 @E1@ EVEN\s+▲"))
            s.settle(quiet=0.2)
            self.assertNotIn("Anna", record_view_text(s))


class HelpForEveryPlace(unittest.TestCase):
    """Menu titles, the file dialog, buttons, history lists, message boxes, the Help menu."""

    def test_f1_on_menu_titles_and_in_the_file_dialog(self):
        with Session(copy=[SAMPLE]) as s:
            s.wait_for("About")
            for keys, topic in ((("F10",), "The File menu opens"), (("F10", "Right"), "The Window menu arranges"),
                                (("F10", "Right", "Right"), "The Help menu")):
                for k in keys:
                    s.keys(k)
                    s.settle(quiet=0.15)
                s.keys("F1")
                s.wait_for(topic)
                s.keys("Escape")
                s.wait_gone(topic)
            file_dialog(s)
            s.keys("F1")
            s.wait_for("Open shows the file dialog")
            s.keys("Escape")
            s.wait_gone("Open shows the file dialog")
            s.wait_for("Open a File")

    def test_f1_on_a_button_in_a_history_list_and_in_a_message_box(self):
        with Session(copy=[SAMPLE]) as s:
            list_trees(s)
            split_dialog(s, "I7")
            s.keys("Enter")
            dismiss(s, "Family Tree Split Completed")
            # Where F1 is pressed in the dialog, and the topic that opens: the cross-reference's
            # history list (still open afterwards), and the Cancel button (the dialog's own topic).
            for where, topic, still in ((("Down",), "Type the cross-reference of the person", "│ I7 "),
                                        (("BTab",), "This dialog writes one", None)):
                split_dialog(s)
                for k in where:
                    s.keys(k)
                    s.settle(quiet=0.15)
                s.keys("F1")
                s.wait_for(topic)
                s.keys("Escape")
                s.wait_gone(topic)
                if still:
                    s.wait_for(still)
                    s.keys("Escape")
                    s.wait_gone(still)
                s.keys("Escape")
                s.wait_gone("Create GEDCOM file")
            split_dialog(s)
            s.keys("BSpace", "BSpace")  # the marked row's I1
            s.keys("Enter")
            s.wait_for("Bad Cross Reference Field")
            s.keys("F1")  # the topic of the dialog whose value it refuses
            s.wait_for("This dialog writes one")
            s.keys("Escape")
            s.wait_gone("This dialog writes one")
            dismiss(s, "Bad Cross Reference Field")
            s.wait_for("Create GEDCOM file")

    def test_help_menu_contents_and_about(self):
        with Session() as s:
            s.wait_for("About")
            s.keys("M-F3")  # the About box closed
            s.wait_gone("GEDCOM File Viewer & Pruner")
            s.keys("M-h")
            s.wait_for("Contents")
            s.keys("Enter")
            screen = s.wait_for("Help Contents")
            for title in ("File menu", "Open a file", "Using help", "Jump to a record"):
                self.assertIn(title, screen)
            s.keys("Down", "Down", "Enter")
            s.wait_for("Open shows the file dialog")
            s.keys("Escape")
            s.wait_for("Help Contents")
            s.keys("Escape")
            s.wait_gone("Help Contents")
            s.keys("M-h")
            s.wait_for("About")
            s.keys("Down", "Enter")
            s.wait_for("GEDCOM File Viewer & Pruner")


class StatusLineAndHotKeys(unittest.TestCase):
    """No file commands on the status line inside modal dialogs; unique hot keys."""

    def test_alt_r_only_where_a_record_window_answers_it(self):
        with Session(copy=[SAMPLE]) as s:
            list_trees(s)
            status = s.wait_for("Alt-T Trees", row=STATUS_ROW)
            self.assertNotIn("Alt-R", status)
            open_view(s, "SAMPLE.GED")
            s.wait_for("Alt-R Jump", row=STATUS_ROW)

    def test_modal_dialogs_offer_only_what_works_and_alt_c_cancels(self):
        with Session(copy=[SAMPLE]) as s:
            open_view(s, "SAMPLE.GED")
            self.assertIn("Alt-G", s.row(STATUS_ROW))
            for keys, title, status in ((("M-g",), "Create GEDCOM file", "F1 Help  Esc Cancel"),
                                        (("M-r",), "Enter An XRef Value", "You may also click on an Xref"),
                                        (("F3",), "Open a File", "F1 Help  Esc Cancel")):
                s.keys(*keys)
                s.wait_for(title)
                row = s.wait_for(status, row=STATUS_ROW)
                for command in ("Alt-G", "Alt-T", "Alt-R", "Alt-X"):
                    self.assertNotIn(command, row)
                s.keys("Escape")
                s.wait_gone(title)
            split_dialog(s, "I7")
            s.keys("M-m")  # Comments
            s.type("Z")
            s.wait_for("Not included yetZ")
            s.keys("M-c")  # Cancel
            s.wait_gone("Create GEDCOM file")
            s.settle()
            self.assertFalse(os.path.exists(s.path("Tree.ged")))


class CompletionBoxes(unittest.TestCase):
    """Success boxes name the file, are titled
    "Information", and the list of new files stays in front after the box."""

    def test_split_and_split_all_completion(self):
        with Session(copy=[SAMPLE]) as s:
            list_trees(s)
            split_dialog(s, "I7", "seven.ged")
            s.keys("Enter")
            screen = s.wait_for("Family Tree Split Completed")
            self.assertIn("seven.ged", screen)
            self.assertIn("Information", screen)
            self.assertNotIn("Warning", screen)
            dismiss(s, "Family Tree Split Completed")
            open_file(s)
            s.keys("Tab", "Space", "Enter")  # Auto Split All Trees
            s.wait_for("Computer Generated")
            s.keys("Enter")
            screen = s.wait_for("All trees split into separated GEDCOM files")
            self.assertIn("Information", screen)
            dismiss(s, "All trees split into")
            s.settle(quiet=0.3)
            self.assertIn("splitall.out", s.row(16))
            s.keys("M-F3")  # the window in front is the one closed
            s.wait_until(lambda: "splitall.out" not in s.text(), what="splitall.out closed")
            self.assertIn("tree.out", s.row(1))


class ControlsInsideTheirFrames(unittest.TestCase):
    """The jump dialog's buttons and the last history list of a dialog stay inside its frame."""

    def test_jump_buttons_and_comments_history(self):
        with Session(copy=[SAMPLE]) as s:
            open_view(s, "SAMPLE.GED")
            s.keys("M-r")
            s.wait_for("Enter An XRef Value")
            bottom, col = match_row(s, r"└─{40,}┘")
            self.assertNotIn("▀", s.row(bottom))
            s.keys("Escape")
            s.wait_gone("Enter An XRef Value")
            for n in range(3):
                split_dialog(s, "I7", f"t{n}.ged")
                s.keys("M-m", *["BSpace"] * 20)
                s.type(f"comment {n}")
                s.keys("Enter")
                dismiss(s, "Family Tree Split Completed")
            split_dialog(s)
            s.keys("M-m", "Down")
            s.wait_for("comment 0")
            comment_row, _ = match_row(s, r"Not included yet")
            list_rows = [i for i, r in enumerate(s.screen()) if "comment" in r]
            self.assertTrue(all(i < comment_row for i in list_rows), s.text())
            frame_row, _ = match_row(s, r"└─{40,}┘")
            self.assertGreater(frame_row, comment_row)


if __name__ == "__main__":
    main()
