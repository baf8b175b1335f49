"""Real genealogy programs' exports in the program: Ancestry's long xrefs with
one box for each warning, files that are not GEDCOM refused with a box, a
UTF-16 file shown through its transcoding, escape sequences shown and never
written to the terminal."""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxlib import Session, dismiss, fixture, main, open_file, open_view, tmux  # noqa: E402

ANCESTRY = fixture("exports", "ancestry.ged")
NOT_GEDCOM = fixture("exports", "not_gedcom.ged")
NO_INDIVIDUALS = fixture("exports", "no_individuals.ged")
UTF16 = fixture("exports", "utf16le_bom.ged")
ESCAPES = fixture("exports", "escapes.ged")
BIG = fixture("exports", "big_record.ged")

BOX_405 = "GEDHASH Error Number 405 has occurred"
BOX_406 = "GEDHASH Error Number 406 has occurred"


def jump(s, xref):
    """Alt-R, the xref typed into the jump dialog, Enter, as tmuxlib's jump does, but the
    xref is seen in the field before Enter and the dialog gone after it."""
    s.keys("M-r")
    s.wait_for("Enter An XRef Value")
    s.type(xref)
    s.wait_for(xref)
    s.keys("Enter")
    s.wait_gone("Enter An XRef Value")


def dismiss_boxes_until(s, done, timeout=20):
    """Presses Enter on every error box until the text done shows; the boxes' texts seen."""
    seen = []
    box = re.compile(r"GEDCOM ERROR:\s+(.*?has\s+occurred)")
    for _ in range(1000):
        screen = s.wait_for(re.compile(re.escape(done) + "|GEDCOM ERROR:"), timeout=timeout)
        m = box.search(screen)
        if not m:
            return seen
        seen.append(re.sub(r"\s+", " ", m.group(1)))
        s.keys("Enter")
        # The pressed button changes the screen before the box goes: a box is counted again
        # only once the screen has come to rest after it.
        s.wait_until(lambda: s.text() != screen, what="the box gone")
        s.settle(quiet=0.2)
    raise AssertionError("boxes without end")


