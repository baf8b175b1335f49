"""The whole screen at any size and the small things users notice: dialogs in the middle, the
room of a large terminal used, the status line on a narrow one, the Window menu and its list
of windows, commands that reuse their window, the dialogs' hot keys and fields, and the
question before a report is replaced."""

import os
import re
import unittest

from tmuxlib import SAMPLE, Session, dismiss, list_trees, main, open_file, open_view, tmux

XREF_FIELD = re.compile(r"Individual's Cross Ref:\s+(\S*)")


def frame_of(s, title):
    """(left, right) columns of the frame of the window whose title bar shows title: the
    corners on the row below it."""
    rows = s.screen()
    at = next(n for n, r in enumerate(rows) if title in r)
    frame = rows[at + 1]
    left = frame.rfind("┌", 0, rows[at].index(title) + 1)
    return left, frame.index("┐", left)


def find(s, text):
    """F7, the text, Enter."""
    s.keys("F7")
    s.wait_for("Name contains:")
    s.type(text)
    s.keys("Enter")


def report_heading(end):
    """The heading line of a list of trees with the given line end."""
    return f"{'TREE NO':>8} {'XREF':>20} {'NAME':>35}{end}"


class CentredDialogTest(unittest.TestCase):
    def test_dialogs_stand_in_the_middle_of_small_and_large_screens(self):
        for width, height in ((80, 25), (132, 43)):
            with self.subTest(size=f"{width}x{height}"), Session(copy=[SAMPLE], width=width, height=height) as s:
                open_file(s)
                s.wait_for("Cancel")
                for title, keys in (("Action For GEDCOM File", ("Enter",)), ("Find Person", ())):
                    if title == "Find Person":
                        s.wait_for("TREE NO")
                        s.keys("F7")
                        s.wait_for("Name contains:")
                    left, right = frame_of(s, title)
                    self.assertLessEqual(abs(left - (width - 1 - right)), 1, f"{title}:\n{s.text()}")
                    s.keys(*keys)


class LargeScreenTest(unittest.TestCase):
    def test_the_list_of_people_uses_the_width_of_a_large_terminal(self):
        with Session(copy=[SAMPLE], width=132, height=43) as s:
            list_trees(s)
            find(s, "Weber")
            s.wait_for("Find Person: Weber")
            left, right = frame_of(s, "Find Person: Weber")
            self.assertGreater(right - left, 120, s.text())

    def test_the_record_view_shows_long_values_across_its_width(self):
        # A name longer than the classic view's 31-column field: cut on 80 columns, whole on 132.
        name = "Maximilian Friedrich /von Hohenzollern-Sigmaringen/"
        ged = f"0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME {name}\n1 SEX M\n0 TRLR\n"
        for width, height, whole in ((80, 25, False), (132, 43, True)):
            with self.subTest(size=f"{width}x{height}"), \
                    Session(files={"LONG.GED": ged}, width=width, height=height) as s:
                open_view(s, "LONG.GED")
                s.wait_for(re.compile(r"Name: +\S"))
                s.wait_for(re.compile(r"Sex: +M"))
                row = next(r for r in s.screen() if "Name:" in r)
                shows_all = "Maximilian Friedrich /von Hohenzollern-Sigmaringen/" in row
                self.assertEqual(shows_all, whole, s.text())


class NarrowScreenTest(unittest.TestCase):
    def test_the_status_line_keeps_f1_help_at_60_columns(self):
        with Session(copy=[SAMPLE]) as s:
            list_trees(s)
            s.wait_for("Alt-T Trees", row=24)
            tmux("resize-window", "-t", s.name, "-x", "60", "-y", "18")
            s.wait_for("Alt-X Exit", row=17)
            status = s.wait_for("F1 Help", row=17)
            self.assertIn("Alt-G Split GEDCOM", status)
            self.assertLessEqual(len(status.rstrip()), 60)
            s.click(s.row(17).index("F1 Help") + 2, 18)  # the item shown answers the mouse
            s.wait_for("Record and report windows")


    def test_windows_moved_for_a_small_terminal_go_back_to_their_places(self):
        with Session(copy=[SAMPLE]) as s:
            open_view(s, "SAMPLE.GED")
            self.assertEqual(s.row(2)[39], "┌", s.text())  # the Record View, right of the record window
            tmux("resize-window", "-t", s.name, "-x", "60", "-y", "18")
            s.wait_for("F1 Help", row=17)
            s.wait_for(re.compile(r"^┌"), row=2)  # moved to the left edge to stay inside
            tmux("resize-window", "-t", s.name, "-x", "80", "-y", "25")
            s.wait_for("F1 Help", row=24)
            s.wait_until(lambda: s.row(2)[39:40] == "┌", what="the Record View back at column 39")
            s.wait_for("SAMPLE.GED     1", row=3)  # the record window where it stood


