#!/usr/bin/env python3
"""The program's own figures, run by hand (never in CI): the interactive list of trees, the
View of a GEDCOM file and Find Person's first answer, timed in tmux, each beside the batch
companion's job on the same file.

    bench/ui_timing.py [-b BUILD_DIR] [--runs N] [--batch] [--cpus LIST] (--list | --view | --find TEXT) FILE...

For each file prints "ui/JOB FILE SECONDS KB", the least of N runs (default 3) and the
program's peak resident memory:
  list  Enter on "Create List Of Trees" to the list's heading drawn;
  view  Enter on "View GEDCOM file" to the record window showing the file's first record,
        then "ready SECONDS": to the Record View shown, the file's index built;
  find  F7 to the Find Person dialog (the list of names made) plus Enter on the text to the
        first person found on screen: the time typing takes is left out; then "search
        SECONDS": Enter to the first person found alone.
With --batch each program run alternates with a run of the batch companion's own job
(trees, show HEAD, find TEXT) in a folder of its own, and the line goes on with
"batch SECONDS ratio RATIO" (least against least). The screen is read every few
milliseconds, so a figure is at most that much late.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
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


def peak_kb(pid):
    """The peak resident memory of the process, in KB."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def first_found(text, find):
    """True when the list of people found is drawn with its title and a first row under its heading."""
    if re.search(r"Find Person: " + re.escape(find) + r" \(\d+ found\)", text) is None:
        return False
    rows = text.split("\n")
    for i, row in enumerate(rows[:-1]):
        if re.search(r"XREF +NAME +BORN", row):
            return find.casefold() in rows[i + 1].casefold()
    return False


def cpu_list(text):
    """The CPUs of a list such as "8-11" or "2,4,6"."""
    cpus = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        cpus.update(range(int(first), int(last or first) + 1))
    return cpus


def timed_run(tmuxlib, path, job, find, timeout, cpus=None):
    """One run of the program on a link to path: the seconds of the job and the peak memory."""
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
        if cpus:
            os.sched_setaffinity(s.pid(), cpus)  # before the job: its threads inherit it
        if job != "list":
            s.keys("M-v")
            s.wait_for(re.compile(r"\([•`]\) View GEDCOM file"))
        s.settle(quiet=0.2)
        start = time.monotonic()
        s.keys("Enter")
        if job == "view":
            # The record window's title and the header record's first line; then the Record
            # View, which shows once the index is built.
            seconds = poll(s, lambda t: f" {name} " in t and "0 HEAD" in t, timeout) - start
            ready = poll(s, lambda t: "Record View" in t and "Please wait" not in t, timeout) - start
            seconds = (seconds, ready)
        elif job == "list":
            seconds = poll(s, lambda t: "TREE NO" in t and "Please wait" not in t, timeout) - start
        else:
            poll(s, lambda t: "Record View" in t and "0 HEAD" in t, timeout)
            s.settle(timeout=timeout, quiet=0.5)
            start = time.monotonic()
            s.keys("F7")
            listed = poll(s, lambda t: "Name contains:" in t, timeout)
            s.type(find)
            s.wait_for(find)
            s.settle(quiet=0.2)
            asked = time.monotonic()
            s.keys("Enter")
            shown = poll(s, lambda t: first_found(t, find), timeout)
            seconds = ((listed - start) + (shown - asked), shown - asked)
        peak = peak_kb(s.pid())
        s.keys("M-x")
        s.wait_exit(timeout=30)
        return seconds, peak


def batch_run(build, path, job, find, cpus=None):
    """One run of the batch companion's job like the program's, in a folder of its own: seconds."""
    command = {"list": ["trees", path], "view": ["show", path, "HEAD"], "find": ["find", path, find or ""]}[job]
    with tempfile.TemporaryDirectory(prefix="ui-batch-") as folder:
        shutil.copy(os.path.join(HERE, "..", "data", "RECORD.GRM"), folder)
        start = time.monotonic()
        subprocess.run([os.path.join(build, "stirpex-batch"), *command], cwd=folder,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False,
                       preexec_fn=(lambda: os.sched_setaffinity(0, cpus)) if cpus else None)
        return time.monotonic() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-b", "--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--timeout", type=float, default=300)
    parser.add_argument("--batch", action="store_true", help="alternate with the batch companion's job")
    parser.add_argument("--cpus", type=cpu_list, help="CPUs the program and the batch companion run on "
                        "(e.g. 8-11), so that reading the screen, left to the others, takes none of theirs")
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--list", action="store_true")
    group.add_argument("--view", action="store_true")
    group.add_argument("--find", metavar="TEXT")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    os.environ.setdefault("STIRPEX_BIN", os.path.join(build, "stirpex"))
    os.environ.setdefault("STIRPEX_DATA", os.path.abspath(os.path.join(HERE, "..", "data")))
    import tmuxlib  # reads the environment above

    job = "list" if args.list else "view" if args.view else "find"
    for path in args.files:
        path = os.path.abspath(path)
        runs, batch = [], []
        for _ in range(args.runs):
            runs.append(timed_run(tmuxlib, path, job, args.find, args.timeout, args.cpus))
            if args.batch:
                batch.append(batch_run(build, path, job, args.find, args.cpus))
        if job != "list":
            second = min(seconds[1] for seconds, _ in runs)
            runs = [(seconds[0], kb) for seconds, kb in runs]
        best = min(seconds for seconds, _ in runs)
        peak = max(kb for _, kb in runs)
        line = f"ui/{job} {path} {best:.3f} {peak}"
        if job != "list":
            line += f" {'ready' if job == 'view' else 'search'} {second:.3f}"
        if batch:
            line += f" batch {min(batch):.3f} ratio {best / min(batch):.2f}"
        print(line, flush=True)


if __name__ == "__main__":
    main()
