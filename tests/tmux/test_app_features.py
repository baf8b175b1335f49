"""What genealogists asked for next, driven for real: a split started from the
list of trees with a click or Enter, Find Person (F7) with accented and plain
queries, Alt-G from a record window and from the list of people, the Record
View's lists, and the Living people and Details choices of the Create GEDCOM file dialog."""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxlib import SAMPLE, Session, dismiss, jump, list_trees, main, open_file, open_view  # noqa: E402

XREF_FIELD = re.compile(r"Individual's Cross Ref:\s+(\S*)")


def start_xref(s):
    """The text of the Create GEDCOM file dialog's cross-reference field."""
    s.wait_for("Create GEDCOM file")
    m = XREF_FIELD.search(s.wait_for(XREF_FIELD))
    return m.group(1) if m and m.group(1) != "▼" else ""


def find(s, text):
    """F7, the text, Enter: waits for the list of people found."""
    s.keys("F7")
    s.wait_for("Name contains:")
    s.type(text)
    s.keys("Enter")


class TreeListPickTest(unittest.TestCase):
    def test_a_click_or_enter_on_a_line_opens_the_split_dialog_with_its_xref(self):
        with Session(copy=[SAMPLE]) as s:
            list_trees(s)
            line = re.compile(r"^\S\s+1\s+I3\s", re.M)
            rows = s.wait_for(line).split("\n")
            third = next(i for i, r in enumerate(rows) if line.search(r))
            # A click on the heading opens nothing.
            heading = next(i for i, r in enumerate(rows) if "TREE NO" in r)
            s.click(30, heading + 1)
            s.settle()
            self.assertNotIn("Create GEDCOM file", s.text())
            s.click(30, third + 1)  # the third line of the list: tree 1, I3
            self.assertEqual(start_xref(s), "I3")
            s.keys("Escape")
            s.wait_gone("Create GEDCOM file")
            # The click marked that line; Down moves the page and the mark with it, Enter chooses it.
            s.keys("Down", "Enter")
            self.assertEqual(start_xref(s), "I4")
            s.keys("Enter")  # OK: the split from I4 is written
            dismiss(s, "Family Tree Split Completed")
            with open(s.path("Tree.ged"), "rb") as f:
                self.assertIn(b"0 @I4@ INDI", f.read())

    def test_alt_g_in_a_record_window_starts_with_the_person_at_its_top(self):
        with Session(copy=[SAMPLE]) as s:
            open_view(s, "SAMPLE.GED")
            s.wait_for("Record View")
            s.keys("M-g")  # the header and a submitter at the top: no person
            self.assertEqual(start_xref(s), "")
            s.keys("Escape")
            s.wait_gone("Create GEDCOM file")
            jump(s, "I3")
            s.wait_for("0 @I3@ INDI")
            s.keys("M-g")
            self.assertEqual(start_xref(s), "I3")


