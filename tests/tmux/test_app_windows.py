"""Windows on the desktop: their order through a second open flow, titles and numbers, the menu's
key texts and F10 opening the menu."""

import re
import unittest

from tmuxlib import SAMPLE, Session, list_trees, main, open_file, open_view, tmux

from test_view_records import FIRST_WINDOW_TITLE_ROW, find_row

MENU_OPEN = re.compile(r"│ Open +F3 │")


def press_f10(s):
    """F10, then waits until the menu bar shows the change (a selected title) or a moment passes."""
    before = s.styled_row(0)
    s.keys("F10")
    try:
        s.wait_until(lambda: s.styled_row(0) != before, timeout=1, what="menu bar selected")
    except AssertionError:
        pass  # nothing selected: the caller checks that


def focus_record_view(s):
    """F6 until the Record View has the focus (its status line offers F6)."""
    for _ in range(6):
        if "F6 Switch Windows" in s.row(24):
            return
        s.keys("F6")
        s.settle(quiet=0.15)
    s.wait_for("F6 Switch Windows", row=24, timeout=1)


class WindowOrderTest(unittest.TestCase):
    def test_report_window_stays_in_front_of_the_about_box_through_another_open_flow(self):
        with Session(copy=[SAMPLE]) as s:
            list_trees(s)
            s.wait_for("│ TREE NO", row=3)
            for key, shown in (("M-g", "Create GEDCOM file"), ("F1", "Record and report windows")):
                s.keys(key)
                s.wait_for(shown)
                s.keys("Escape")  # a dialog cancelled gives the front back to the list
                s.wait_gone(shown)
                s.settle(quiet=0.2)
                self.assertTrue(s.row(3).startswith("│ TREE NO"), s.text())
            s.keys("F3")
            s.wait_for("Open a File")
            s.keys("Escape")
            s.wait_gone("Open a File")
            s.settle(quiet=0.2)
            self.assertIn("tree.out", s.row(1))
            self.assertTrue(s.row(3).startswith("│ TREE NO"), s.text())
            open_view(s, "SAMPLE.GED")
            # The record window (from column 5) and the Record View (from 39) cover the list's right part.
            self.assertTrue(s.row(3).startswith("│ TRE"), s.text())
            self.assertIn("tree.o", s.row(1))
            self.assertNotIn("About", s.row(1))


class TitleTest(unittest.TestCase):
    def test_long_title_is_cut_and_the_number_stays_clear_also_behind_another_window(self):
        name = "long_family_file.ged"
        with open(SAMPLE, "rb") as f:
            sample = f.read()
        with Session(files={name: sample}) as s:
            open_view(s, name)
            shown = re.compile(r"- (\S+) 1 ")
            m = shown.search(s.row(FIRST_WINDOW_TITLE_ROW))
            self.assertIsNotNone(m, s.text())
            self.assertTrue(name.startswith(m.group(1)) and len(m.group(1)) < len(name), m.group(1))
            row, col = find_row(s, "1 SUBM @U1@")
            s.click(col + 3, row + 1)
            s.wait_for(re.compile(re.escape(m.group(1)) + " 2 "))
            self.assertRegex(s.row(FIRST_WINDOW_TITLE_ROW), shown)


def many_people(count):
    """A GEDCOM text of count unrelated individuals."""
    lines = ["0 HEAD", "1 CHAR UTF-8"]
    for i in range(1, count + 1):
        lines += [f"0 @I{i}@ INDI", f"1 NAME Person{i} /Test/"]
    return "\r\n".join(lines + ["0 TRLR", ""])


