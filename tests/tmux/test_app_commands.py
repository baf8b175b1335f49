"""Commands around the open flow: modal dialogs hold them back, history lists, window numbers, mouse."""

import os
import re
import unittest

from tmuxlib import SAMPLE, Session, dismiss, list_trees, main, open_file


class CommandTest(unittest.TestCase):
    def test_file_commands_do_nothing_before_a_file_is_open(self):
        with Session(copy=[SAMPLE]) as s:
            s.wait_for("About")
            s.keys("M-g", "M-t", "M-r")
            s.settle()
            screen = s.text()
            self.assertNotIn("Create GEDCOM file", screen)
            self.assertNotIn("TREE NO", screen)
            self.assertFalse(os.path.exists(s.path("tree.out")))
            s.keys("M-x")
            self.assertEqual(s.wait_exit(), 0)

    def test_f3_and_alt_x_inside_a_modal_dialog_do_nothing(self):
        with Session(copy=[SAMPLE]) as s:
            open_file(s)
            s.keys("F3")
            s.keys("M-x")
            s.settle()
            self.assertNotIn("Open a File", s.text())
            self.assertIsNone(s.exit_status())
            s.keys("Escape")  # cancelling the Action dialog leaves no file open
            s.wait_gone("Choose One:")
            s.keys("M-g")
            s.settle()
            self.assertNotIn("Create GEDCOM file", s.text())

    def test_mouse_click_on_cancel_closes_the_action_dialog(self):
        with Session(copy=[SAMPLE]) as s:
            open_file(s)
            row = next(i for i, r in enumerate(s.screen()) if "Cancel" in r)
            col = s.screen()[row].index("Cancel") + 2
            s.mouse(2, col, row + 1)  # a right click is dropped
            s.settle()
            self.assertIn("Choose One:", s.text())
            s.click(col, row + 1)
            s.wait_gone("Choose One:")

    def test_history_keeps_the_cross_reference_of_the_last_split(self):
        with Session(copy=[SAMPLE]) as s:
            list_trees(s)
            s.keys("M-g")
            s.wait_for("Create GEDCOM file")
            s.keys("BSpace", "BSpace")  # the marked row's I1
            s.type("I7")
            s.keys("Enter")
            dismiss(s, "Family Tree Split Completed")
            s.keys("M-g")
            s.wait_for("Create GEDCOM file")
            s.keys("Down")  # the history list drops down below the cross-reference line
            s.wait_for(re.compile(r"│ I7 +│"))
            s.keys("Enter")
            s.wait_for(re.compile(r"Individual's Cross Ref:\s+I7"))
            s.keys("Tab", "Tab", "Tab", *["BSpace"] * 10)
            s.type("second.ged")
            s.keys("Enter")
            s.wait_for("Family Tree Split Completed")
            with open(s.path("second.ged"), "rb") as f:
                self.assertIn(b"0 @I7@ INDI", f.read())

    def test_file_windows_are_numbered_from_none(self):
        with Session(copy=[SAMPLE]) as s:
            list_trees(s)
            title = s.screen()[1]
            self.assertEqual(title.split(), ["-", "tree.out", "—", "SAMPLE.GED", "▲"])
            s.keys("F7")
            s.wait_for("Name contains:")
            s.type("Weber")
            s.keys("Enter")
            s.wait_for(re.compile(r"Find Person: Weber \(4 found\) +1 +▲"))


if __name__ == "__main__":
    main()