class FindPersonTest(unittest.TestCase):
    def test_accented_and_plain_queries_find_the_same_people_and_enter_opens_the_record(self):
        with Session(copy=[SAMPLE]) as s:
            self.assertIn("F7 Find Person", s.wait_for("Alt-X", row=24))
            list_trees(s)  # opened for its trees: Enter starts the record viewer
            find(s, "Schäfer")
            s.wait_for("Find Person: Schäfer")
            s.wait_for(re.compile(r"I2\s+Anna Maria Schäfer\s+1805 -"))
            s.keys("M-F3")
            s.wait_gone("Find Person: Schäfer")
            find(s, "KOHLER")
            s.wait_for("Find Person: KOHLER")
            s.wait_for(re.compile(r"I5\s+Margarethe Köhler\s+1830"))
            s.keys("M-F3")
            s.wait_gone("Find Person: KOHLER")
            find(s, "schafer")
            s.wait_for("Find Person: schafer")
            s.keys("Enter")
            s.wait_for("0 @I2@ INDI")
            s.wait_for("Name:    Anna Maria /Schäfer/")
            self.assertIn("Spouse:  Johann /Weber/", s.wait_for("Children:Karl /Weber/"))

    def test_a_search_while_a_list_is_open_shows_its_own_people_there(self):
        # Each search has a list of its own: the open window's rows come from the new one.
        with Session(copy=[SAMPLE]) as s:
            list_trees(s)
            find(s, "weber")
            s.wait_for(re.compile(r"I3\s+Karl Weber"))
            find(s, "kohler")
            s.wait_for("Find Person: kohler (1 found)")
            screen = s.wait_for(re.compile(r"I5\s+Margarethe Köhler\s+1830"))
            rows = screen.split("\n")
            heading = next(i for i, r in enumerate(rows) if re.search(r"XREF +NAME +BORN", r))
            col = rows[heading].index("XREF")
            self.assertRegex(rows[heading + 1][col:], r"^I5\s+Margarethe Köhler")
            self.assertNotRegex(rows[heading + 2][col:col + 60], r"I\d+")  # the one person alone
            s.keys("Enter")  # and its row opens that person's record
            s.wait_for("0 @I5@ INDI")

    def test_a_narrower_text_and_a_wider_one_after_it_find_what_they_find_alone(self):
        # "kohler" holds "er" and finds one of its seven; "er" again finds all seven.
        with Session(copy=[SAMPLE]) as s:
            list_trees(s)
            for text, count in (("er", 7), ("kohler", 1), ("er", 7), ("ohl", 1)):
                find(s, text)
                s.wait_for(f"Find Person: {text} ({count} found)")

    def test_people_are_sorted_by_surname_and_alt_g_splits_from_the_marked_one(self):
        with Session(copy=[SAMPLE]) as s:
            list_trees(s)
            find(s, "weber")
            s.wait_for("Find Person: weber")
            screen = s.wait_for(re.compile(r"I3\s+Karl Weber"))
            order = [m.group(1) for m in re.finditer(r"(I\d+)\s+\S+ Weber", screen)]
            self.assertEqual(order, ["I4", "I6", "I1", "I3"])  # Elisabeth, Friedrich, Johann, Karl
            s.keys("Down", "M-g")
            self.assertEqual(start_xref(s), "I6")

    def test_opening_another_file_closes_the_lists_of_people(self):
        with Session(copy=[SAMPLE]) as s:
            list_trees(s)
            find(s, "weber")
            s.wait_for("Find Person: weber")
            s.keys("F3")  # cancelled, the open flow changes nothing
            s.wait_for("Open a File")
            s.keys("Escape")
            s.wait_gone("Open a File")
            s.settle()
            self.assertIn("Find Person: weber", s.text())
            list_trees(s)  # the file opened again: the lists of the closed one go
            s.settle()
            self.assertNotIn("Find Person: weber", s.text())
            s.keys("M-x")
            self.assertEqual(s.wait_exit(), 0)

    def test_nothing_found_says_so_and_f1_shows_the_topic(self):
        with Session(copy=[SAMPLE]) as s:
            s.wait_for("Alt-X")
            s.keys("F7")  # no file open yet
            dismiss(s, "Open a GEDCOM file first (F3).")
            list_trees(s)
            s.settle()
            s.keys("F10")  # the menu route: File, Find Person
            s.settle()
            s.keys("Enter")
            s.wait_for("Find Person  F7")
            s.keys("Down", "Enter")
            s.wait_for("Name contains:")
            s.keys("Escape")
            s.wait_gone("Name contains:")
            find(s, "Nobody")
            dismiss(s, "No individual's name contains that text.")
            # The dialog comes back with the text, to be mended.
            s.wait_for(re.compile(r"Name contains:.*\n.*Nobody"))
            s.keys("F1")
            s.wait_for("accents")
            s.keys("Escape")
            s.wait_gone("accents")
            s.keys(*["BSpace"] * 6)
            s.type("Weber")
            s.wait_for(re.compile(r"│ +Weber +▼"))
            s.keys("Enter")
            s.wait_for("Find Person: Weber")
            s.wait_for("Johann Weber")