class ScrollBarTest(unittest.TestCase):
    def test_record_window_scrolls_by_its_bar_arrow_and_track(self):
        with Session(copy=[SAMPLE]) as s:
            open_view(s, "SAMPLE.GED")
            first = s.row(5)
            self.assertIn("0 HEAD", first)
            row, col = find_row(s, "▼")
            s.click(col + 1, row + 1)
            s.wait_for("│1 SOUR", row=5)
            s.keys("Down")  # the keys still scroll the window after a click on its bar
            s.wait_for("│2 NAME", row=5)
            s.click(col + 1, row)  # the track above the arrow: a page further
            s.wait_until(lambda: "│2 NAME" not in s.row(5) and "│0 HEAD" not in s.text(), what="a page down")
            below = s.row(5)
            s.keys("Up")
            s.wait_until(lambda: s.row(5) != below, what="Up after a click on the track")

    def test_report_bar_shows_a_slider_smaller_than_its_track(self):
        with Session(files={"MANY.GED": many_people(60)}) as s:
            list_trees(s, "MANY.GED")
            s.wait_for("Person1 /Test/")
            col = s.row(3).index("▲")
            track = {s.cell_styles(r)[col][1] for r in range(4, 13)}
            self.assertGreater(len(track), 1, "the slider fills the whole track")


def background(style):
    """The background colour an SGR parameter list ends with."""
    params = style.split(";")
    colour, i = "", 0
    while i < len(params):
        p = params[i]
        if p in ("48",) and i + 2 < len(params) and params[i + 1] == "5":
            colour, i = "48;5;" + params[i + 2], i + 3
            continue
        if p and (40 <= int(p) <= 49 or 100 <= int(p) <= 107):
            colour = p
        i += 1
    return colour


def status_line_clear(s, row):
    """The status line stands on the row, and no window or shadow draws over any part of it."""
    cells = s.cell_styles(row)
    return s.row(row).startswith(" Alt-X Exit") and len({background(style) for _, style in cells}) == 1


def frame_corners(s, corner):
    """(row, column) of every frame corner of that kind on the screen."""
    return [(r, c) for r, text in enumerate(s.screen()) for c, ch in enumerate(text) if ch == corner]


