#!/usr/bin/env python3
"""The list of skipped tests printed after a ctest run, read from ctest's log."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import skip_reasons  # noqa: E402


def record(number, name, output):
    """One test's record as ctest writes it into LastTest.log."""
    return (f"{number}/3 Testing: {name}\n{number}/3 Test: {name}\n"
            f'Command: "/bin/{name}"\nDirectory: /b\n"{name}" start time: Jan 03 11:09 UTC\n'
            f"Output:\n----------------------------------------------------------\n{output}"
            "<end of output>\nTest time =   0.01 sec\n"
            "----------------------------------------------------------\nTest Passed.\n\n")


LOG = ("Start testing: Jan 03 11:09 UTC\n----------------------------------------------------------\n"
       + record(1, "Reader.SharedFiles", "[ RUN      ] Reader.SharedFiles\n/src/t.cpp:435: Skipped\n"
                "SKIP: no ../shared beside\n  the repository\n[  SKIPPED ] Reader.SharedFiles (0 ms)\n"
                "[  SKIPPED ] 1 test, listed below:\n")
       + record(2, "faults_full_disk", "skipped: needs root to mount a small file system\n")
       + record(3, "Split.SkipsLinks", "[ RUN      ] Split.SkipsLinks\nthe name is skipped: a link\n"
                "[       OK ] Split.SkipsLinks (1 ms)\n")
       + "End testing: Jan 03 11:09 UTC\n")


class SkipReasonsTest(unittest.TestCase):
    def test_each_skipped_test_is_named_with_its_reason_and_only_those(self):
        self.assertEqual(skip_reasons.skipped(LOG), [
            ("Reader.SharedFiles", "SKIP: no ../shared beside the repository"),
            ("faults_full_disk", "needs root to mount a small file system"),
        ])

    def test_the_run_prints_them_and_says_nothing_without_a_log_or_a_skip(self):
        with tempfile.TemporaryDirectory() as build:
            run = lambda: subprocess.run([sys.executable, skip_reasons.__file__, build],
                                         capture_output=True, text=True)
            nothing = run()
            self.assertEqual((nothing.returncode, nothing.stdout), (0, ""))
            os.makedirs(os.path.join(build, "Testing", "Temporary"))
            with open(os.path.join(build, "Testing", "Temporary", "LastTest.log"), "w") as f:
                f.write(LOG)
            listed = run()
            self.assertEqual(listed.returncode, 0)
            self.assertEqual(listed.stdout.splitlines(), [
                "Skipped tests and why:",
                "  Reader.SharedFiles: SKIP: no ../shared beside the repository",
                "  faults_full_disk: needs root to mount a small file system",
            ])


if __name__ == "__main__":
    unittest.main()
