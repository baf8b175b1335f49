#!/usr/bin/env python3
"""The program's own figures, run by hand (never in CI): the interactive list of trees and
the View of a GEDCOM file, timed in tmux from Enter in the Action dialog to the window drawn.

    bench/ui_timing.py [-b BUILD_DIR] [--runs N] (--list | --view) FILE...

For each file prints "ui/list FILE SECONDS KB" (Enter on "Create List Of Trees" to the list's
heading drawn) or "ui/view FILE SECONDS" (Enter on "View GEDCOM file" to the record window
drawn), the least of N runs (default 3), and the program's peak resident memory. The screen is read every few milliseconds, so a
figure is at most that much late.
"""

import argparse
import os
import re
import shutil
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "tmux"))


def poll(s, found, timeout):
    """Reads the screen until found(text) holds; the time it first held."""
    deadline = time.monotonic() + timeout
    while True:
        text = s.text()
        if found(text):
            return time.monotonic()
        if time.monotonic() > deadline:
            raise AssertionError(f"not drawn after {timeout}s:\n{text}")
        time.sleep(0.002)


def timed_run(tmuxlib, path, view, timeout):
    """One run of the program on a link to path: the seconds from Enter to the window."""
    name = os.path.basename(path).upper()
    if not name.endswith(".GED"):
        name += ".GED"
    with tmuxlib.Session() as s:
        target = s.path(name)
        try:
            os.link(path, target)
        except OSError:
            shutil.copy(path, target)
        tmuxlib.open_file(s, name)
        s.wait_for("Action For GEDCOM File")
        if view:
            s.keys("M-v")
            s.wait_for(re.compile(r"\([•`]\) View GEDCOM file"))
        s.settle(quiet=0.2)
        start = time.monotonic()
        s.keys("Enter")
        if view:
            # The record window's frame and the header record's first line.
            end = poll(s, lambda t: "Record View" in t and "HEAD" in t, timeout)
        else:
            end = poll(s, lambda t: "TREE NO" in t and "Please wait" not in t, timeout)
        peak = 0
        with open(f"/proc/{s.pid()}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    peak = int(line.split()[1])
        s.keys("M-x")
        s.wait_exit(timeout=30)
        return end - start, peak


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-b", "--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--timeout", type=float, default=120)
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--list", action="store_true")
    group.add_argument("--view", action="store_true")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    os.environ.setdefault("STIRPEX_BIN", os.path.abspath(os.path.join(args.build, "stirpex")))
    os.environ.setdefault("STIRPEX_DATA", os.path.abspath(os.path.join(HERE, "..", "data")))
    import tmuxlib  # reads the environment above

    for path in args.files:
        runs = [timed_run(tmuxlib, os.path.abspath(path), args.view, args.timeout) for _ in range(args.runs)]
        best = min(seconds for seconds, _ in runs)
        peak = max(kb for _, kb in runs)
        print(f"ui/{'view' if args.view else 'list'} {path} {best:.3f} {peak}", flush=True)


if __name__ == "__main__":
    main()