class LayoutTest(unittest.TestCase):
    def test_a_larger_terminal_gives_new_windows_the_room_and_no_shadow_covers_the_status_line(self):
        with Session(copy=[SAMPLE], width=132, height=43) as s:
            list_trees(s)
            s.wait_for("│ TREE NO", row=3)
            # The list of trees: 75 by 14 classic columns and rows scaled to 132 by 41.
            self.assertEqual(s.row(2).index("┐"), 122)
            self.assertTrue(s.row(24).startswith("└"), s.text())
            open_view(s, "SAMPLE.GED")
            # The Record View from column 64 to the right edge, down to the desktop's last row.
            self.assertEqual(s.row(2)[64], "┌")
            self.assertEqual(s.row(41)[64], "└")
            self.assertEqual(s.row(41)[131], "┘")
            # The first record window: 26 by 14 classic, from column 8.
            top = next(r for r, text in enumerate(s.screen()) if "SAMPLE.GED" in text[:64])
            self.assertEqual(s.row(top + 1)[8], "┌")
            self.assertGreater(s.row(top + 1).index("┐", 9) - 8, 40)
            self.assertTrue(status_line_clear(s, 42), s.styled_row(42))

    def test_windows_stay_inside_the_desktop_when_the_terminal_is_resized(self):
        with Session(copy=[SAMPLE]) as s:
            list_trees(s)
            open_view(s, "SAMPLE.GED")
            self.assertTrue(status_line_clear(s, 24), s.styled_row(24))
            tmux("resize-window", "-t", s.name, "-x", "80", "-y", "20")
            s.wait_for("Alt-X Exit", row=19)
            s.settle(quiet=0.3)
            # Every window ends on the desktop's last row at the lowest; the Record View was made shorter.
            self.assertEqual(max(r for r, _ in frame_corners(s, "┘")), 18, s.text())
            self.assertEqual(s.row(18)[79], "┘")
            self.assertIn("Record View", s.row(1))
            self.assertTrue(status_line_clear(s, 19), s.styled_row(19))
            tmux("resize-window", "-t", s.name, "-x", "132", "-y", "43")
            s.wait_for("Alt-X Exit", row=42)
            s.settle(quiet=0.3)
            # The Record View has its height back; the windows stay where they stood.
            self.assertEqual(s.row(23)[79], "┘", s.text())
            self.assertEqual(s.row(2)[39], "┌")
            self.assertTrue(status_line_clear(s, 42), s.styled_row(42))

    def test_a_smaller_terminal_and_back_leaves_the_screen_as_it_was(self):
        # Windows that lost their shadow on the last row of a small desktop get their own
        # transparent one back, and every window is whole again: no block-character shadow,
        # no border or row left undrawn, the About box's included.
        def shrink_and_grow(s, width, height):
            tmux("resize-window", "-t", s.name, "-x", "60", "-y", "18")
            s.wait_for("F1 Help", row=17)
            s.settle(quiet=0.3)
            tmux("resize-window", "-t", s.name, "-x", str(width), "-y", str(height))
            s.wait_for("Alt-X Exit", row=height - 1)
            s.settle(quiet=0.3)

        with Session(copy=[SAMPLE]) as s:
            s.wait_for("Press F3 to open a GEDCOM file")
            s.settle(quiet=0.3)
            about = s.screen()
            shrink_and_grow(s, 80, 25)
            self.assertEqual(s.screen(), about)
            list_trees(s)
            open_view(s, "SAMPLE.GED")
            windows = s.screen()
            shrink_and_grow(s, 80, 25)
            self.assertEqual(s.screen(), windows)
            shrink_and_grow(s, 132, 43)
            self.assertEqual([row[:80] for row in s.screen()[:23]], windows[:23])
            self.assertNotRegex(s.text(), "[█▀▄▌▐]", s.text())

    def test_a_zoomed_window_covers_the_desktop_and_leaves_the_status_line(self):
        with Session(copy=[SAMPLE]) as s:
            list_trees(s)
            s.wait_for("│ TREE NO", row=3)
            s.keys("F5")
            s.wait_for("└◄", row=23)
            self.assertEqual(s.row(23)[79], "┘")
            self.assertTrue(status_line_clear(s, 24), s.styled_row(24))
            tmux("resize-window", "-t", s.name, "-x", "100", "-y", "30")
            s.wait_for("Alt-X Exit", row=29)
            s.wait_for("└◄", row=28)
            self.assertTrue(status_line_clear(s, 29), s.styled_row(29))
            s.keys("F5")  # back to the list's own size, its shadow with it
            s.wait_for("└◄", row=14)
            self.assertTrue(status_line_clear(s, 29), s.styled_row(29))

    def test_a_small_terminal_from_the_start_keeps_the_windows_inside(self):
        with Session(copy=[SAMPLE], width=80, height=20) as s:
            s.wait_for("Alt-X Exit", row=19)
            s.wait_for("About")
            self.assertEqual(max(r for r, _ in frame_corners(s, "┘")), 18, s.text())
            open_view(s, "SAMPLE.GED")
            self.assertEqual(s.row(18)[79], "┘", s.text())
            self.assertTrue(status_line_clear(s, 19), s.styled_row(19))


# Texts of each control of the two dialogs that are taller than a desktop of 18 rows.
ACTION_CONTROLS = ["Choose One:", "View GEDCOM file", "Create List Of Trees", "OPTIONS:", "Auto Split All Trees",
                   "Name of File Containing", "The List of Family Trees:", "tree.out", "Ok  ▄"]
SPLIT_CONTROLS = ["Individual's Cross Ref:", "Only Ancestors", "Only Descendants", "All Spouses",
                  "New GEDCOM File Name:", "Tree.ged", "Number of Generations:", "Comments:",
                  "Not included yet", "Living people:", "( ) Private  ( ) Leave out",
                  "Names, dates and places"]


