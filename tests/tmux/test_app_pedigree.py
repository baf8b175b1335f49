"""The Pedigree window driven for real: a family of five generations with an
unknown mother and a CJK name, charted from a record window, the Record View
and a list of people found, at 80x25 and 132x43 and under a locale without
UTF-8; arrows moving between the boxes and down to the spouses and children,
Space charting the selected person, Backspace going back, Enter opening a
record window and Alt-G the split dialog."""

import os
import re
import sys
import unicodedata
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxlib import Session, fixture, jump, main, match_row, open_view  # noqa: E402

FAMILY = fixture("trees", "pedigree.ged")
XREF_FIELD = re.compile(r"Individual's Cross Ref:\s+(\S*)")


def columns(text):
    """Display columns of a captured text (wide characters take two)."""
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


def chart_of(s, xref, title):
    """A record window at xref, then Alt-P: waits for the chart titled title."""
    jump(s, xref)
    # The first window may show the record too: the new one is there once the dialog is gone.
    s.wait_gone("Enter An XRef Value")
    s.wait_for(f"0 @{xref}@ INDI")
    s.keys("M-p")
    s.wait_for(f"Pedigree: {title} ({xref})")


def selected(s, who):
    """Waits until the line below the chart names who (xref and name) as selected."""
    return s.wait_for(re.compile(r"Selected: " + re.escape(who)))


def start_xref(s):
    s.wait_for("Create GEDCOM file")
    m = XREF_FIELD.search(s.wait_for(XREF_FIELD))
    return m.group(1) if m and m.group(1) != "▼" else ""