class WindowMenuTest(unittest.TestCase):
    def test_window_menu_offers_previous_close_and_a_list_of_the_windows(self):
        with Session(copy=[SAMPLE]) as s:
            list_trees(s)
            find(s, "Weber")
            s.wait_for("Find Person: Weber")
            s.keys("M-0")
            s.wait_for(re.compile(r"│ 1  Find Person: Weber \(4 found\) +│"))
            listed = s.text()
            self.assertRegex(listed, r"│    About +│")
            self.assertRegex(listed, r"│    tree\.out — SAMPLE\.GED +│")
            rows = [m.group(1) for m in re.finditer(r"│ [ 1-9]  (\S+)", listed)]
            self.assertEqual(rows[0], "Find", listed)  # the front window first
            s.keys(*["Down"] * rows.index("tree.out"), "Enter")  # the list of trees
            s.wait_gone("Windows")
            s.wait_for("│ TREE NO", row=3)
            s.wait_for("Alt-T Trees", row=24)
            # Previous: the window made before the list of trees (the About box); Close closes it.
            s.keys("M-w")
            s.wait_for("Previous  Shift-F6")
            self.assertIn("Window List  Alt-0", s.text())
            s.keys("Down", "Enter")
            s.wait_for("About", row=1)
            s.keys("M-w")
            s.wait_for("Close  Alt-F3")
            s.keys("Down", "Down", "Enter")
            s.wait_gone("GEDCOM File Viewer & Pruner")
            s.keys("M-0")
            s.wait_for(re.compile(r"│    tree\.out — SAMPLE\.GED +│"))
            self.assertNotIn("About", s.text())
            s.keys("Escape")
            s.wait_gone("Windows")
            s.keys("M-x")
            self.assertEqual(s.wait_exit(), 0)


    def test_shift_f6_goes_back_the_way_f6_goes(self):
        with Session(copy=[SAMPLE]) as s:
            list_trees(s)
            find(s, "Weber")
            s.wait_for(re.compile(r"Find Person: Weber \(4 found\) +1"), row=2)
            # The list of trees in front offers Alt-T; the About box covers its title.
            for key, front, row in (("S-F6", "Alt-T Trees", 24), ("S-F6", "About", 1),
                                    ("F6", "tree.out — SAMPLE.GED", 1), ("F6", "Find Person: Weber", 2)):
                s.keys(key)
                s.wait_for(front, row=row)


class ReusedWindowTest(unittest.TestCase):
    def test_alt_t_and_f7_again_reuse_their_windows(self):
        with Session(copy=[SAMPLE]) as s:
            list_trees(s)
            s.wait_for("│ TREE NO", row=3)
            written = os.stat(s.path("tree.out")).st_mtime_ns
            s.keys("M-t")
            s.wait_until(lambda: os.stat(s.path("tree.out")).st_mtime_ns != written, what="the list made again")
            s.settle(quiet=0.3)
            self.assertEqual(s.row(1).split(), ["-", "tree.out", "—", "SAMPLE.GED", "▲"])  # no second window
            find(s, "Weber")
            s.wait_for("Find Person: Weber (4 found)")
            find(s, "Dubois")
            s.wait_for("Find Person: Dubois (2 found)")
            screen = s.wait_for(re.compile(r"I9\s+Marcel Dubois"))
            self.assertNotIn("Find Person: Weber", screen)
            self.assertNotIn("Johann Weber", screen)
            s.keys("M-0")  # one list of people among the windows
            s.wait_for("Windows")
            self.assertEqual(len(re.findall(r"│ [ 1-9]  Find Person:", s.text())), 1, s.text())
            s.keys("Escape")
            s.wait_gone("Windows")
            s.keys("Down", "Enter")  # the new rows answer the keys
            s.wait_for("0 @I7@ INDI")


class DialogFieldTest(unittest.TestCase):
    def test_alt_g_in_the_list_of_trees_starts_from_the_marked_row(self):
        with Session(copy=[SAMPLE]) as s:
            list_trees(s)
            s.keys("Down", "Down")
            s.settle(quiet=0.2)
            s.keys("M-g")
            self.assertEqual(XREF_FIELD.search(s.wait_for(XREF_FIELD)).group(1), "I3")

    def test_report_name_has_a_hot_key(self):
        with Session(copy=[SAMPLE]) as s:
            open_file(s)
            s.keys("M-n")
            s.type("2")
            s.wait_for("tree.out2")
            s.keys("Enter")
            s.wait_for("tree.out2 — SAMPLE.GED")

    def test_split_all_fields_that_it_ignores_cannot_be_typed_into(self):
        with Session(copy=[SAMPLE]) as s:
            open_file(s)
            s.keys("M-a")
            s.wait_for(re.compile(r"\[\S\] Auto Split All Trees"))
            s.keys("Enter")
            s.wait_for("Computer Generated")
            s.type("Q")  # the focus is on the first choice, not in a field
            s.keys("M-r", "X", "M-f", "Y")  # the fields' hot keys do not reach them either
            s.settle(quiet=0.3)
            screen = s.text()
            self.assertRegex(screen, r"Cross Ref:\s+All\s")
            self.assertRegex(screen, r"Computer Generated\s")
            self.assertNotRegex(screen, r"AllQ|AllX|GeneratedY")
            s.keys("Enter")
            s.wait_for("All trees split into separated GEDCOM files")


