"""Record viewing driven for real: record windows, the Record View beside them,
clicks on cross-references, Alt-R jumps, and display of accented names."""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxlib import Session, dismiss, fixture, jump, main, open_view, tmux  # noqa: E402

FAMILY = fixture("view", "family.ged")
ANSEL = fixture("view", "ansel.ged")
NINE = fixture("view", "ninechars.ged")
SHORT = fixture("view", "short.ged")

# Screen rows and columns (0-based) of the classic layout: row 0 is the menu bar,
# desktop row r is screen row r + 1; a window's title bar stands on its top row.
RECORD_VIEW_COL = 39
FIRST_WINDOW_COL = 5
FIRST_WINDOW_TITLE_ROW = 3
FIRST_LINE_ROW = 5        # first line of the first record window
RECORD_VIEW_TEXT_ROW = 3  # first row inside the Record View


def record_view(s):
    """The Record View's rows as text, inside its frame."""
    return [row[RECORD_VIEW_COL + 1:RECORD_VIEW_COL + 40].rstrip() for row in s.screen()[RECORD_VIEW_TEXT_ROW:23]]


def record_view_text(s):
    return "\n".join(record_view(s))


def title(name, number):
    """The title bar text of record window number on the named file."""
    return re.compile(re.escape(name) + r"\s+" + str(number) + r"\b")


def find_row(s, text, start_col=0):
    for i, row in enumerate(s.screen()):
        if text in row[start_col:]:
            return i, row.index(text, start_col)
    raise AssertionError(f"{text!r} not on screen:\n{s.text()}")


def seven_children():
    """A couple with seven children, the father first."""
    lines = ["0 HEAD", "1 CHAR UTF-8", "0 @I1@ INDI", "1 NAME Adam /Vater/", "1 SEX M", "1 FAMS @F1@",
             "0 @I2@ INDI", "1 NAME Eva /Mutter/", "1 SEX F", "1 FAMS @F1@"]
    for n in range(1, 8):
        lines += [f"0 @C{n}@ INDI", f"1 NAME Kind{n} /Vater/", "1 FAMC @F1@"]
    lines += ["0 @F1@ FAM", "1 HUSB @I1@", "1 WIFE @I2@"] + [f"1 CHIL @C{n}@" for n in range(1, 8)] + ["0 TRLR"]
    return "\n".join(lines) + "\n"


class RecordViewRows(unittest.TestCase):
    def test_a_short_terminal_shows_fewer_children_and_says_how_many_more(self):
        with Session(files={"SEVEN.GED": seven_children()}, width=80, height=20) as s:
            open_view(s, "SEVEN.GED")
            s.wait_for("Adam /Vater/")
            s.settle(quiet=0.3)
            # Two children and the rest counted, each on a row of its own inside the frame.
            text = s.text()
            self.assertIn("Kind1 /Vater/", text)
            self.assertIn("Kind2 /Vater/", text)
            self.assertIn("... and 5 more", text)
            for n in range(3, 8):
                self.assertNotIn(f"Kind{n} /Vater/", text)
            # Taller: all seven.
            tmux("resize-window", "-t", s.name, "-x", "80", "-y", "25")
            s.wait_for("Kind7 /Vater/")
            self.assertNotIn("more", s.text())
            for n in range(1, 8):
                self.assertEqual(record_view_text(s).count(f"Kind{n} /Vater/"), 1, s.text())
            # And shorter again.
            tmux("resize-window", "-t", s.name, "-x", "80", "-y", "20")
            s.wait_for("... and 5 more")
            self.assertNotIn("Kind7 /Vater/", s.text())


class RecordWindows(unittest.TestCase):
    def test_first_window_and_record_view_stand_where_the_layout_puts_them(self):
        with Session(copy=[FAMILY]) as s:
            open_view(s, "family.ged")
            s.wait_for("John /Smith/")
            scr = s.screen()
            self.assertIn("Record View", scr[1][RECORD_VIEW_COL:])
            self.assertEqual(scr[2][RECORD_VIEW_COL], "┌")
            self.assertIn("family.ged", scr[FIRST_WINDOW_TITLE_ROW][FIRST_WINDOW_COL:FIRST_WINDOW_COL + 26])
            self.assertEqual(scr[FIRST_LINE_ROW][FIRST_WINDOW_COL + 1:FIRST_WINDOW_COL + 7], "0 HEAD")
            # The highest record line in the window is I1's: its layout fills the Record View.
            rv = record_view(s)
            self.assertEqual(rv[0], "Name:    John /Smith/")
            self.assertEqual(rv[2], "Birth:   1 JAN 1900, Boston,")  # date and place on one row, cut
            self.assertIn("Zoë /Brown/", record_view_text(s))  # UTF-8 from the file
            s.keys("M-x")
            self.assertEqual(s.wait_exit(), 0)

    def test_scrolling_refills_only_when_another_record_reaches_the_top(self):
        with Session(copy=[FAMILY]) as s:
            open_view(s, "family.ged")
            s.wait_for("John /Smith/")
            row, col = find_row(s, "1 SOUR TEST")
            s.click(col + 1, row + 1)
            s.keys("Down")
            s.settle(quiet=0.3)
            self.assertEqual(record_view(s)[0], "Name:    John /Smith/")  # I1 still the highest record line
            for _ in range(11):  # line 12 holds "0 @I2@ INDI"
                s.keys("Down")
            s.wait_for("Name:    Mary /Jones/")  # John's view lists her as a spouse already
            self.assertNotIn("ZZ", record_view_text(s))
            self.assertEqual(record_view(s)[0], "Name:    Mary /Jones/")

    def test_records_agreeing_in_nine_characters_each_show_their_own(self):
        # Ancestry's long xrefs agree in many more than nine characters: each record shows.
        with Session(copy=[NINE]) as s:
            open_view(s, "ninechars.ged")
            s.wait_for("First /Nine/")
            for _ in range(4):  # I123456789 becomes the highest record line
                s.keys("Down")
            s.wait_for(re.compile(r"0 @I123456789@ INDI"))
            s.settle(quiet=0.3)
            row, col = find_row(s, "0 @I")
            self.assertIn("@I123456789@", s.screen()[row])
            s.wait_until(lambda: "Second" in record_view_text(s), what="the second record shown")
            self.assertNotIn("First /Nine/", record_view_text(s))

    def test_click_on_a_pointer_line_opens_its_record(self):
        with Session(copy=[FAMILY]) as s:
            open_view(s, "family.ged")
            row, col = find_row(s, "1 FAMS @F1@")
            s.click(col + 3, row + 1)
            s.wait_for("0 @F1@ FAM")
            self.assertRegex(s.text(), title("family.ged", 2))
            s.wait_for("Husband: John /Smith/")
            self.assertIn("Wife:    Mary /Jones/", record_view_text(s))
            # A record's own first line opens the record again.
            row, col = find_row(s, "0 @F2@ FAM")
            s.click(col + 1, row + 1)
            s.wait_for(title("family.ged", 3))

    def test_click_below_the_last_line_acts_on_the_last_line(self):
        with Session(copy=[SHORT]) as s:
            open_view(s, "short.ged")
            row, col = find_row(s, "1 _SEE @I1@")
            s.click(col + 1, row + 4)
            s.wait_for(title("short.ged", 2))
            self.assertIn("0 @I1@ INDI", s.text())