class PedigreeChartTest(unittest.TestCase):
    def test_fifteen_boxes_at_80x25_with_empty_ones_and_a_wide_name_in_line(self):
        with Session(copy=[FAMILY]) as s:
            open_view(s, "pedigree.ged")
            chart_of(s, "I1", "Karl Weber")
            screen = selected(s, "I1 Karl Weber (1860-1930)")
            rows = screen.split("\n")
            # The three generations of ancestors, great-grandparents in the last column.
            for name in ("Johann Weber", "Anna Maria Sch", "Friedrich Weber", "Margarethe K", "Heinrich Sch",
                         "Georg Weber", "秀英 王", "Peter Köhler", "Eva Braun"):
                self.assertIn(name, screen)
            self.assertNotIn("Hans Weber", screen)  # a fifth generation needs more rows
            # The person selected in a double frame, with years; one with a death alone.
            self.assertRegex(screen, r"╔Karl Weber═+╦─┤")
            self.assertRegex(screen, r"└-1860─+┘")
            # Empty boxes: Anna's mother, Heinrich's parents; none above them.
            self.assertEqual(len(re.findall(r"┬─{10,}┐", screen)), 3, screen)
            # The wide name's box ends in the same column as the one above it.
            cjk = next(r for r in rows if "秀英" in r)
            georg = next(r for r in rows if "Georg Weber" in r)
            self.assertEqual(columns(cjk[:cjk.rindex("┐") + 1]), columns(georg[:georg.rindex("┐") + 1]))
            self.assertIn("Spouses:   Maria Lang (1865-1940)  Rosa Klein", screen)
            self.assertIn("Children:  Otto Weber (1890-1960)  Emma Weber (1893-)  Paul Weber (1901-)", screen)
            self.assertIn("Alt-G Split GEDCOM", s.row(24))

    def test_arrows_and_clicks_move_between_the_boxes_and_the_spouses_and_children(self):
        with Session(copy=[FAMILY]) as s:
            open_view(s, "pedigree.ged")
            chart_of(s, "I1", "Karl Weber")
            for key, who in (("Right", "I2 Johann Weber"), ("Right", "I4 Friedrich Weber"),
                             ("Down", "I5 Margarethe Köhler (1805-)"), ("Down", "I6 Heinrich Schäfer"),
                             ("Right", "I6 Heinrich Schäfer"),      # no parents known: it stays
                             ("Left", "I3 Anna Maria Schäfer"), ("Up", "I2 Johann Weber"),
                             ("Left", "I1 Karl Weber"), ("Left", "I20 Maria Lang"), ("Right", "I23 Rosa Klein"),
                             ("Down", "I21 Otto Weber"), ("Right", "I22 Emma Weber"), ("Up", "I20 Maria Lang"),
                             ("Up", "I1 Karl Weber")):
                s.keys(key)
                selected(s, who)
            s.keys("Left", "Down", "Right")
            screen = selected(s, "I22 Emma Weber")
            self.assertIn("[Emma Weber (1893-)]", screen)
            s.keys("Home")
            selected(s, "I1 Karl Weber")
            # A click selects a box or a person below the chart; a double click opens the record.
            for text, who in (("Eva Braun", "I10 Eva Braun"), ("Paul Weber", "I24 Paul Weber")):
                row, col = match_row(s, re.escape(text))
                s.click(col + 3, row + 1)
                selected(s, who)
            s.keys("F1")
            s.wait_for("Space            chart the selected person")
            s.keys("Escape")
            s.wait_gone("Space            chart")
            row, col = match_row(s, "Eva Braun")
            s.click(col + 3, row + 1)
            s.click(col + 3, row + 1)
            s.wait_for("0 @I10@ INDI")

    def test_space_charts_the_selected_person_and_backspace_goes_back(self):
        with Session(copy=[FAMILY]) as s:
            open_view(s, "pedigree.ged")
            chart_of(s, "I1", "Karl Weber")
            s.keys("Right", "Space")  # up to Johann: his great-grandfather comes into view
            s.wait_for("Pedigree: Johann Weber (I2)")
            screen = selected(s, "I2 Johann Weber")
            self.assertIn("Hans Weber", screen)
            self.assertIn("Children:  Karl Weber (1860-1930)", screen)
            s.keys("BSpace")
            s.wait_for("Pedigree: Karl Weber (I1)")
            selected(s, "I2 Johann Weber")  # the person just left stays selected
            s.keys("Home", "Left", "Down", "Right", "Space")  # down to Emma
            s.wait_for("Pedigree: Emma Weber (I22)")
            screen = selected(s, "I22 Emma Weber")
            self.assertRegex(screen, r"┬Karl Weber─+┬")
            self.assertIn("Maria Lang", screen)
            self.assertIn("Children: -", screen)

    def test_enter_opens_the_record_and_alt_g_splits_from_the_selected_person(self):
        with Session(copy=[FAMILY]) as s:
            open_view(s, "pedigree.ged")
            chart_of(s, "I1", "Karl Weber")
            s.keys("Right", "Right", "Down")
            selected(s, "I5 Margarethe Köhler")
            s.keys("M-g")
            self.assertEqual(start_xref(s), "I5")
            s.keys("Escape")
            s.wait_gone("Create GEDCOM file")
            selected(s, "I5 Margarethe Köhler")
            s.keys("Enter")
            s.wait_for("0 @I5@ INDI")
            s.wait_for("Name:    Margarethe /Köhler/")

    def test_more_generations_at_132x43(self):
        with Session(copy=[FAMILY], width=132, height=43) as s:
            open_view(s, "pedigree.ged")
            chart_of(s, "I1", "Karl Weber")
            screen = selected(s, "I1 Karl Weber")
            rows = screen.split("\n")
            # Five generations: Georg's father in the fifth column, right of Georg.
            hans = next(r for r in rows if "Hans Weber" in r)
            georg = next(r for r in rows if "Georg Weber" in r)
            self.assertGreater(columns(hans[:hans.index("Hans")]), columns(georg[:georg.index("Georg")]))
            self.assertRegex(screen, r"┬Anna Maria Schäfer─+┬")  # room for the whole name

    def test_record_view_and_list_of_people_chart_their_person_and_a_family_none(self):
        with Session(copy=[FAMILY]) as s:
            open_view(s, "pedigree.ged")
            jump(s, "F1")
            s.wait_gone("Enter An XRef Value")
            s.wait_for("0 @F1@ FAM")
            s.keys("M-p")  # a family at the top: no person in view
            s.wait_for("Bring an individual to the top of a record window first.")
            s.keys("Enter")
            s.wait_gone("Bring an individual")
            jump(s, "I3")
            s.wait_gone("Enter An XRef Value")
            s.wait_for("Name:    Anna Maria /Schäfer/")
            for _ in range(6):  # F6 until the status line is the Record View's
                try:
                    s.wait_for("Alt-P Pedigree", row=24, timeout=1)
                    break
                except AssertionError:
                    s.keys("F6")
            s.wait_for("Alt-P Pedigree", row=24)
            s.wait_for("Name:    Anna Maria /Schäfer/")
            s.keys("M-p")
            selected(s, "I3 Anna Maria Schäfer")
            s.keys("F7")
            s.wait_for("Name contains:")
            s.type("köhler")
            s.keys("Enter")
            s.wait_for(re.compile(r"I9\s+Peter Köhler"))
            s.keys("Down", "M-p")  # Margarethe, then Peter
            s.wait_for("Pedigree: Peter Köhler (I9)")
            screen = selected(s, "I9 Peter Köhler")
            self.assertIn("Children:  Margarethe Köhler (1805-)", screen)


class PedigreeAsciiTest(unittest.TestCase):
    def test_a_locale_without_utf8_draws_the_chart_in_ascii(self):
        with Session(copy=[FAMILY], locale="C") as s:
            open_view(s, "pedigree.ged")
            chart_of(s, "I1", "Karl Weber")
            screen = selected(s, "I1 Karl Weber")
            rows = screen.split("\n")
            self.assertRegex(screen, r"#Karl Weber=+#-\+")
            self.assertRegex(screen, r"\+-\+\?\? \?-+\+")  # the CJK name as "?", one cell each
            self.assertRegex(screen, r"\+-\+Peter K\?hler-+\+")
            s.keys("Right")
            screen = selected(s, "I2 Johann Weber")
            self.assertRegex(screen, r"#Johann Weber=+#")
            # Inside the window's frame every row of the chart is ASCII and ends where the frame does.
            chart = [r for r in screen.split("\n")[3:20]]
            for row in chart:
                self.assertRegex(row[1:-1], r"^[\x20-\x7e]*$", row)
            self.assertEqual({len(r) for r in rows[3:21]}, {len(rows[3])})


if __name__ == "__main__":
    main()