class ShortTerminalDialogTest(unittest.TestCase):
    """A dialog taller than the desktop keeps every control on a row of its own, inside its frame."""

    def assert_controls_apart(self, s, texts, bottom):
        rows = s.screen()
        found = {}
        for text in texts:
            hits = [n for n, row in enumerate(rows) if text in row]
            self.assertTrue(hits, f"{text!r} not shown:\n{s.text()}")
            found[text] = hits[0]
        self.assertEqual(sorted(found.values()), [found[t] for t in texts], s.text())  # in their order
        self.assertLess(max(found.values()), bottom, s.text())  # above the dialog's bottom frame

    def test_action_and_split_dialogs_on_a_20_row_terminal_and_after_a_resize(self):
        with Session(copy=[SAMPLE], width=80, height=20) as s:
            s.wait_for("Alt-X Exit", row=19)
            open_file(s, "SAMPLE.GED")
            s.wait_for("Cancel")
            self.assert_controls_apart(s, ACTION_CONTROLS, 18)
            s.keys("Enter")
            s.wait_for("TREE NO")
            s.keys("M-g")
            s.wait_for("Living people:")
            s.wait_for("Leave out")
            self.assert_controls_apart(s, SPLIT_CONTROLS, 18)
            # Taller again: the rows come back (Only Ancestors below a blank row), and go again.
            tmux("resize-window", "-t", s.name, "-x", "80", "-y", "25")
            s.wait_for("F1 Help", row=24)
            s.wait_for(re.compile(r"Cross Ref:.*\n.*│ +│.*\n.*Only Ancestors"))
            self.assert_controls_apart(s, SPLIT_CONTROLS, 23)
            tmux("resize-window", "-t", s.name, "-x", "80", "-y", "20")
            s.wait_for("F1 Help", row=19)
            s.wait_for(re.compile(r"Cross Ref:.*\n.*Only Ancestors"))
            self.assert_controls_apart(s, SPLIT_CONTROLS, 18)
            s.keys("M-o")  # Leave out, still a control of its own
            s.wait_for("(•) Leave out")
            s.keys("Escape")
            s.wait_gone("Living people:")


class MenuKeyTest(unittest.TestCase):
    def test_menus_show_the_key_texts_and_alt_x_works_inside_them(self):
        with Session() as s:
            s.wait_for("About")
            s.keys("M-w")
            screen = s.wait_for(re.compile(r"Next +F6"))
            self.assertRegex(screen, r"Zoom +F5")
            s.keys("Escape")
            s.wait_until(lambda: not re.search(r"Next +F6", s.text()), what="the Window menu closed")
            s.keys("M-f")
            screen = s.wait_for(MENU_OPEN)
            self.assertIn("Exit  Alt-X", screen)
            self.assertNotIn("Meta", screen)
            s.keys("Down")  # the Exit item selected, drawn again
            s.settle(quiet=0.2)
            self.assertIn("Exit  Alt-X", s.text())
            s.keys("M-x")
            self.assertEqual(s.wait_exit(), 0)

    def test_f10_opens_the_menu_in_every_window_the_record_view_included(self):
        with Session(copy=[SAMPLE]) as s:
            open_view(s, "SAMPLE.GED")
            for window in ("a record window", "the Record View"):
                if window == "the Record View":
                    focus_record_view(s)
                press_f10(s)
                s.keys("Down")
                s.wait_for(MENU_OPEN)
                s.keys("Escape")  # one at a time: two in a row read as Alt-Escape
                s.wait_until(lambda: not MENU_OPEN.search(s.text()), what="menu closed")
                s.settle(quiet=0.15)
                s.keys("Escape")
                s.settle(quiet=0.15)
            self.assertIn("F6 Switch Windows", s.row(24))  # still in the Record View
            press_f10(s)  # the Window menu from there too
            s.keys("Right")
            s.settle(quiet=0.15)
            s.keys("Down")
            s.wait_for(re.compile(r"Next +F6"))
            s.keys("M-x")
            self.assertEqual(s.wait_exit(), 0)

if __name__ == "__main__":
    main()