class JumpAndClose(unittest.TestCase):
    def wait_no_title(self, s, name, number):
        s.wait_until(lambda: not title(name, number).search(s.text()), what=f"{name} {number} closed")

    def test_jump_with_and_without_at_signs_opens_the_same_record(self):
        with Session(copy=[FAMILY]) as s:
            open_view(s, "family.ged")
            jump(s, "I4")
            s.wait_for(title("family.ged", 2))
            s.wait_for("0 @I4@ INDI")
            s.wait_for("Name:    Zoë /Brown/")
            jump(s, "@I4@")
            s.wait_for(title("family.ged", 3))
            rows = [i for i, r in enumerate(s.screen()) if title("family.ged", 3).search(r)]
            self.assertIn("0 @I4@ INDI", s.screen()[rows[0] + 2])

    def test_unknown_xref_and_cancel_open_no_window(self):
        with Session(copy=[FAMILY]) as s:
            open_view(s, "family.ged")
            shown = record_view_text(s)
            jump(s, "X99")
            dismiss(s, "Record Not Found")
            # The dialog comes back with the text, to be mended or left with Esc.
            s.wait_for(re.compile(r"Enter An XRef Value(.|\n)*X99"))
            s.keys("Escape")
            s.wait_gone("Enter An XRef Value")
            self.assertNotRegex(s.text(), title("family.ged", 2))
            s.settle(quiet=0.2)
            self.assertTrue(shown.strip())
            self.assertEqual(record_view_text(s), shown)  # the window shown still matches the Record View
            s.keys("M-r")
            s.wait_for("Enter An XRef Value")
            s.type("I2")
            s.keys("Escape")
            s.wait_gone("Enter An XRef Value")
            s.settle(quiet=0.3)
            self.assertNotRegex(s.text(), title("family.ged", 2))

    def test_closing_a_record_window_shows_the_record_of_the_one_left(self):
        with Session(copy=[FAMILY]) as s:
            open_view(s, "family.ged")
            row, col = find_row(s, "0 @I1@ INDI")
            s.click(col + 1, row + 1)  # a second window on the record the first one shows
            s.wait_for(title("family.ged", 2))
            s.wait_for("John /Smith/")
            s.keys("M-F3")
            self.wait_no_title(s, "family.ged", 2)
            s.settle(quiet=0.3)
            self.assertIn("0 HEAD", s.text())  # the first window stays, and the Record View shows its record
            self.assertEqual(record_view(s)[0], "Name:    John /Smith/")

    def test_opening_another_file_closes_every_record_window(self):
        with Session(copy=[FAMILY, ANSEL]) as s:
            open_view(s, "family.ged")
            jump(s, "I2")
            s.wait_for(title("family.ged", 2))
            open_view(s, "ansel.ged", expect="ansel.ged")
            s.wait_for("José /Müller/")
            self.assertNotIn("family.ged", s.text())
            self.assertIn("Curaçao", s.text())  # ANSEL marks on their letters, window and Record View
            self.assertIn("Name:    José /Müller/", record_view_text(s))


class WithoutGrammar(unittest.TestCase):
    def test_missing_grammar_gives_its_note_and_windows_still_work(self):
        with Session(copy=[FAMILY], data=("STIRPHLP.HLP",)) as s:
            open_view(s, "family.ged", expect=None)
            s.wait_for("Note: Could not open RECORD.GRM  The program can still")  # the box may wrap
            self.assertIn("Warning", s.text())
            s.keys("Enter")
            s.wait_for("0 HEAD")
            self.assertNotIn("Record View", s.text())
            row, col = find_row(s, "1 FAMS @F2@")
            s.click(col + 1, row + 1)
            s.wait_for("0 @F2@ FAM")


if __name__ == "__main__":
    main()
