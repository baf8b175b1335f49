"""The frame: start-up screen, help, the mouse filter and a clean exit."""

import unittest

from tmuxlib import Session, dismiss, main

from test_app_open import SAMPLE, list_trees


class FrameTest(unittest.TestCase):
    def test_start_shows_about_and_status_line_then_alt_x_exits_0(self):
        with Session() as s:
            s.wait_for("GEDCOM File Viewer & Pruner")
            screen = s.screen()
            self.assertIn("About", screen[1])
            self.assertIn("File", screen[0])
            self.assertIn("Window", screen[0])
            self.assertEqual(screen[24].split(), ["Alt-X", "Exit", "Alt-F3", "Close", "F7", "Find", "Person", "F1",
                                                  "Help"])
            s.keys("M-x")
            self.assertEqual(s.wait_exit(), 0)

    def test_help_on_the_desktop_shows_topic_0_once(self):
        with Session() as s:
            s.wait_for("About")
            s.keys("F1")
            screen = s.wait_for("Stirpex shows and prunes GEDCOM genealogy files.")
            # The text stands just inside the help window's frame (one frame, not one in another).
            row = next(r for r in screen.split("\n") if "Stirpex shows and prunes" in r)
            self.assertRegex(row, r"^││Stirpex shows")
            s.keys("F1")  # inside help: no second help window
            s.settle()
            self.assertEqual(s.text().count("Stirpex shows and prunes"), 1)
            s.keys("Escape")
            s.wait_gone("Stirpex shows and prunes")
            s.keys("M-x")  # the help window is gone, so commands work again
            self.assertEqual(s.wait_exit(), 0)

    def test_status_line_items_answer_the_mouse(self):
        with Session() as s:
            s.wait_for("About")
            status = s.screen()[24]
            s.click(status.index("Alt-F3") + 2, 25)  # closes the window in front
            s.wait_gone("GEDCOM File Viewer & Pruner")
            s.click(status.index("F1 Help") + 2, 25)
            s.wait_for("Stirpex shows and prunes")
            s.keys("Escape")
            s.wait_gone("Stirpex shows and prunes")
            s.click(status.index("Alt-X") + 2, 25)
            self.assertEqual(s.wait_exit(), 0)

    def test_help_in_the_menus_follows_the_chosen_item(self):
        with Session() as s:
            s.wait_for("About")
            for menu, moves, topic in (("M-f", (), "Open shows the file dialog"), ("M-w", ("Down",) * 3, "Zoom (F5) makes")):
                s.keys(menu)
                s.wait_for("Open" if menu == "M-f" else "Zoom")
                s.keys(*moves)
                s.keys("F1")
                s.wait_for(topic)
                s.keys("Escape")
                s.wait_gone(topic)

    def test_help_file_name_matches_in_any_case(self):
        with Session(data=(), files={"stirphlp.hlp": ".topic 0 Desk\nThe lowercase help file was read.\n"}) as s:
            s.wait_for("About")
            s.keys("F1")
            s.wait_for("The lowercase help file was read.")

    def test_missing_help_file(self):
        with Session(data=()) as s:
            s.wait_for("About")
            s.keys("F1")
            dismiss(s, "Could not open help file")
            s.keys("M-x")
            self.assertEqual(s.wait_exit(), 0)

    def test_right_and_middle_clicks_do_nothing(self):
        with Session() as s:
            s.wait_for("About")
            for button in (2, 1):
                s.mouse(button, 3, 1)  # on "File" in the menu bar
                s.settle(quiet=0.3)
                self.assertNotIn("Alt-X", s.text().split("\n")[2])
                self.assertNotIn("Open", s.text())
            s.click(3, 1)  # the left button opens the menu
            s.wait_for("Open")
            s.keys("Escape")
            s.wait_gone("Open")

    def test_right_and_middle_clicks_on_a_window_frame_do_nothing(self):
        # The toolkit would lower a window on a middle click on its title bar, bring one
        # forward on a right click, and jump a scroll bar to a middle click.
        with Session(copy=[SAMPLE]) as s:
            list_trees(s)
            s.wait_for("│ TREE NO", row=3)
            bar_col = s.row(3).index("▲") + 1
            title_col = s.row(1).index("tree.out") + 1
            for button, col, row in ((1, title_col, 2), (2, title_col, 2), (1, bar_col, 12), (2, bar_col, 12),
                                     (2, 40, 20)):  # the last on the About box behind the list
                before = s.settle()
                s.mouse(button, col, row)
                self.assertEqual(s.settle(quiet=0.3), before, f"button {button} at {col},{row}")
            s.click(bar_col, 12)  # the left button pages the list
            s.wait_until(lambda: s.text() != before, what="the list paged")

    def test_alt_f3_closes_the_about_box_and_esc_does_not(self):
        with Session() as s:
            s.wait_for("About")
            s.keys("Escape")
            s.settle()
            self.assertIn("GEDCOM File Viewer & Pruner", s.text())
            s.keys("M-F3")
            s.wait_gone("GEDCOM File Viewer & Pruner")
            s.keys("M-x")
            self.assertEqual(s.wait_exit(), 0)


if __name__ == "__main__":
    main()
