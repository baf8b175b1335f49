"""The Summary of trees window driven for real: opened with Alt-S from the list of
trees and from the File menu, its totals and histogram above the rows, the rows
sorted by a digit key or a click on a column's name (again: the other way), and
Enter or a click on a row opening Create GEDCOM file with that tree's first person,
every relative in every generation, whose split holds that tree's people."""

import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxlib import Session, dismiss, generate, list_trees, main, match_row  # noqa: E402

# Trees of 20, 200 and 50 people: numbered 1, 2, 3, largest first 2, 3, 1.
WEIGHTS = ("--individuals", "270", "--tree-weights", "2,20,5")
ROW = re.compile(r"^\W*\s+(\d+)\s+(\d+)\s+\d+\s+\d+\s+\d{4}-\d{4}\s.*(@I\d+@)")
XREF_FIELD = re.compile(r"Individual's Cross Ref:\s+(\S*)")


def rows(s):
    """The rows on the screen: tree number, people and first person's xref of each."""
    found = []
    for line in s.screen():
        m = ROW.search(line)
        if m:
            found.append((int(m.group(1)), int(m.group(2)), m.group(3)))
    return found


def wait_rows(s, trees):
    """Waits until the rows show the trees in that order; returns the rows."""
    s.wait_until(lambda: [r[0] for r in rows(s)] == trees, what=f"rows of trees {trees}")
    return rows(s)


def open_summary(s):
    list_trees(s, "w.ged")
    s.keys("M-s")
    s.wait_for("Summary of trees: w.ged")
    return wait_rows(s, [2, 3, 1])


class SummaryWindowTest(unittest.TestCase):
    def test_totals_histogram_and_rows_largest_first(self):
        with Session() as s:
            generate(s, "w.ged", *WEIGHTS)
            got = open_summary(s)
            self.assertEqual(got, [(2, 200, "@I21@"), (3, 50, "@I221@"), (1, 20, "@I1@")])
            screen = s.text()
            self.assertIn("People 270   Families 105   Trees 3   People in trees of one 0", screen)
            self.assertRegex(screen, r"10-99 people: 2 trees,\s+70 people  █+")
            self.assertRegex(screen, r"100-999 people: 1 tree,\s+200 people  █+")
            self.assertIn("PEOPLE▼", screen)
            s.keys("M-x")
            self.assertEqual(s.wait_exit(), 0)

    def test_digit_keys_and_clicks_on_the_heading_sort_both_ways(self):
        with Session() as s:
            generate(s, "w.ged", *WEIGHTS)
            open_summary(s)
            s.keys("1")
            wait_rows(s, [1, 2, 3])
            self.assertIn("TREE▲", s.text())
            s.keys("1")
            wait_rows(s, [3, 2, 1])
            self.assertIn("TREE▼", s.text())
            # A click on the name of a column sorts by it, largest first, then the other way.
            row, col = match_row(s, r"PEOPLE")
            s.click(col + 2, row + 1)
            wait_rows(s, [2, 3, 1])
            s.wait_for("PEOPLE▼")
            time.sleep(0.6)  # two clicks, not a double click
            s.click(col + 2, row + 1)
            wait_rows(s, [1, 3, 2])
            self.assertIn("PEOPLE▲", s.text())
            s.keys("M-x")
            self.assertEqual(s.wait_exit(), 0)

    def test_enter_splits_the_whole_tree_of_the_marked_row(self):
        with Session() as s:
            generate(s, "w.ged", *WEIGHTS)
            open_summary(s)
            s.keys("Down")  # the mark on the second row: tree 3, 50 people
            s.settle(quiet=0.2)
            s.keys("Enter")
            screen = s.wait_for("Create GEDCOM file")
            self.assertEqual(XREF_FIELD.search(s.wait_for(XREF_FIELD)).group(1), "@I221@")
            self.assertRegex(screen, r"\(•\) All\b")
            self.assertRegex(screen, r"Number of Generations:\s+All")
            s.keys("Enter")
            dismiss(s, "Family Tree Split Completed")
            with open(s.path("Tree.ged"), encoding="utf-8") as f:
                people = sum(1 for line in f if re.match(r"0 @[^@]+@ INDI", line))
            self.assertEqual(people, 50)
            s.keys("M-x")
            self.assertEqual(s.wait_exit(), 0)

    def test_a_click_on_a_row_opens_the_split_of_its_tree(self):
        with Session() as s:
            generate(s, "w.ged", *WEIGHTS)
            open_summary(s)
            row, col = match_row(s, r"@I1@ ")
            s.click(col + 1, row + 1)
            s.wait_for("Create GEDCOM file")
            self.assertEqual(XREF_FIELD.search(s.wait_for(XREF_FIELD)).group(1), "@I1@")
            s.keys("Escape")
            s.wait_gone("Create GEDCOM file")
            s.keys("M-x")
            self.assertEqual(s.wait_exit(), 0)

    def test_the_file_menu_opens_the_summary_of_the_open_file(self):
        with Session() as s:
            generate(s, "w.ged", *WEIGHTS)
            list_trees(s, "w.ged")
            s.settle()
            s.keys("F10")
            s.settle()
            s.keys("Enter")  # File is the first menu
            s.wait_for("Summary  Alt-S")
            s.keys("s")
            s.wait_for("Summary of trees: w.ged")
            wait_rows(s, [2, 3, 1])
            s.keys("M-x")
            self.assertEqual(s.wait_exit(), 0)


if __name__ == "__main__":
    main()
