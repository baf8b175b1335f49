"""The file viewer driven for real: a long file in record windows, Home and End, wide
and accented names in a report window, a locale that is not UTF-8, and report windows
that follow their file when it is written again."""

import os
import re
import sys
import unicodedata
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxlib import SAMPLE, Session, fixture, generate, jump, list_trees, main, open_file, open_view  # noqa: E402

WIDE = fixture("view", "wide.ged")


def columns(text):
    """Display columns of a screen row as tmux gives it (a wide character once, for two columns)."""
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


def char_at(text, column):
    """The character of a screen row at a display column ("" past its end)."""
    at = 0
    for c in text:
        if at == column:
            return c
        at += columns(c)
    return ""


def window_rows(s, title):
    """The rows (0-based) of the text of the window whose title bar matches: from below its
    top frame down to above its bottom frame."""
    rows = s.screen()
    top = next(i for i, r in enumerate(rows) if title.search(r))
    col = rows[top + 1].index("┌")
    bottom = next(i for i in range(top + 2, len(rows)) if rows[i][col:col + 1] == "└")
    return range(top + 2, bottom), col


class LongFileTest(unittest.TestCase):
    def test_a_40000_line_file_opens_in_a_record_window_and_jumps_to_its_last_record(self):
        with Session() as s:
            generate(s, "BIG.GED", "--individuals", "2700")
            with open(s.path("BIG.GED"), encoding="utf-8") as f:
                lines = f.read().splitlines()
            self.assertGreater(len(lines), 40000)
            last = next(line for line in reversed(lines) if re.match(r"0 @[^@]+@ ", line))
            xref = last.split("@")[1]
            open_view(s, "BIG.GED")
            s.wait_for("│0 HEAD", row=5)
            jump(s, xref)
            second = re.compile(r"BIG\.GED\s+2\b")
            s.wait_for(second)
            rows, col = window_rows(s, second)
            shown = [s.row(r)[col + 1:col + 21] for r in rows]
            # The record is among the file's last lines: it shows, and the file's end below it.
            self.assertIn(last[:20], shown, s.text())
            self.assertEqual(shown[-1].rstrip(), "0 TRLR")
            # Home and End in the window: the first line, then the last one on the last row.
            s.xterm_key("Home")
            s.wait_for("│0 HEAD", row=rows[0])
            s.xterm_key("End")
            s.wait_for("│0 TRLR", row=rows[-1])
            s.keys("Up")
            s.wait_for("│" + lines[-2][:20], row=rows[-1])


class WideTextTest(unittest.TestCase):
    def test_wide_and_accented_names_keep_the_frame_and_line_up(self):
        with Session(copy=[WIDE]) as s:
            list_trees(s, "wide.ged")
            s.wait_for("Karl /Weber/")
            rows = s.screen()
            names = [r for r in rows[4:9]]
            self.assertIn("Wang /王小明/", names[0])
            self.assertIn("Zoë /Šimková/", names[1])
            self.assertIn("李 /李/", names[2])
            # Every name ends in the same column as an ASCII one, and the frame stays at column 76.
            karl = names[3]
            end = columns(karl[:karl.index("Karl /Weber/") + len("Karl /Weber/")])
            for row in names[:3]:
                name_end = max(row.index("/王小明/") + 5 if "王" in row else 0,
                               row.index("/Šimková/") + 9 if "Š" in row else 0,
                               row.index("/李/") + 3 if "李 " in row else 0)
                self.assertEqual(columns(row[:name_end]), end, row)
            # The window's right edge and the About box's frame behind it stay in their columns.
            for row in rows[3:14]:
                self.assertIn(char_at(row, 74), "│▲▼░▒▓█ ", row)
                self.assertEqual(char_at(row, 77), "│", row)
            # The name cut inside a character by the report's width shows its whole characters only.
            self.assertIn("佐藤花子中村美咲山本陽", rows[8])
            self.assertEqual(columns(rows[8][:rows[8].index("陽") + 1]), end)

    def test_a_locale_that_is_not_utf8_shows_question_marks_and_clears_every_row(self):
        with Session(copy=[WIDE], locale="C") as s:
            list_trees(s, "wide.ged")
            s.wait_for("Karl /Weber/")
            self.assertIn("tree.out - wide.ged", s.row(1))
            expected = ["Wang /???/", "Zo? /?imkov?/", "? /?/", "Karl /Weber/", re.compile(r"I5 +\?{11} ")]
            for row, name in zip(range(4, 9), expected):
                self.assertRegex(s.row(row), name if isinstance(name, re.Pattern) else re.escape(name))
            # The record windows and the Record View as well.
            open_view(s, "wide.ged")
            jump(s, "I2")
            s.wait_for("1 NAME Zo? /?imkov?/")
            s.wait_for(re.compile(r"Name: +Zo\? /\?imkov\?/"))
        with Session(locale="C") as s:
            generate(s, "MANY.GED", "--individuals", "60")
            list_trees(s, "MANY.GED")
            with open(s.path("tree.out"), encoding="utf-8") as f:
                report = f.read().splitlines()
            self.assertTrue(any(re.search(r"[^\x00-\x7f]", line) for line in report[:30]))

            def shows(top):
                """Each row shows its own line, letters the locale cannot write as "?"."""
                for row in range(3, 14):
                    name = re.sub(r"[^\x00-\x7f]", "?", report[top + row - 3][30:].strip())
                    if name not in s.row(row):
                        return False
                return True

            s.wait_until(lambda: shows(0), what="the first page")
            for key, top in (("Down", 1), ("PageDown", 11), ("Up", 10)):
                s.keys(key)
                s.wait_until(lambda: shows(top), what=f"the page from line {top}")


class RewrittenReportTest(unittest.TestCase):
    def test_a_report_written_again_shows_its_new_content_and_source(self):
        with Session(copy=[SAMPLE, WIDE]) as s:
            list_trees(s, "SAMPLE.GED")
            s.wait_for("tree.out — SAMPLE.GED", row=1)
            open_file(s, "wide.ged")
            s.keys("Enter")
            s.wait_for("tree.out — wide.ged", row=1)  # the window on the report lists the new run
            s.wait_for("Karl /Weber/")
            self.assertNotIn("Johann /Weber/", s.text())
            self.assertEqual(s.text().count("tree.out"), 1, s.text())  # in the one window
            # Written by someone else: the window shows it within a moment.
            with open(s.path("tree.out"), "w") as f:
                f.write(" TREE NO                 XREF                                NAME\n"
                        "       1                   I9                   Rewritten /Name/\n")
            s.wait_for("Rewritten /Name/")
            self.assertNotIn("Karl /Weber/", s.text())
            os.remove(s.path("tree.out"))
            s.wait_for("tree.out — wide.ged (gone)", row=1)
            self.assertIn("Rewritten /Name/", s.text())


if __name__ == "__main__":
    main()
