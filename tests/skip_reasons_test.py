#!/usr/bin/env python3
"""The list of skipped tests printed after a ctest run, read from ctest's log."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import skip_reasons  # noqa: E402


PASSED = "Test Passed.\n"
SKIPPED = "Test Pass Reason:\nSkip regular expression found in output. Regex=[\\[  SKIPPED \\]]\n"


def record(number, name, output, verdict=PASSED):
    """One test's record as ctest writes it into LastTest.log, with ctest's verdict."""
    return (f"{number}/4 Testing: {name}\n{number}/4 Test: {name}\n"
            f'Command: "/bin/{name}"\nDirectory: /b\n"{name}" start time: Jan 03 11:09 UTC\n'
            f"Output:\n----------------------------------------------------------\n{output}"
            "<end of output>\nTest time =   0.01 sec\n"
            f"----------------------------------------------------------\n{verdict}"
            f'"{name}" end time: Jan 03 11:09 UTC\n"{name}" time elapsed: 00:00:00\n'
            "----------------------------------------------------------\n\n")


GTEST_SKIPPED = ("[ RUN      ] Reader.SharedFiles\n/src/t.cpp:435: Skipped\n"
                 "SKIP: no ../shared beside\n  the repository\n[  SKIPPED ] Reader.SharedFiles (0 ms)\n"
                 "[  SKIPPED ] 1 test, listed below:\n")


LOG = ("Start testing: Jan 03 11:09 UTC\n----------------------------------------------------------\n"
       + record(1, "Reader.SharedFiles", GTEST_SKIPPED, SKIPPED)
       + record(2, "faults_full_disk", "skipped: needs root to mount a small file system\n",
                "Test Pass Reason:\nSkip return code found.\n")
       + record(3, "Split.SkipsLinks", "[ RUN      ] Split.SkipsLinks\nthe name is skipped: a link\n"
                "[       OK ] Split.SkipsLinks (1 ms)\n")
       # A test binary run whole passes though one of its cases skipped.
       + record(4, "reader_test_in_one_process", GTEST_SKIPPED + "[  PASSED  ] 18 tests.\n")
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
            # The run under way writes LastTest.log.tmp; the plain name is the run before.
            with open(os.path.join(build, "Testing", "Temporary", "LastTest.log.tmp"), "w") as f:
                f.write(record(1, "Split.SkipsLinks", "[       OK ] Split.SkipsLinks (1 ms)\n"))
            self.assertEqual(run().stdout, "")
            self.assertEqual(listed.returncode, 0)
            self.assertEqual(listed.stdout.splitlines(), [
                "Skipped tests and why:",
                "  Reader.SharedFiles: SKIP: no ../shared beside the repository",
                "  faults_full_disk: needs root to mount a small file system",
            ])


if __name__ == "__main__":
    unittest.main()
