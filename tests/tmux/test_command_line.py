"""The program's command line: --help, --version, refusals before the screen starts, a
run without a terminal, and a GEDCOM file named on it opened at the start."""

import os
import re
import subprocess
import tempfile
import unittest

from tmuxlib import BIN, SAMPLE, Session, main


def run(*args, cwd=None):
    """Runs the program without a terminal: standard input from /dev/null, output to pipes."""
    return subprocess.run([BIN, *args], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          cwd=cwd, timeout=10)


class OptionsTest(unittest.TestCase):
    def test_help_prints_the_usage_and_exits_0(self):
        for option in ("--help", "-h"):
            with self.subTest(option=option):
                done = run(option)
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                self.assertTrue(done.stdout.startswith("usage: stirpex [FILE.GED]\n"), done.stdout)
                self.assertIn("--version", done.stdout)

    def test_version_is_the_one_the_about_box_shows(self):
        for option in ("--version", "-V"):
            with self.subTest(option=option):
                done = run(option)
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                self.assertRegex(done.stdout, r"^stirpex \S+\n$")
        version = run("--version").stdout.split()[1]
        with Session() as s:
            about = s.wait_for(re.compile(r"Version \S+"))
            self.assertEqual(re.search(r"Version (\S+)", about).group(1), version)

    def test_a_wrong_command_line_is_refused_on_standard_error_with_status_2(self):
        folder = tempfile.mkdtemp(prefix="stirpex-cli-")
        with open(os.path.join(folder, "notes.ged"), "w") as f:
            f.write("Shopping list\n")
        os.mkdir(os.path.join(folder, "sub.ged"))
        cases = [
            (["--bogus"], "stirpex: unknown option --bogus\nTry 'stirpex --help'.\n"),
            (["missing.ged"], "stirpex: missing.ged: No such file or directory\n"),
            (["sub.ged"], "stirpex: sub.ged: Is a directory\n"),
            (["notes.ged"], re.compile(r"stirpex: .*notes\.ged is not a GEDCOM file: it does not begin "
                                       r"with a \"0 HEAD\" line\.\n")),
            ([SAMPLE, SAMPLE], f"stirpex: one GEDCOM file at a time: {SAMPLE} is one too many\n"
                               "Try 'stirpex --help'.\n"),
            # After "--" a name that begins with "-" is a file, not an option.
            (["--", "-x.ged"], "stirpex: -x.ged: No such file or directory\n"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                done = run(*args, cwd=folder)
                self.assertEqual((done.returncode, done.stdout), (2, ""))
                if isinstance(message, re.Pattern):
                    self.assertRegex(done.stderr, message)
                else:
                    self.assertEqual(done.stderr, message)

    def test_without_a_terminal_it_says_so_and_exits_2(self):
        for args in ([], [SAMPLE]):
            with self.subTest(args=args):
                done = run(*args)
                self.assertEqual((done.returncode, done.stdout), (2, ""))
                self.assertIn("needs a terminal", done.stderr)

    def test_a_refused_command_line_starts_no_screen_on_a_terminal(self):
        message = "stirpex: missing.ged: No such file or directory\n"
        with Session(args=["missing.ged"], stderr=message) as s:
            self.assertEqual(s.wait_exit(), 2)
            self.assertNotIn("About", s.text())


class StartFileTest(unittest.TestCase):
    def test_a_file_named_on_the_command_line_comes_up_in_its_action_dialog(self):
        with Session(copy=[SAMPLE], args=["SAMPLE.GED"]) as s:
            s.wait_for("Choose One:")
            s.keys("Escape")  # nothing chosen: nothing open, the program goes on
            s.wait_gone("Choose One:")
            s.keys("F3")
            s.wait_for("Open a File")
            s.keys("Escape")
            s.wait_gone("Open a File")
            s.keys("M-x")
            self.assertEqual(s.wait_exit(), 0)
            self.assertFalse(os.path.exists(s.path("tree.out")))

    def test_a_file_in_another_folder_is_listed_into_the_current_one(self):
        with Session(args=[SAMPLE]) as s:
            s.wait_for("Choose One:")
            s.keys("Enter")  # Create List Of Trees, the default
            screen = s.wait_for("TREE NO")
            self.assertIn("Weber", screen)
            s.keys("M-x")
            self.assertEqual(s.wait_exit(), 0)
            with open(s.path("tree.out")) as f:
                self.assertIn("Johann /Weber/", f.read())
            self.assertFalse(os.path.exists(os.path.join(os.path.dirname(SAMPLE), "tree.out")))


if __name__ == "__main__":
    main()
