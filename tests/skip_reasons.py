#!/usr/bin/env python3
"""Prints each test of the last ctest run in BUILD_DIR that skipped, with its reason.

ctest lists a skipped test as "***Skipped" and shows none of its output, even with
--output-on-failure; it keeps that output in Testing/Temporary/LastTest.log. ctest runs
this after the tests (CTestCustom.cmake), so the test command says why a test skipped.
A test skips in one of two ways here: GoogleTest's GTEST_SKIP (its message stands between
"Skipped" and "[  SKIPPED ]") or a driver that prints "skipped: REASON" and exits 77.
Prints nothing when no test skipped, and never fails the run.

Usage: skip_reasons.py BUILD_DIR
"""
import os
import re
import sys

# One test's record in the log: its name, then its output.
RECORD = re.compile(r'^\d+/\d+ Test: (?P<name>.+?)\n.*?^Output:\n-+\n(?P<output>.*?)^<end of output>\n'
                    r'(?P<verdict>.*?)^"[^\n]*" time elapsed', re.S | re.M)
GTEST_SKIP = re.compile(r'^\S+:\d+: Skipped\n(?P<reason>.*?)^\[  SKIPPED \] ', re.S | re.M)
DRIVER_SKIP = re.compile(r'^skipped: (?P<reason>.+)$', re.M)


def skip_reason(output):
    """The reason a test with this output skipped, or None when it did not skip."""
    found = GTEST_SKIP.search(output) or DRIVER_SKIP.search(output)
    if not found:
        return None
    return " ".join(found.group("reason").split()) or "(no reason given)"


def skipped(log):
    """(name, reason) of every test in the log that skipped, in the order they ran."""
    # A test that passed may still print a skipped case's reason (a test binary run whole):
    # only ctest's own verdict says the test skipped.
    return [(m.group("name"), reason) for m in RECORD.finditer(log)
            if "Test Passed." not in m.group("verdict") and "Test Failed" not in m.group("verdict")
            and (reason := skip_reason(m.group("output"))) is not None]


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 0
    # ctest writes the log of the run under way to LastTest.log.tmp and renames it after this
    # script has run; the log of the run before stands under the plain name until then.
    temporary = os.path.join(sys.argv[1], "Testing", "Temporary")
    path = os.path.join(temporary, "LastTest.log.tmp")
    if not os.path.exists(path):
        path = os.path.join(temporary, "LastTest.log")
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            found = skipped(f.read())
    except OSError:
        return 0
    if found:
        print("Skipped tests and why:")
        for name, reason in found:
            print(f"  {name}: {reason}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