class LivingPeopleTest(unittest.TestCase):
    def test_private_split_names_living_people_living_and_says_how_many(self):
        with Session(copy=[SAMPLE]) as s:
            list_trees(s)
            s.keys("M-g")
            s.wait_for("(•) Keep")
            s.keys("BSpace", "BSpace")  # the marked row's I1
            s.type("I10")
            s.keys("M-i")  # Private
            s.wait_for("(•) Private")
            s.keys("F1")
            s.wait_for("you want to share")
            s.keys("Escape")
            s.wait_gone("you want to share")
            s.keys("Enter")
            s.wait_for("1 living person was made private.")
            self.assertIn("Family Tree Split Completed", s.text())
            s.keys("Enter")
            s.wait_gone("Family Tree Split Completed")
            with open(s.path("Tree.ged"), "rb") as f:
                written = f.read()
            self.assertIn(b"0 @I10@ INDI\r\n1 NAME Living //\r\n1 SEX M\r\n0 TRLR", written)


class DetailsTest(unittest.TestCase):
    def test_names_dates_and_places_with_living_people_private(self):
        with Session(copy=[SAMPLE]) as s:
            list_trees(s)
            s.keys("M-g")
            s.wait_for("(•) Everything")
            s.keys("BSpace", "BSpace")  # the marked row's I1
            s.type("I9")
            s.keys("M-t")  # Names, dates and places
            s.wait_for("(•) Names, dates and places")
            s.keys("F1")
            s.wait_for("what DNA-matching sites take")
            s.keys("Escape")
            s.wait_gone("what DNA-matching sites take")
            s.keys("M-i")  # Private
            s.wait_for("(•) Private")
            s.keys("Enter")
            s.wait_for("1 living person was made private.")
            s.keys("Enter")
            s.wait_gone("Family Tree Split Completed")
            with open(s.path("Tree.ged"), "rb") as f:
                written = f.read()
            self.assertIn(b"0 @I9@ INDI\r\n1 NAME Living //\r\n1 SEX M\r\n1 FAMC @F3@\r\n0 @F3@ FAM", written)
            self.assertIn(b"0 @I7@ INDI\r\n1 NAME Pierre /Dubois/\r\n1 SEX M\r\n1 BIRT\r\n2 DATE 1 APR 1890\r\n"
                          b"2 PLAC Lyon\r\n1 FAMS @F3@\r\n", written)
            self.assertNotIn(b"SOUR", written.split(b"0 @U1@ SUBM")[1])  # the header's own SOUR stays

    def test_split_all_with_names_dates_and_places(self):
        with Session(copy=[SAMPLE]) as s:
            open_file(s, "SAMPLE.GED")
            s.keys("Tab", "Space")  # tick "Auto Split All Trees"
            s.keys("Enter")
            s.wait_for("(•) Everything")
            s.keys("M-t")
            s.wait_for("(•) Names, dates and places")
            s.keys("Enter")
            s.wait_for("All trees split into separated GEDCOM files")
            s.keys("Enter")
            s.wait_gone("All trees split into")
            made = sorted(n for n in os.listdir(s.dir) if n.startswith("CompAA"))
            self.assertEqual(made, ["CompAA.AAA", "CompAA.AAB", "CompAA.AAC"])
            text = b""
            for name in made:
                with open(s.path(name), "rb") as f:
                    text += f.read()
            for person in (b"Johann /Weber/", b"Marcel /Dubois/", b"Thomas /Brown/"):
                self.assertIn(person, text)
            for gone in (b" NOTE", b"OCCU", b"@S1@", b"@N1@"):
                self.assertNotIn(gone, text)


if __name__ == "__main__":
    main()