class Exports(unittest.TestCase):
    def test_the_ancestry_style_file_opens_with_at_most_one_405_box(self):
        with Session(copy=[ANCESTRY]) as s:
            open_file(s, "ancestry.ged")
            s.keys("Enter")  # Create List Of Trees
            seen = dismiss_boxes_until(s, "TREE NO")
            self.assertLessEqual(seen.count(BOX_405), 1, seen)
            self.assertLessEqual(seen.count(BOX_406), 1, seen)
            screen = s.wait_for("Johann Georg /Hartmann/")
            self.assertIn("I37409007975840", screen)  # the long xrefs listed whole
            s.keys("M-x")
            self.assertEqual(s.wait_exit(), 0)

    def test_ancestry_records_that_agree_in_their_first_digits_each_show(self):
        with Session(copy=[ANCESTRY]) as s:
            open_file(s, "ancestry.ged")
            s.keys("M-v", "Enter")
            seen = dismiss_boxes_until(s, "Record View")
            self.assertLessEqual(seen.count(BOX_405), 1, seen)
            # A family's 16-character xref raises 202 when the Record View reads it: one box
            # for the whole viewing, shown over the drawn windows.
            jump(s, "I375748777660")
            s.wait_for("Name:    Anna Maria /Weber/")
            dismiss(s, "Bad GEDCOM Error Number 202 has occurred")
            for xref, name in (("I379066173464", "Elisabeth /Hartmann/"), ("I3765781266114", "Friedrich /Hartmann/")):
                jump(s, xref)  # the xrefs agree in their first digits, and each shows its own
                s.wait_for("Name:    " + name)
                s.settle(timeout=3, quiet=1.0)
                self.assertNotIn("GEDCOM ERROR", s.text())

    def test_a_file_that_is_not_gedcom_gets_a_box_and_the_desktop_stays(self):
        with Session(copy=[NOT_GEDCOM, ANCESTRY]) as s:
            s.wait_for("Alt-X")
            s.keys("F3")
            s.wait_for("Open a File")
            s.type("not_gedcom.ged")
            s.keys("Enter")
            screen = s.wait_for("is not a GEDCOM file")
            self.assertNotIn("Choose One:", screen)
            self.assertIn("0 HEAD", screen)
            s.keys("Enter")
            s.wait_gone("is not a GEDCOM file")
            self.assertNotIn("Choose One:", s.text())
            s.wait_for("Open a File")  # the file dialog stays, as for any name it refuses
            s.keys("Escape")
            s.wait_gone("Open a File")
            open_file(s, "ancestry.ged")  # the program goes on as before
            s.keys("Escape")
            s.wait_gone("Choose One:")
            s.keys("M-x")
            self.assertEqual(s.wait_exit(), 0)

    def test_a_file_without_individuals_lists_no_trees(self):
        with Session(copy=[NO_INDIVIDUALS]) as s:
            open_file(s, "no_individuals.ged")
            s.keys("Enter")
            dismiss(s, "holds no individual")
            self.assertNotIn("TREE NO", s.text())
            self.assertFalse(os.path.exists(s.path("tree.out")))
            s.keys("M-x")
            self.assertEqual(s.wait_exit(), 0)

    def test_a_utf16_file_shows_through_its_transcoding_which_goes_at_the_end(self):
        with Session(copy=[UTF16]) as s:
            open_view(s, "utf16le_bom.ged")
            s.wait_for("1 FILE Familie Müller.ge")
            jump(s, "I1")
            s.wait_for("Name:    Jürgen /Müller/")
            screen = s.text()
            self.assertIn("utf16le_bom.ged", screen)  # the window's title is the file's name
            self.assertNotIn("GDU", screen)
            self.assertTrue([n for n in os.listdir(s.dir) if n.startswith("GDU")], "the copy while viewing")
            s.keys("M-t")  # the list of trees from the record window
            # The report's line (the record window shows the name too): keys typed while the
            # job runs are dropped, so the next one waits for the job to be over.
            s.wait_for(re.compile(r"1\s+I3\s+Łukasz /Müller-Wang/"))
            s.keys("M-x")
            self.assertEqual(s.wait_exit(), 0)
            self.assertEqual([n for n in os.listdir(s.dir) if n.startswith("GDU")], [])

    def test_escape_sequences_are_shown_and_never_reach_the_terminal(self):
        with Session(copy=[ESCAPES]) as s:
            before = tmux("display-message", "-p", "-t", s.name, "#{pane_title}").stdout
            s.record_output("terminal.out")
            open_view(s, "escapes.ged")
            s.wait_for("␛]0;pwned␇")
            s.wait_for("Name:    Eve ␛]0;pwned␇/Mallory/")
            s.keys("M-t")
            s.wait_for("TREE NO")
            s.wait_for("Eve ␛]0;pwned␇/Mallory/")
            s.settle(quiet=0.3)
            self.assertEqual(tmux("display-message", "-p", "-t", s.name, "#{pane_title}").stdout, before)
            with open(s.path("terminal.out"), "rb") as f:
                written = f.read()
            for sequence in (b"\x1b]0;pwned", b"\x1b[5m", b"\x1b[2J", b"\x07/Mallory"):
                self.assertNotIn(sequence, written)

    def test_a_record_of_50_kb_shows_whole_with_its_relatives(self):
        # The grammar of one text per rectangle shows a record's last NAME line.
        with open(fixture("view", "classic.grm")) as f:
            classic = f.read()
        with Session(copy=[BIG], files={"RECORD.GRM": classic}) as s:
            open_view(s, "big_record.ged", expect="0 @I1@ INDI")
            s.wait_for("Marysia /Nowak/")  # the record's last NAME line
            text = s.text()
            self.assertIn("Jan /Nowak/", text)
            self.assertIn("Piotr /Wiśniewski/", text)
            self.assertNotIn("304", text)


if __name__ == "__main__":
    main()