class ReportReplacedTest(unittest.TestCase):
    def test_an_earlier_list_of_trees_is_replaced_without_asking_any_other_file_asks(self):
        earlier = report_heading("\r\n") + f"{'1':>8} {'I9':>20} {'Old /Name/':>35}\n"
        cases = (("an earlier list with CR LF", earlier, False),
                 ("an earlier list with LF", report_heading("\n"), False),
                 ("a file with the heading's words", "TREE NO XREF NAME\n", True),
                 ("some other text", "my notes\n", True))
        for what, content, asks in cases:
            with self.subTest(what), Session(copy=[SAMPLE], files={"tree.out": content}) as s:
                open_file(s)
                s.keys("Enter")
                if asks:
                    dismiss(s, "Overwrite tree.out?")  # No
                    s.wait_for("Choose One:")
                    with open(s.path("tree.out")) as f:
                        self.assertEqual(f.read(), content)
                else:
                    s.wait_for("Johann /Weber/")
                    self.assertNotIn("Overwrite", s.text())


# Home and End as terminals send them: xterm, the Linux console and tmux, rxvt.
HOME_END_FORMS = (("\x1b[H", "\x1b[F"), ("\x1b[1~", "\x1b[4~"), ("\x1b[7~", "\x1b[8~"))


class HomeEndTest(unittest.TestCase):
    """Under TERM=xterm-256color inside tmux (as every session runs), with a key typed right
    after each in the same write."""

    def test_every_form_of_home_and_end_and_the_key_after_it(self):
        with Session(copy=[SAMPLE]) as s:
            open_view(s, "SAMPLE.GED")
            s.wait_for("│0 HEAD", row=5)
            for home, end in HOME_END_FORMS:
                with self.subTest(home=repr(home)):
                    s.type(end)  # the last line of the record window, on its last row
                    s.wait_for("│0 TRLR", row=16)
                    s.type(home + "\x1b[B")  # Home, then Down: the second line at the top
                    s.wait_for("│1 SOUR STIRPEX", row=5)
                    s.type("\x1b[A")
                    s.wait_for("│0 HEAD", row=5)
            s.keys("M-g")  # in an input line: the key after Home lands at its start
            s.wait_for("Create GEDCOM file")
            s.keys("M-f")
            for n, (home, end) in enumerate(HOME_END_FORMS):
                with self.subTest(home=repr(home)):
                    s.type(home + str(n))
                    s.type(end + str(n))
                    s.wait_for(re.compile(r"│ +" + "".join(str(k) for k in range(n, -1, -1)) + r"Tree\.ged" +
                                          "".join(str(k) for k in range(n + 1)) + r" +▼"))


NO_SURNAME = ("0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME John //\n1 SEX M\n1 FAMS @F1@\n"
              "0 @I2@ INDI\n1 NAME Mary /Roe/\n1 FAMS @F1@\n0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n0 TRLR\n")


class NoSurnameTest(unittest.TestCase):
    def test_a_name_without_surname_shows_the_given_name_alone_and_the_report_keeps_it(self):
        with Session(files={"N.GED": NO_SURNAME}) as s:
            list_trees(s, "N.GED")
            s.wait_for(re.compile(r"I1 +John //"))  # the report: the NAME value as it stands
            find(s, "o")
            s.wait_for(re.compile(r"Find Person: o \(2 found\)"))
            s.wait_for(re.compile(r"│ │I1 +John *$", re.M))  # the given name alone on its row
            s.keys("Enter")  # the record window and the Record View of John
            s.wait_for("0 @I1@ INDI")
            s.wait_for(re.compile(r"│Name: +John +│"))


class HelpTextTest(unittest.TestCase):
    def test_the_living_people_topic_ends_its_sentences(self):
        with Session(copy=[SAMPLE]) as s:
            list_trees(s)
            s.keys("M-g")
            s.wait_for("(•) Keep")
            s.keys("M-e", "F1")
            screen = s.wait_for("you want to share")
            self.assertRegex(screen, r"members goes\s*│?\s*\n.*│ +too +")


if __name__ == "__main__":
    main()
