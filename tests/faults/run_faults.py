#!/usr/bin/env python3
"""Fault cases for the batch companion: failing file operations, and the stops,
links, concurrent runs and low memory that a user's folder meets.

Each case runs stirpex-batch in a fresh temporary folder, usually with the
fault shim preloaded (see fault_shim.c); others send signals at every stage,
name outputs by symbolic links, run two jobs in one folder at once or limit the
address space. Each checks afterwards:
  - the program did not crash or hang, and its exit status is the expected one;
    where a case allows the program to get round the fault, a run that ends with
    status 0 must have written exactly what a run without the fault writes;
  - the program said exactly what the case expects, on standard output and error;
  - the source GEDCOM file is unchanged, byte for byte;
  - no file is left behind but the outputs the command is meant to write;
  - no file that existed before changed unless it is such an output;
  - the fault was really injected (otherwise the case would prove nothing).

Usage: run_faults.py --list | --list-known | CASE...   (exit 77: skipped)
Environment: STIRPEX_BATCH (the program), STIRPEX_FAULT_SHIM (the shim),
STIRPEX_FAULT_PROBE (the shim's self-test program).
"""
import fnmatch
import hashlib
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
TIMEOUT = 60

GED = "family.ged"

# What the program says for the failures provoked here: the first line of each, as it
# stands, is followed by a line that says which file and why.
MSG_OPEN = "Could Not Open A File.\n"
MSG_READ = "Could not read the GEDCOM file.\n"
MSG_EFWRITE = "fwrite error in efwrite\n"
MSG_EFSEEK = "fseek error in efseek\n"
MSG_CLOSE = "Fatal error closing a file\n"
MSG_MEMORY = "GEDCOM ERROR:  Memory Error Number 3 has occurred\n"
MSG_SPLIT_ALL = "All trees split into separated GEDCOM files Splitall.out shows the names of these files.\n"

FULL = "No space left on device"
EIO = "Input/output error"
EROFS = "Read-only file system"
EACCES = "Permission denied"
ENOENT = "No such file or directory"

# The six random characters of a temporary name.
RANDOM = r"[A-Za-z0-9]{6}"


def gedhash(code):
    """The message of a numbered index error."""
    return f"GEDCOM ERROR:  GEDHASH Error Number {code} has occurred\n"


def why(first, what, reason):
    """A message as a regex: its first line as it stands, then what failed (a regex, such as
    "writing tree\\.out") and the reason."""
    return re.escape(first) + what + re.escape(f": {reason}\n")


# Bytes an output holds before it writes them: a fault inside the last of them shows when the
# file is closed.
OUTPUT_BUFFER = 65536


def full_disk_says(name, whole, after):
    """What the program says when writing the output name (a regex), of whole bytes, fails
    after the first after bytes: at a write of a full buffer, or when the file is closed."""
    written = whole - whole % OUTPUT_BUFFER  # what goes out before the close
    return why(MSG_EFWRITE if after < written else MSG_CLOSE, f"writing {re.escape(name)}", FULL)


def split_size(c):
    """Bytes of the split of I1 that a run without faults writes."""
    c.run(["split", GED, "I1", "--output", "ref.ged"], outputs=("ref.ged",), status=0, says=SPLIT_DROPS)
    whole = os.path.getsize(os.path.join(c.cwd, "ref.ged"))
    os.remove(os.path.join(c.cwd, "ref.ged"))
    return whole


def on_index(c, code, verb, reason):
    """A numbered error of the index file in the case's folder, with what failed."""
    return why(gedhash(code), re.escape(f"{verb} the index file {c.cwd}/GDH") + RANDOM, reason)


def message(*parts):
    """The whole of what the program says: the regex parts one after the other."""
    return re.compile("".join(parts), re.S)


def plain(text):
    return re.escape(text)


# What a split of I1 with the default 50 generations says after its file is written: the
# lines of descent of the generated file run deeper, and the pointer past the limit is dropped.
SPLIT_DROPS = "1 pointer to a record left out of the new file was dropped.\n"


# The free-space test before the sort: both boxes, with the bytes free and those needed.
NO_SPACE = re.compile(r"Not enough disk space free\. Available:\t\t\d+\nRequired: \d+\n")
# Seams of the batch companion: the index wholly in its files on disk (as in a file too
# large for the index's memory), and the sort's blocks as small as they were.
INDEX_ON_DISK = {"STIRPEX_INDEX_MEMORY": "0"}
# An xref map too small for the file's xrefs: the rest are kept in the index's files on disk,
# in the order of their hashes.
XREFS_PAST_THE_MAP = {"STIRPEX_INDEX_MEMORY": "20000"}
SMALL_SORT_BLOCKS = {"STIRPEX_SORT_BLOCK": "20000"}
SPLIT_ON_THREADS = {"STIRPEX_SPLIT_THREADS": "4"}
SPLIT_ON_ONE_THREAD = {"STIRPEX_SPLIT_THREADS": "1"}


# ---------------------------------------------------------------------------
# Fixtures

def write_gedcom(path, families, trees=3, eol="\r\n"):
    """A GEDCOM file of `trees` unconnected lines of descent, `families` families
    in all, with a submitter after the header and a source cited from every tree.
    Individuals are numbered I1.., families F1..; every individual has a name."""
    lines = ["0 HEAD", "1 SOUR FAULTGEN", "1 SUBM @U1@", "1 GEDC", "2 VERS 5.5",
             "1 CHAR ASCII", "0 @U1@ SUBM", "1 NAME Fault Tester"]
    indi, fam = [], []
    next_i = 1
    per_tree = max(1, families // trees)
    for t in range(trees):
        husband = None
        count = per_tree if t < trees - 1 else families - per_tree * (trees - 1)
        for g in range(count):
            f = len(fam) + 1
            if husband is None:
                husband = next_i
                next_i += 1
                indi.append([husband, f"Root{t} /Line{t}/", [], []])
            wife = next_i
            kids = [next_i + 1, next_i + 2]
            next_i += 3
            indi.append([wife, f"Wife{g} /Gen{g}/", [], []])
            for k in kids:
                indi.append([k, f"Kid{k} /Gen{g}/", [f], []])
            by_id = {r[0]: r for r in indi[-4:]}
            for r in indi:
                if r[0] == husband:
                    r[3].append(f)
            by_id[wife][3].append(f)
            fam.append((f, husband, wife, kids))
            husband = kids[0]
    for num, name, famc, fams in indi:
        lines += [f"0 @I{num}@ INDI", f"1 NAME {name}", "1 SEX U"]
        lines += [f"1 FAMC @F{x}@" for x in famc]
        lines += [f"1 FAMS @F{x}@" for x in fams]
        if num % 97 == 1:
            lines.append("1 SOUR @S1@")
    for f, h, w, kids in fam:
        lines += [f"0 @F{f}@ FAM", f"1 HUSB @I{h}@", f"1 WIFE @I{w}@"]
        lines += [f"1 CHIL @I{k}@" for k in kids]
    lines += ["0 @S1@ SOUR", "1 TITL Parish register", "0 TRLR"]
    with open(path, "wb") as out:
        out.write((eol.join(lines) + eol).encode("ascii"))
    return len(indi)


def write_loners(path, count):
    """A GEDCOM file of count individuals without any link: one tree, one report line each."""
    lines = ["0 HEAD", "1 CHAR ASCII"]
    for i in range(1, count + 1):
        lines += [f"0 @I{i}@ INDI", f"1 NAME Lone{i} /Person/"]
    lines.append("0 TRLR")
    with open(path, "wb") as out:
        out.write(("\r\n".join(lines) + "\r\n").encode("ascii"))


# Report lines the external sort takes at most: 140 blocks of 298 lines.
MAX_REPORT_LINES = 140 * 298

BIG = 700    # families: well over the ~700 xrefs the in-memory index holds
SMALL = 10   # families: the index stays in memory


# ---------------------------------------------------------------------------
# Running and checking

def wait_output(c, proc, hang):
    """What the started program says until it ends; killed, with the problem hang, when it
    does not end in time."""
    try:
        out, _ = proc.communicate(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, _ = proc.communicate()
        c.problems.append(hang)
    return out.decode("latin-1")


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def snapshot(dirs):
    files = {}
    for d in dirs:
        for name in os.listdir(d):
            p = os.path.join(d, name)
            if os.path.isfile(p):
                files[p] = digest(p)
            elif os.path.isdir(p):
                files[p] = "folder"  # a folder left behind is a leftover too
    return files


class Case:
    """One run of the program in its own folder, and the checks after it."""

    def __init__(self, name):
        self.name = name
        self.root = tempfile.mkdtemp(prefix=f"stirpex-faults-{name}-")
        self.cwd = os.path.join(self.root, "work")
        self.other = os.path.join(self.root, "elsewhere")
        os.mkdir(self.cwd)
        os.mkdir(self.other)
        self.log = os.path.join(self.root, "faults.log")
        self.problems = []

    def gedcom(self, families=BIG, **kw):
        """Writes the source GEDCOM file, user files beside it and in the other folder whose
        names resemble the program's temporary files, and earlier outputs of every name the
        cases write, which a failed or stopped run must leave exactly as they are."""
        self.source = os.path.join(self.cwd, GED)
        write_gedcom(self.source, families, **kw)
        for where in (self.cwd, self.other):
            with_decoys(self, where)
        for name in EARLIER_OUTPUTS:
            self.put(name, f"an earlier {name}\n")
        for name in EARLIER_OUTPUTS_ELSEWHERE:
            self.put(name, f"an earlier {name}\n", self.other)
        return self.source

    def put(self, name, text="keep me\n", where=None):
        p = os.path.join(where or self.cwd, name)
        with open(p, "w") as f:
            f.write(text)
        return p

    def _program(self):
        batch = os.environ.get("STIRPEX_BATCH")
        if not batch or not os.path.exists(batch):
            print("skipped: STIRPEX_BATCH is not set to the program")
            sys.exit(SKIP)
        return os.path.abspath(batch)

    def _env(self, faults):
        env = dict(os.environ)
        env.pop("LD_PRELOAD", None)
        # The batch companion's seams: an index all on disk, the sort's old blocks.
        env.update(getattr(self, "seams", {}))
        if faults is not None:
            shim = os.environ.get("STIRPEX_FAULT_SHIM")
            if not shim or not os.path.exists(shim):
                print("skipped: STIRPEX_FAULT_SHIM is not set to the shim")
                sys.exit(SKIP)
            env["LD_PRELOAD"] = os.path.abspath(shim)
            env["STIRPEX_FAULT_LOG"] = self.log
            env.update({f"STIRPEX_FAULT_{k}": str(v) for k, v in faults.items()})
        return env

    def reference(self, args, outputs):
        """Digests of the outputs (relative to the case root) of a run without faults
        in a copy of the case's folders."""
        for d in (self.cwd, self.other):
            if any(os.path.islink(os.path.join(d, n)) for n in os.listdir(d)):
                raise RuntimeError("a reference run would write through a link to the originals")
        copy = tempfile.mkdtemp(prefix=f"stirpex-faults-{self.name}-ref-")
        try:
            for d in ("work", "elsewhere"):
                shutil.copytree(os.path.join(self.root, d), os.path.join(copy, d), symlinks=True)
            subprocess.run([self._program()] + args, cwd=os.path.join(copy, "work"),
                           env=self._env(None), capture_output=True, timeout=TIMEOUT)
            result = {}
            for d in ("work", "elsewhere"):
                for name in os.listdir(os.path.join(copy, d)):
                    p = os.path.join(copy, d, name)
                    if self._allowed(os.path.join(self.root, d, name), outputs):
                        result[f"{d}/{name}"] = digest(p)
            return result
        finally:
            shutil.rmtree(copy, ignore_errors=True)

    def run(self, args, faults=None, outputs=(), status=None, says="", injected=None,
            repeats=None, refuse=False, expected=None, finished=(), memory_kb=None,
            source_cut=False):
        """Runs the program with the given fault settings and checks the result.

        outputs: globs (base names, or paths relative to the case root) of files the
          command may create or change, "!"-globs for files among them to spare;
        status: the expected exit status; None: either a failure (not 0), or success
          with exactly the outputs of a run without faults;
        says: all that the program writes to its standard output and error, exactly
          (a text, or a compiled regex that must match all of it);
        injected: the shim's log must show a fault of this operation in this run;
        repeats: most times one message line may be repeated (a box each in the program);
        refuse: the command must be refused: a message, and nothing written at all;
        expected: digests of the outputs a successful run must write, in place of a
          run without faults;
        finished: globs of outputs that a job of the command finishes before the fault
          comes (split-all's report): a failed run leaves them as a run without faults
          writes them; every other output stays as it was;
        memory_kb: the program's address space is limited to so many KiB (ulimit -v);
        source_cut: the fault itself cuts the source short (it is not checked to stay)."""
        batch = self._program()
        env = self._env(faults)
        if expected is None and (status is None or finished) and not refuse:
            expected = self.reference(args, outputs)
        dirs = [self.cwd, self.other]
        before = snapshot(dirs)
        source_digest = digest(self.source)
        if os.path.exists(self.log):
            os.remove(self.log)  # the faults of this run only
        def limit():
            if memory_kb:
                resource.setrlimit(resource.RLIMIT_AS, (memory_kb * 1024, memory_kb * 1024))
        try:
            proc = subprocess.run([batch] + args, cwd=self.cwd, env=env, capture_output=True,
                                  timeout=TIMEOUT, preexec_fn=limit)
        except subprocess.TimeoutExpired:
            self.problems.append(f"hang: no end within {TIMEOUT} s")
            return None
        out = (proc.stdout + proc.stderr).decode("latin-1")
        self.output = out
        if "not available yet" in out:
            print(f"skipped: the command is not built yet: {out.strip()}")
            sys.exit(SKIP)
        rc = proc.returncode
        if rc < 0:
            self.problems.append(f"crash: killed by signal {-rc}")
        if re.search(r"AddressSanitizer|runtime error:|Segmentation fault", out):
            self.problems.append("sanitizer or crash report in the output")
        after = snapshot(dirs)
        if refuse:
            changed = sorted(os.path.relpath(p, self.root) for p in after
                             if p != self.source and before.get(p) != after[p])
            if changed:
                self.problems.append(f"written although refused: {', '.join(changed)}")
        elif status is None and rc == 0:
            got = {os.path.relpath(p, self.root): d for p, d in after.items()
                   if self._allowed(p, outputs)}
            if got != expected:
                wrong = sorted(k for k in set(got) | set(expected) if got.get(k) != expected.get(k))
                self.problems.append("exit status 0, but the outputs differ from the expected ones "
                                     f"(a wrong result): {', '.join(wrong)}")
        if status is not None and rc != status:
            self.problems.append(f"exit status {rc}, expected {status}")
        if not (says.fullmatch(out) if isinstance(says, re.Pattern) else out == says):
            want = says.pattern if isinstance(says, re.Pattern) else says
            self.problems.append(f"the program said {out[:300]!r}, expected {want[:300]!r}")
        if repeats is not None:
            lines = [l for l in out.splitlines() if l.strip()]
            worst = max((lines.count(l) for l in set(lines)), default=0)
            if worst > repeats:
                self.problems.append(f"one message repeated {worst} times (at most {repeats})")
        if not os.path.exists(self.source):
            self.problems.append("the source GEDCOM file is gone")
        elif digest(self.source) != source_digest and not source_cut:
            self.problems.append("the source GEDCOM file changed")
        if rc != 0:
            self._check_outputs_kept(before, after, outputs, finished, expected)
        self._check_files(before, after, outputs)
        if injected:
            log = open(self.log).read() if os.path.exists(self.log) else ""
            if not re.search(rf"^{injected} ", log, re.M):
                self.problems.append(f"no {injected} fault was injected (the case proves nothing)")
        return proc

    def run_interrupted(self, args, faults, sig, outputs=(), finished=()):
        """Starts the program, sends it sig once the shim reports a slowed write, and checks
        that it ends as that signal ends a program (128 + its number in the shell), saying
        nothing, and leaves nothing behind: no temporary file, every earlier output as it was
        (finished: as in run)."""
        expected = self.reference(args, outputs) if finished else None
        env = self._env(faults)
        dirs = [self.cwd, self.other]
        before = snapshot(dirs)
        source_digest = digest(self.source)
        proc = subprocess.Popen([self._program()] + args, cwd=self.cwd, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        deadline = time.time() + TIMEOUT
        while time.time() < deadline and proc.poll() is None:
            if os.path.exists(self.log) and "slow " in open(self.log).read():
                break
            time.sleep(0.01)
        time.sleep(0.2)
        if proc.poll() is not None:
            self.problems.append("the program ended before it could be interrupted")
        proc.send_signal(sig)
        self.output = wait_output(self, proc, "hang after the signal")
        if proc.returncode != -sig:
            self.problems.append(f"exit status {proc.returncode}, expected the end by signal {int(sig)}")
        if self.output:
            self.problems.append(f"the program said {self.output[:300]!r} when interrupted")
        if digest(self.source) != source_digest:
            self.problems.append("the source GEDCOM file changed")
        after = snapshot(dirs)
        self._check_outputs_kept(before, after, outputs, finished, expected)
        self._check_files(before, after, outputs)

    def _check_outputs_kept(self, before, after, outputs, finished=(), expected=None):
        """After a failed or stopped run: every output that existed is as it was, and no new
        file stands under an output's name but the finished outputs, as a run without faults
        writes them (a split of all trees places none of its files unless it places them all)."""
        for p in sorted(after):
            if not self._allowed(p, outputs):
                continue
            rel = os.path.relpath(p, self.root)
            if self._allowed(p, finished):
                if expected is not None and after[p] != expected.get(rel):
                    self.problems.append(f"a finished output is not what a run without faults writes: {rel}")
            elif p in before:
                if after[p] != before[p]:
                    self.problems.append(f"an earlier output changed by a failed run: {rel}")
            else:
                self.problems.append(f"an output left by a failed run: {rel}")

    def _allowed(self, path, outputs):
        """True when path matches an output glob and no "!"-glob (a file to spare)."""
        rel = os.path.relpath(path, self.root)
        base = os.path.basename(path)

        def hit(g):
            return fnmatch.fnmatchcase(rel if "/" in g else base, g)
        if any(hit(g[1:]) for g in outputs if g.startswith("!")):
            return False
        return any(hit(g) for g in outputs if not g.startswith("!"))

    def _check_files(self, before, after, outputs):
        for p, d in before.items():
            if p == self.source or self._allowed(p, outputs):
                continue
            if p not in after:
                self.problems.append(f"existing file removed: {os.path.relpath(p, self.root)}")
            elif after[p] != d:
                self.problems.append(f"existing file changed: {os.path.relpath(p, self.root)}")
        for p in after:
            if p not in before and not self._allowed(p, outputs):
                self.problems.append(f"left behind: {os.path.relpath(p, self.root)}")

    def finish(self):
        if self.problems:
            print(f"FAIL {self.name}")
            for p in self.problems:
                print(f"  - {p}")
            out = getattr(self, "output", "")
            if out:
                print("  program output (repeated lines counted):")
                seen = {}
                for line in out.splitlines():
                    seen[line] = seen.get(line, 0) + 1
                for line, n in list(seen.items())[:30]:
                    print(f"    {line[:200]}" + (f"   [x{n}]" if n > 1 else ""))
            if os.path.exists(self.log):
                print("  injected faults (first lines):")
                with open(self.log) as f:
                    print("    " + "    ".join(f.readlines()[:8]))
            print(f"  files kept in {self.root}")
            return 1
        shutil.rmtree(self.root, ignore_errors=True)
        print(f"ok {self.name}")
        return 0


# Outputs of each command (base-name globs).
TREES_OUT = ("tree.out", "splitall.in")
# Reads of the source, in file sizes, by which split-all has made its list of trees and
# begun its splits (the index, the list's graph and its check for an individual).
SPLIT_PHASE_READ = 8
SPLIT_ALL_OUT = ("tree.out", "splitall.in", "splitall.out", "Comp??.???")

# Earlier outputs every case starts with, in its folder and in the other one.
EARLIER_OUTPUTS = ("tree.out", "splitall.in", "splitall.out", "new.ged")
EARLIER_OUTPUTS_ELSEWHERE = ("tree.out", "list.txt", "new.ged")


# ---------------------------------------------------------------------------
# Cases

CASES = {}
# Cases that show a fault not fixed yet: name -> the fault. CTest registers them
# disabled (run them by hand: run_faults.py NAME).
KNOWN_FAULTS = {}


def case(fn):
    CASES[fn.__name__] = fn
    return fn


def with_decoys(c, where=None):
    """Files of the user's whose names the program's temporary files resemble."""
    for n in ("out", "tempsort", "temptree", "tempname", "out.out", "tempsort.out", "temptree.out",
              "tempname.out", "GDH000000", "notes.txt"):
        c.put(n, f"user file {n}\n", where)


@case
def clean_trees(c):
    """Without faults the tree report leaves only its outputs and spares user files."""
    c.gedcom()
    c.run(["trees", GED], outputs=TREES_OUT, status=0)
    report = os.path.join(c.cwd, "tree.out")
    if not os.path.exists(report) or os.path.getsize(report) < 66 * 2000:
        c.problems.append("tree.out missing or too short")


@case
def clean_trees_report_elsewhere(c):
    """The report's temporary files live beside the report and go away too."""
    c.gedcom()
    c.run(["trees", GED, "../elsewhere/list.txt"],
          outputs=("splitall.in", "elsewhere/list.txt"), status=0)


@case
def clean_split(c):
    c.gedcom()
    c.run(["split", GED, "I1", "--output", "new.ged"], outputs=("new.ged",), status=0, says=SPLIT_DROPS)


@case
def clean_split_all(c):
    c.gedcom(SMALL)
    c.put("CompAA.AAA", "an earlier split\n")  # never overwritten: its name is skipped
    c.run(["split-all", GED], outputs=SPLIT_ALL_OUT + ("!CompAA.AAA",), status=0,
          says=MSG_SPLIT_ALL)
    if not os.path.exists(os.path.join(c.cwd, "CompAA.AAB")):
        c.problems.append("the first new file is not CompAA.AAB")


@case
def index_disk_full_at_creation(c):
    """The index file cannot even be laid out: GEDHASH 408, and no wrong report."""
    c.seams = INDEX_ON_DISK
    c.gedcom()
    c.run(["trees", GED], faults={"WRITE": "GDH*"}, outputs=TREES_OUT,
          says=message(on_index(c, 408, "writing", FULL)), injected="write", repeats=10)


@case
def index_disk_full_while_filling(c):
    """The disk fills up while the xrefs on disk are written during the build."""
    c.seams = INDEX_ON_DISK
    c.gedcom()
    c.run(["trees", GED], faults={"WRITE": "GDH*", "WRITE_AFTER": 60000},
          outputs=TREES_OUT, says=message(on_index(c, 408, "writing", FULL)), injected="write",
          repeats=10)


@case
def index_disk_full_split(c):
    c.seams = INDEX_ON_DISK
    c.gedcom()
    c.run(["split", GED, "I1", "--output", "new.ged"],
          faults={"WRITE": "GDH*", "WRITE_AFTER": 60000}, outputs=("new.ged",),
          says=message(on_index(c, 408, "writing", FULL), plain(SPLIT_DROPS)), injected="write", repeats=10)


@case
def index_xrefs_past_the_map_disk_full(c):
    """The disk fills up while the xrefs that the map has no room for are written: they go
    on in memory, and the report is what it would be."""
    c.seams = XREFS_PAST_THE_MAP
    c.gedcom()
    c.run(["trees", GED], faults={"WRITE": "GDH*", "WRITE_AFTER": 30000}, outputs=TREES_OUT,
          says=message(on_index(c, 408, "writing", FULL)), injected="write")


@case
def index_xrefs_past_the_map_read_error(c):
    """Reading back the xrefs that the map has no room for fails (while they are sorted, on
    a helper thread and then again on the program's own, as a split looks its records up)."""
    c.seams = XREFS_PAST_THE_MAP
    c.gedcom()
    c.run(["split", GED, "I1", "--output", "new.ged"], faults={"READ": "GDH*", "READ_AFTER": 10000},
          outputs=("new.ged",),
          status=255, says=message(on_index(c, 402, "reading", EIO), plain("Could not read the index file.\n")),
          injected="read")


@case
def report_disk_full(c):
    """Writing the report itself fails: a message, not a silently short report."""
    c.gedcom()
    c.run(["trees", GED], faults={"WRITE": "tree.out.*", "WRITE_AFTER": 5000},
          outputs=TREES_OUT, says=message(why(MSG_EFWRITE, "writing tree\\.out", FULL)),
          injected="write")


@case
def report_close_fails(c):
    c.gedcom()
    c.run(["trees", GED], faults={"CLOSE": "tree.out.*"}, outputs=TREES_OUT, status=255,
          says=message(why(MSG_CLOSE, "closing tree\\.out", EIO)), injected="close")


@case
def sort_disk_full_block_phase(c):
    """The report's lines go into the sort's runs as they are listed: the disk fills while
    they are written, and the report must not come out short."""
    c.seams = SMALL_SORT_BLOCKS
    c.gedcom()
    c.run(["trees", GED], faults={"WRITE": "tempsort*", "WRITE_AFTER": 30000},
          outputs=TREES_OUT, status=255,
          says=message(why(MSG_EFWRITE, plain(f"writing {c.cwd}/tempsort") + RANDOM + r"\.out", FULL)),
          injected="write")


@case
def report_names_disk_full(c):
    """While the trees are marked over the graph of the records, the records' names wait in a
    file of their own: the disk fills while it is written, and the report must not come out
    short."""
    c.gedcom()
    c.run(["trees", GED], faults={"WRITE": "tempname*", "WRITE_AFTER": 3000},
          outputs=TREES_OUT, status=255,
          says=message(why(MSG_EFWRITE, plain(f"writing {c.cwd}/tempname") + RANDOM + r"\.out", FULL)),
          injected="write")


@case
def join_disk_full(c):
    """Past the xref map the trees are marked from the file's records and pointers, which wait
    in files of their own: the disk fills while they are written (early, and late in the
    read), and the job ends naming the file, leaving none of them."""
    c.seams = XREFS_PAST_THE_MAP
    for after in (3000, 200000):
        c.gedcom()
        c.run(["trees", GED], faults={"WRITE": "tempname*", "WRITE_AFTER": after},
              outputs=TREES_OUT, status=255,
              says=message(why(MSG_EFWRITE, plain(f"writing {c.cwd}/tempname") + RANDOM + r"\.out", FULL)),
              injected="write")


@case
def sort_disk_full_merge(c):
    """The disk fills while a merge pass writes its runs: the last pass writes the report
    itself, so a small fan-in makes the passes before it."""
    c.seams = {**SMALL_SORT_BLOCKS, "STIRPEX_SORT_FAN_IN": "2"}
    c.gedcom()
    c.run(["trees", GED], faults={"WRITE": "out*", "WRITE_AFTER": 30000},
          outputs=TREES_OUT, status=255,
          says=message(why(MSG_EFWRITE, plain(f"writing {c.cwd}/out") + RANDOM + r"\.out", FULL)),
          injected="write")


@case
def sort_read_error_merge(c):
    """Reading the sorted blocks back during the merge fails: the runs are read at their
    places, so the message is that of a failed seek."""
    c.seams = SMALL_SORT_BLOCKS
    c.gedcom()
    c.run(["trees", GED], faults={"READ": "tempsort*", "READ_AFTER": 3000}, outputs=TREES_OUT,
          status=255,
          says=message(why(MSG_EFSEEK, plain(f"reading {c.cwd}/tempsort") + RANDOM + r"\.out", EIO)),
          injected="read")


@case
def sort_free_space_too_small(c):
    """The free-space test before the sort fails: both boxes, then the end."""
    c.gedcom()
    c.run(["trees", GED], faults={"FREE": 100000}, outputs=TREES_OUT, status=255,
          says=NO_SPACE, injected="statv?fs")


@case
def split_disk_full(c):
    c.gedcom()
    whole = split_size(c)
    c.put("new.ged", "an older version of the output\n")
    c.run(["split", GED, "I1", "--output", "new.ged"],
          faults={"WRITE": "new.ged.*", "WRITE_AFTER": 3000}, outputs=("new.ged",),
          says=message(full_disk_says("new.ged", whole, 3000)), injected="write")


@case
def split_disk_full_at_each_stage(c):
    """The disk fills up at the first byte, inside the header, inside the records and
    in the trailer of the new file. A fault in the last part that stdio holds in its
    buffer shows when the file is closed."""
    c.gedcom()
    whole = split_size(c)
    for after in (0, 1, 40, whole // 2, whole - 8, whole - 1):
        c.run(["split", GED, "I1", "--output", "new.ged"],
              faults={"WRITE": "new.ged.*", "WRITE_AFTER": after}, outputs=("new.ged",),
              says=message(full_disk_says("new.ged", whole, after)), injected="write")


@case
def report_disk_full_at_each_stage(c):
    """The same for the report: at its heading, inside the lines, at its last byte."""
    c.gedcom()
    size = 67 + 66 * 2104  # heading and one line per listed record
    write = why(MSG_EFWRITE, "writing tree\\.out", FULL)
    close = why(MSG_CLOSE, "writing tree\\.out", FULL)
    for after, says in ((0, write), (30, write), (67, write), (100000, write), (size - 1, close)):
        c.run(["trees", GED], faults={"WRITE": "tree.out.*", "WRITE_AFTER": after},
              outputs=TREES_OUT, says=message(says), injected="write")


@case
def split_all_disk_full(c):
    c.gedcom(SMALL)
    c.run(["split-all", GED], faults={"WRITE": "Comp*", "WRITE_AFTER": 300},
          outputs=SPLIT_ALL_OUT, says=message(why(MSG_CLOSE, "writing CompAA\\.AAA", FULL)),
          injected="write")


def split_all_names(c):
    """The names of the split-all files in the case's folder, in order."""
    return sorted(n for n in os.listdir(c.cwd) if fnmatch.fnmatchcase(n, "Comp??.???"))


@case
def split_all_stopped_or_failed_midway_leaves_the_folder(c):
    """After an earlier split of all trees, a split stopped by a signal or failing on a full
    disk once some of its trees are written leaves the folder as the earlier run did, byte
    for byte (its files, tree.out, splitall.in, splitall.out), with no file or folder of its
    own; the next run then numbers its files on from the earlier run's last. The trees are
    split on four threads, whatever the machine has."""
    c.seams = SPLIT_ON_THREADS
    # Four files are written at once: each write waits longer, so the run outlasts the signal.
    stopped_or_failed_midway(c, slow_us=500000)


@case
def split_all_on_one_thread_stopped_or_failed_midway_leaves_the_folder(c):
    """As split_all_stopped_or_failed_midway_leaves_the_folder, the trees split one by one."""
    c.seams = SPLIT_ON_ONE_THREAD
    stopped_or_failed_midway(c, slow_us=100000)


def stopped_or_failed_midway(c, slow_us):
    """The body of the two cases of a split of all trees stopped or failing midway, each
    write to a new file slowed by slow_us microseconds for the signals."""
    c.gedcom(SMALL, trees=6)
    c.run(["split-all", GED], outputs=SPLIT_ALL_OUT, status=0, says=MSG_SPLIT_ALL)
    earlier = split_all_names(c)
    kept = snapshot([c.cwd])
    faults = [
        lambda: c.run_interrupted(["split-all", GED], {"SLOW": "Comp*", "SLOW_US": slow_us}, signal.SIGINT,
                                  outputs=SPLIT_ALL_OUT),
        lambda: c.run_interrupted(["split-all", GED], {"SLOW": "Comp*", "SLOW_US": slow_us}, signal.SIGTERM,
                                  outputs=SPLIT_ALL_OUT),
        # The disk is full once two new files at least are written whole.
        lambda: c.run(["split-all", GED], faults={"WRITE": "Comp*", "WRITE_AFTER": 2 * split_all_file_size(c) + 1},
                      outputs=SPLIT_ALL_OUT, says=message(why(MSG_CLOSE, r"writing CompAA\.AA[A-Z]", FULL)),
                      injected="write"),
    ]
    for run in faults:
        run()
        if snapshot([c.cwd]) != kept:
            c.problems.append(f"the folder changed: now {split_all_names(c)}, was {earlier}")
    c.run(["split-all", GED], outputs=SPLIT_ALL_OUT, status=0, says=MSG_SPLIT_ALL)
    listed = re.findall(r"^\s*\d+\s+(Comp\w\w\.\w\w\w)\r$", read(c, "splitall.out").decode(), re.M)
    if listed != [splitall_name_after(earlier[-1], i) for i in range(1, len(earlier) + 1)]:
        c.problems.append(f"the next run named its files {listed}, after the earlier {earlier}")


def splitall_name_after(name, steps):
    """The split-all name steps after name (CompAA.AAF, 1: CompAA.AAG)."""
    letters = name[4:6] + name[7:10]
    number = 0
    for ch in letters:
        number = number * 26 + ord(ch) - ord("A")
    number += steps
    out = ""
    for _ in range(5):
        out = chr(ord("A") + number % 26) + out
        number //= 26
    return f"{name[:4]}{out[:2]}.{out[2:]}"


def split_all_file_size(c):
    """Bytes of the largest split-all file in the case's folder."""
    return max(os.path.getsize(os.path.join(c.cwd, n)) for n in split_all_names(c))


def source_cut(c, args, outputs, when, finished=()):
    """Runs args while the source is cut to half its size, when (of the file's size) the
    shim's settings of the moment: the job stops and says so, naming the file."""
    size = os.path.getsize(c.source)
    c.run(args, faults={"CUT": GED, "CUT_TO": size // 2, **when(size)}, outputs=outputs,
          finished=finished, status=255, says=message(plain(f"{GED} changed while it was read.\n")), injected="cut",
          source_cut=True)


def after_the_index(size):
    """At the first read after the index's, which reads the file whole."""
    return {"CUT_AFTER": size + 1}


@case
def source_cut_during_trees(c):
    c.gedcom()
    source_cut(c, ["trees", GED], TREES_OUT, after_the_index)


@case
def source_cut_during_split(c):
    c.gedcom()
    source_cut(c, ["split", GED, "I1", "--output", "new.ged"], ("new.ged",), after_the_index)


@case
def source_cut_during_split_all(c):
    """Cut while the list of trees is made, and later while the trees are split: the list
    then stays as written, no new file stays."""
    c.gedcom(SMALL)
    source_cut(c, ["split-all", GED], SPLIT_ALL_OUT, after_the_index)
    c.gedcom(SMALL)
    source_cut(c, ["split-all", GED], SPLIT_ALL_OUT, lambda size: {"CUT_ON_OPEN": "Comp*"})


@case
def gedcom_unreadable_trees(c):
    c.gedcom()
    c.run(["trees", GED], faults={"OPEN": GED, "OPEN_MODE": "read"}, outputs=TREES_OUT,
          status=255, says=message(why(MSG_OPEN, "opening family\\.ged", EACCES)), injected="open")


@case
def gedcom_unreadable_split(c):
    c.gedcom()
    c.run(["split", GED, "I1", "--output", "new.ged"], faults={"OPEN": GED, "OPEN_MODE": "read"},
          outputs=("new.ged",), status=255, says=message(why(MSG_OPEN, "opening family\\.ged", EACCES)),
          injected="open")


@case
def gedcom_read_error(c):
    """The disk gives a read error half-way through the GEDCOM file."""
    c.gedcom()
    c.run(["trees", GED], faults={"READ": GED, "READ_AFTER": 60000}, outputs=TREES_OUT,
          says=message(why(MSG_READ, "reading family\\.ged", EIO)), injected="read")


@case
def cwd_readonly_trees(c):
    """A read-only current folder: neither index file nor tree list can be made."""
    c.seams = INDEX_ON_DISK
    c.gedcom()
    c.run(["trees", GED, "../elsewhere/tree.out"], faults={"RO_DIR": c.cwd},
          outputs=("elsewhere/tree.out",),
          says=message(why(gedhash(409), plain(f"creating the index file {c.cwd}/GDHXXXXXX"), EROFS),
                       why(MSG_OPEN, "creating splitall\\.in", EROFS)),
          injected="(open|mkstemp)", repeats=10)


@case
def cwd_readonly_xrefs_past_memory(c):
    """The xrefs past the index's memory cannot go to disk in a read-only folder: they stay
    in memory, and the split is what it would be."""
    c.seams = {"STIRPEX_INDEX_MEMORY": "1000"}
    c.gedcom()
    c.run(["split", GED, "I1", "--output", "../elsewhere/new.ged"], faults={"RO_DIR": c.cwd},
          outputs=("elsewhere/new.ged",),
          says=message(why(gedhash(409), plain(f"creating the index file {c.cwd}/GDHXXXXXX"), EROFS),
                       plain(SPLIT_DROPS)),
          injected="(open|mkstemp)", repeats=10)


@case
def cwd_readonly_small_trees(c):
    """The index fits in memory, but the tree list must go to the current folder."""
    c.gedcom(SMALL)
    c.run(["trees", GED, "../elsewhere/tree.out"], faults={"RO_DIR": c.cwd},
          outputs=("elsewhere/tree.out",), status=255,
          says=message(why(MSG_OPEN, "creating splitall\\.in", EROFS)), injected="open")


@case
def cwd_readonly_small_split(c):
    """A split whose index fits in memory needs nothing of the current folder."""
    c.gedcom(SMALL)
    c.run(["split", GED, "I1", "--output", "../elsewhere/new.ged"], faults={"RO_DIR": c.cwd},
          outputs=("elsewhere/new.ged",), status=0)


@case
def cwd_readonly_split(c):
    c.seams = INDEX_ON_DISK
    c.gedcom()
    c.run(["split", GED, "I1", "--output", "../elsewhere/new.ged"], faults={"RO_DIR": c.cwd},
          outputs=("elsewhere/new.ged",),
          says=message(why(gedhash(409), plain(f"creating the index file {c.cwd}/GDHXXXXXX"), EROFS),
                       plain(SPLIT_DROPS)),
          injected="(open|mkstemp)", repeats=10)


@case
def report_folder_readonly(c):
    """The report's folder is read-only: neither the report nor its temporary file can be made."""
    c.gedcom()
    c.run(["trees", GED, "../elsewhere/tree.out"], faults={"RO_DIR": c.other},
          outputs=("splitall.in",), status=255,
          says=message(why(MSG_OPEN, "creating \\.\\./elsewhere/tree\\.out", EROFS)), injected="open")


@case
def tree_list_disk_full(c):
    """The tree list cannot be written whole: no silently short list for split all."""
    c.gedcom()
    c.run(["trees", GED], faults={"WRITE": "splitall.in.*", "WRITE_AFTER": 20}, outputs=TREES_OUT,
          says=message(why(MSG_CLOSE, "writing splitall\\.in", FULL)), injected="write")


@case
def split_all_tree_list_unreadable(c):
    """The tree list just written cannot be read back: an end before any tree is split."""
    c.gedcom(SMALL)
    c.run(["split-all", GED], faults={"OPEN": "splitall.in.*", "OPEN_MODE": "read"},
          outputs=SPLIT_ALL_OUT, status=255, says=message(why(MSG_OPEN, "opening splitall\\.in", EACCES)),
          injected="open")


@case
def split_all_list_disk_full(c):
    c.gedcom(SMALL)
    c.run(["split-all", GED], faults={"WRITE": "splitall.out.*", "WRITE_AFTER": 100},
          outputs=SPLIT_ALL_OUT, says=message(why(MSG_CLOSE, "writing splitall\\.out", FULL)),
          injected="write")


# Signals during each stage of a job: (command, writes slowed so that the signal comes
# during them, microseconds each, signal, outputs, outputs an earlier job finished).
INTERRUPTS = [
    # The index build: its xrefs on disk are written in a few large pieces.
    (["trees", GED], "GDH*", 500000, signal.SIGINT, TREES_OUT, ()),
    # The join past the map: the records and pointers it spools, on threads.
    (["trees", GED], "tempname*", 20000, signal.SIGTERM, TREES_OUT, ()),
    (["trees", GED], "tempname*", 20000, signal.SIGINT, TREES_OUT, ()),
    (["trees", GED], "tempsort*", 20000, signal.SIGTERM, TREES_OUT, ()),  # the sort
    (["trees", GED], "tempsort*", 20000, signal.SIGINT, TREES_OUT, ()),  # a stop at its next step
    (["trees", GED], "tree.out.*", 100000, signal.SIGINT, TREES_OUT, ()),  # the report itself
    (["split", GED, "I1", "--output", "new.ged"], "GDH*", 500000, signal.SIGHUP, ("new.ged",), ()),
    (["split-all", GED], "Comp*", 100000, signal.SIGINT, SPLIT_ALL_OUT, ()),
    (["split-all", GED], "Comp*", 100000, signal.SIGTERM, SPLIT_ALL_OUT, ()),
]


@case
def interrupted_at_every_stage(c):
    """Ctrl-C (a stop at the job's next step), SIGTERM and SIGHUP at each stage of each job:
    the end by that signal, no temporary file left, every earlier output as it was; a split
    of all trees leaves none of its files, not even those of the trees split before."""
    c.seams = {**INDEX_ON_DISK, **SMALL_SORT_BLOCKS}  # an index file and a sort to slow down
    c.gedcom(SMALL, trees=6)
    big = os.path.join(c.root, "big.ged")
    write_gedcom(big, BIG)
    small = os.path.join(c.root, "small.ged")
    shutil.copy(c.source, small)
    for args, glob, micros, sig, outputs, finished in INTERRUPTS:
        # The index and the report must be long enough to be slowed; split all many trees.
        shutil.copy(small if args[0] == "split-all" else big, c.source)
        before = len(c.problems)
        c.run_interrupted(args, {"SLOW": glob, "SLOW_US": micros}, sig, outputs=outputs,
                          finished=finished)
        c.problems[before:] = [f"{' '.join(args[:1])} during {glob}, {sig.name}: {p}"
                               for p in c.problems[before:]]
        for name in os.listdir(c.cwd):
            if fnmatch.fnmatchcase(name, "Comp??.???"):
                os.remove(os.path.join(c.cwd, name))


@case
def outputs_named_by_links(c):
    """An output's name that is a symbolic link (to a file elsewhere, dangling, to a folder)
    is replaced by the output itself: nothing is written where the link points. A split-all
    name that is a link is skipped like any name that exists."""
    c.gedcom(SMALL)
    for name in EARLIER_OUTPUTS:
        os.remove(os.path.join(c.cwd, name))
    want_trees = c.reference(["trees", GED], TREES_OUT)
    want_split = c.reference(["split", GED, "I1", "--output", "new.ged"], ("new.ged",))
    want_list = c.reference(["trees", GED, "list.out"], ("list.out", "splitall.in"))
    victim = c.put("victim.txt", "the user's own file\n", c.other)

    def link(name, target):
        path = os.path.join(c.cwd, name)
        if os.path.lexists(path):
            os.remove(path)
        os.symlink(target, path)

    def regular(name, want):
        path = os.path.join(c.cwd, name)
        if os.path.islink(path) or not os.path.isfile(path):
            c.problems.append(f"{name} is still not a file of its own")
        elif want is not None and digest(path) != want:
            c.problems.append(f"{name} does not hold the output")

    link("tree.out", "../elsewhere/victim.txt")
    link("splitall.in", "../elsewhere/ghost.txt")
    c.run(["trees", GED], outputs=TREES_OUT, status=0)
    regular("tree.out", want_trees["work/tree.out"])
    regular("splitall.in", want_trees["work/splitall.in"])
    link("list.out", "../elsewhere")
    c.run(["trees", GED, "list.out"], outputs=("list.out", "splitall.in"), status=0)
    regular("list.out", want_list["work/list.out"])
    link("new.ged", "../elsewhere/made.ged")
    c.run(["split", GED, "I1", "--output", "new.ged"], outputs=("new.ged",), status=0)
    regular("new.ged", want_split["work/new.ged"])
    link("CompAA.AAA", "../elsewhere/comp.ged")
    link("splitall.out", "../elsewhere/victim.txt")
    c.run(["split-all", GED], outputs=SPLIT_ALL_OUT + ("!CompAA.AAA",), status=0, says=MSG_SPLIT_ALL)
    regular("splitall.out", None)
    if not os.path.islink(os.path.join(c.cwd, "CompAA.AAA")):
        c.problems.append("the split-all name that was a link was taken")
    with open(os.path.join(c.cwd, "splitall.out")) as f:
        if "CompAA.AAB" not in f.read():
            c.problems.append("the first new file is not CompAA.AAB")
    # (the victim, the folder and the targets that did not exist are checked by every run)
    if open(victim).read() != "the user's own file\n":
        c.problems.append("the file a link pointed to changed")


def reference_in(c, source, args, names):
    """The named outputs (bytes) of a run alone on a copy of source in a folder of its own."""
    folder = tempfile.mkdtemp(prefix=f"stirpex-faults-{c.name}-alone-")
    try:
        shutil.copy(source, folder)
        subprocess.run([c._program()] + args, cwd=folder, capture_output=True, timeout=TIMEOUT)
        out = {}
        for name in os.listdir(folder):
            if any(fnmatch.fnmatchcase(name, n) for n in names):
                with open(os.path.join(folder, name), "rb") as f:
                    out[name] = f.read()
        return out
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def run_together(c, commands):
    """Starts the commands at once in the case's folder; (status, output) of each."""
    procs = [subprocess.Popen([c._program()] + args, cwd=c.cwd, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, env=c._env(None)) for args in commands]
    outputs = [wait_output(c, p, "hang of a concurrent run") for p in procs]
    return [(p.returncode, out) for p, out in zip(procs, outputs)]


def read(c, name):
    with open(os.path.join(c.cwd, name), "rb") as f:
        return f.read()


@case
def concurrent_reports_in_one_folder(c):
    """Two lists of trees of different files at once in one folder: each output is one run's
    whole output, never one's followed by the tail of the other's."""
    c.gedcom(BIG)
    second = os.path.join(c.cwd, "second.ged")
    write_gedcom(second, BIG // 2, trees=7)
    alone = [reference_in(c, path, ["trees", os.path.basename(path)], TREES_OUT)
             for path in (c.source, second)]
    names = set(os.listdir(c.cwd))
    for _ in range(4):
        for status, out in run_together(c, (["trees", GED], ["trees", "second.ged"])):
            if status != 0 or out:
                c.problems.append(f"a concurrent run ended {status}, saying {out[:200]!r}")
        for name in TREES_OUT:
            if read(c, name) not in (alone[0][name], alone[1][name]):
                c.problems.append(f"{name} is no run's whole output")
    left = sorted(set(os.listdir(c.cwd)) - names)
    if left:
        c.problems.append(f"left behind: {left}")


@case
def three_runs_in_one_folder_write_one_runs_pair(c):
    """Two lists of trees and a split of all trees of three files at once in one folder, again
    and again: tree.out and splitall.in always come from one run."""
    c.gedcom(SMALL, trees=4)
    sources = [GED, "second.ged", "third.ged"]
    write_gedcom(os.path.join(c.cwd, sources[1]), SMALL, trees=7)
    write_gedcom(os.path.join(c.cwd, sources[2]), SMALL, trees=5)
    pairs = []
    for name in sources:
        alone = reference_in(c, os.path.join(c.cwd, name), ["trees", name], TREES_OUT)
        pairs.append((alone["tree.out"], alone["splitall.in"]))
    for _ in range(10):
        results = run_together(c, (["trees", sources[0]], ["trees", sources[1]], ["split-all", sources[2]]))
        if any(status != 0 for status, _ in results):
            c.problems.append(f"a run failed: {[(s, o[:100]) for s, o in results]}")
        if (read(c, "tree.out"), read(c, "splitall.in")) not in pairs:
            c.problems.append("tree.out and splitall.in come from two runs")
            break
        for name in os.listdir(c.cwd):
            if fnmatch.fnmatchcase(name, "Comp??.???"):
                os.remove(os.path.join(c.cwd, name))


@case
def concurrent_split_all_in_one_folder(c):
    """Two splits of all trees of different files at once in one folder: each reads the tree
    list of its own report, no new file replaces another, and splitall.out is one run's whole
    list, naming that run's trees."""
    c.gedcom(SMALL, trees=6)
    second = os.path.join(c.cwd, "second.ged")
    write_gedcom(second, 14, trees=7)
    alone = []
    for path in (c.source, second):
        out = reference_in(c, path, ["split-all", os.path.basename(path)], ("Comp??.???",))
        alone.append([out[n] for n in sorted(out)])
    results = run_together(c, (["split-all", GED], ["split-all", "second.ged"]))
    for status, out in results:
        if status != 0 or out != MSG_SPLIT_ALL:
            c.problems.append(f"a concurrent run ended {status}, saying {out[:200]!r}")
    names = sorted(n for n in os.listdir(c.cwd) if fnmatch.fnmatchcase(n, "Comp??.???"))
    if sorted(read(c, n) for n in names) != sorted(alone[0] + alone[1]):
        c.problems.append("the new files are not the trees of both runs, each once and whole")
    listed = re.findall(r"^\s*\d+\s+(Comp\w\w\.\w\w\w)\r$", read(c, "splitall.out").decode(), re.M)
    if [read(c, n) for n in listed] not in alone:
        c.problems.append("splitall.out does not list one run's trees in order")


def start_slowed(c, args, slow, micros=20000):
    """Starts args with each write to a file matching slow slowed by micros; the process, once
    such a file was opened."""
    proc = subprocess.Popen([c._program()] + args, cwd=c.cwd, env=c._env({"SLOW": slow, "SLOW_US": micros}),
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    deadline = time.time() + TIMEOUT
    while time.time() < deadline and proc.poll() is None:
        if os.path.exists(c.log) and "slow " in open(c.log).read():
            break
        time.sleep(0.01)
    time.sleep(0.2)
    return proc


def new_files(c, before):
    return sorted(set(os.listdir(c.cwd)) - before)


@case
def killed_runs_leftovers_removed_by_the_next(c):
    """A run killed outright leaves its temporary files; the next run in the folder removes
    them (their run is over), and no file of the user's that only looks like one."""
    c.gedcom()
    before = set(os.listdir(c.cwd))
    earlier = []
    for _ in range(2):
        proc = start_slowed(c, ["trees", GED], "tree.out.*", micros=2000000)
        proc.kill()
        proc.wait()
        left = new_files(c, before)
        if not any(re.fullmatch(r"tree\.out\." + RANDOM, n) for n in left):
            c.problems.append(f"a killed run left no report to remove: {left}")
        if set(earlier) & set(left):
            c.problems.append(f"the second run kept what the first left: {sorted(set(earlier) & set(left))}")
        earlier = left
    status, out = run_together(c, (["trees", GED],))[0]
    if status != 0 or out:
        c.problems.append(f"the next run ended {status}, saying {out[:200]!r}")
    if new_files(c, before):
        c.problems.append(f"left behind after the next run: {new_files(c, before)}")
    for n in ("out", "tempsort", "temptree", "tempname", "GDH000000", "notes.txt"):
        if not os.path.exists(os.path.join(c.cwd, n)):
            c.problems.append(f"the user's file {n} is gone")


@case
def killed_split_all_leaves_nothing_after_the_next_run(c):
    """A split of all trees killed outright names none of its files; what it left unnamed
    (its folder of new files) goes with the next run in the folder, and every earlier output
    stays as it was."""
    c.gedcom(SMALL, trees=6)
    before = set(os.listdir(c.cwd))
    kept = snapshot([c.cwd])
    proc = start_slowed(c, ["split-all", GED], "Comp*", micros=2000000)
    proc.kill()
    proc.wait()
    left = new_files(c, before)
    if not left:
        c.problems.append("the killed split of all trees left nothing to remove")
    if any(fnmatch.fnmatchcase(n, "Comp??.???") for n in left):
        c.problems.append(f"the killed split of all trees named files: {left}")
    status, out = run_together(c, (["find", GED, "nobody at all"],))[0]
    if status != 1:
        c.problems.append(f"the next run ended {status}, saying {out[:200]!r}")
    if new_files(c, before):
        c.problems.append(f"left behind after the next run: {new_files(c, before)}")
    if snapshot([c.cwd]) != kept:
        c.problems.append("an earlier output changed")


@case
def running_runs_temporary_files_stay(c):
    """A run that starts while another runs in the folder leaves the other's files alone:
    that run ends as it would alone."""
    c.gedcom(SMALL, trees=6)
    expected = reference_in(c, c.source, ["split-all", GED], ("Comp??.???",))
    slow = start_slowed(c, ["split-all", GED], "Comp*")
    status, out = run_together(c, (["find", GED, "nobody at all"],))[0]
    if status != 1:
        c.problems.append(f"the second run ended {status}, saying {out[:200]!r}")
    out = wait_output(c, slow, "hang of the slowed run")
    if slow.returncode != 0 or out != MSG_SPLIT_ALL:
        c.problems.append(f"the run under way ended {slow.returncode}, saying {out[:200]!r}")
    got = [read(c, n) for n in os.listdir(c.cwd) if fnmatch.fnmatchcase(n, "Comp??.???")]
    if sorted(got) != sorted(expected.values()):
        c.problems.append("the run under way did not write its trees whole")


@case
def low_memory(c):
    """Under ulimit -v 8192 and 16384 each command does its work or takes the memory-error
    path: error 3's message, exit status 255, no temporary file, earlier outputs as they were."""
    c.gedcom()
    ran_out = 0
    for kb in (8192, 16384):
        for args, outputs, done in ((["trees", GED], TREES_OUT, ""),
                                    (["split", GED, "I1", "--output", "new.ged"], ("new.ged",), ""),
                                    (["split-all", GED], SPLIT_ALL_OUT, MSG_SPLIT_ALL)):
            proc = c.run(args, outputs=outputs, memory_kb=kb,
                         says=message("(" + plain(done) + "|" + plain(MSG_MEMORY) + ")"))
            if proc and proc.returncode not in (0, 255):
                c.problems.append(f"{args[0]} under {kb} KiB: exit status {proc.returncode}")
            elif proc and (proc.returncode == 0) != (c.output == done):
                c.problems.append(f"{args[0]} under {kb} KiB: exit status {proc.returncode} "
                                  f"with {c.output!r}")
            ran_out += proc is not None and proc.returncode == 255
    if ran_out == 0:
        c.problems.append("memory never ran out (the case proves nothing)")


def report_of_loners(c, loners):
    """A report of one line per lone individual, sorted in the old sort's blocks: complete."""
    c.source = os.path.join(c.cwd, GED)
    write_loners(c.source, loners)
    c.seams = SMALL_SORT_BLOCKS
    c.run(["trees", GED], outputs=TREES_OUT, status=0)
    with open(os.path.join(c.cwd, "tree.out"), "rb") as f:
        lines = f.read().count(b"\n")
    if lines != loners + 1:
        c.problems.append(f"{lines} report lines, expected {loners + 1}")


@case
def report_at_most_blocks(c):
    """41,720 report lines filled the old sort's 140 blocks exactly: all are reported."""
    report_of_loners(c, MAX_REPORT_LINES)


@case
def report_over_most_blocks(c):
    """One line more needed a 141st block, which stopped the old sort: now it is merged
    like the others, and the sort leaves no file of its own."""
    report_of_loners(c, MAX_REPORT_LINES + 1)


@case
def batch_long_fields(c):
    """Fields through the command line at lengths no dialog field held: the split works,
    its new file under the whole name; generations that are no positive integer are
    refused and nothing is written."""
    c.gedcom(SMALL)
    rows = [  # (arguments, the refusal or None when the split works)
        (["I1", "--output", "n" * 240 + ".ged"], None),
        ([" " * 200 + "@I1@", "--output", "x.ged"], None),
        (["I1", "--generations", "000000050", "--output", "x.ged"], None),
        (["I1", "--generations", "50x", "--output", "x.ged"], 'Bad "Number of Generations" Field: 50x\n'),
    ]
    for extra, refused in rows:
        works = refused is None
        out = [a for a in extra[extra.index("--output") + 1:][:1]]
        c.run(["split", GED] + extra, outputs=tuple(out), status=0 if works else 2, says=refused or "",
              refuse=not works)
        for name in out:
            p = os.path.join(c.cwd, name)
            if works and not os.path.exists(p):
                c.problems.append(f"{extra}: no {name} written")
            if os.path.exists(p):
                os.remove(p)


@case
def report_folder_missing(c):
    c.gedcom()
    c.run(["trees", GED, "no/such/folder/tree.out"], outputs=("splitall.in",), status=255,
          says=message(why(MSG_OPEN, "creating no/such/folder/tree\\.out", ENOENT)))


@case
def split_folder_missing(c):
    c.gedcom()
    c.run(["split", GED, "I1", "--output", "no/such/folder/new.ged"], status=255,
          says=message(why(MSG_OPEN, "creating no/such/folder/new\\.ged", ENOENT)))


def split_into_volumes(c):
    """Moves the second half of the source into the continuation volume FAMILY.G00."""
    with open(c.source, "rb") as f:
        data = f.read()
    cut = data.index(b"\r\n0 @F", len(data) // 2) + 2
    base = os.path.join(c.cwd, "FAMILY.GED")
    with open(base, "wb") as f:
        f.write(data[:cut])
    with open(os.path.join(c.cwd, "FAMILY.G00"), "wb") as f:
        f.write(data[cut:])
    os.remove(c.source)
    c.source = base


@case
def volumes_read_whole(c):
    """A file continued in a volume gives the report and the split of the joined file,
    or fails clearly; never a report of the first volume's records as loose trees."""
    c.gedcom()
    joined = os.path.join(c.root, "joined")
    os.mkdir(joined)
    shutil.copy(c.source, os.path.join(joined, "FAMILY.GED"))
    for args in (["trees", "FAMILY.GED"], ["split", "FAMILY.GED", "I1", "--output", "new.ged"]):
        subprocess.run([c._program()] + args, cwd=joined, capture_output=True, timeout=TIMEOUT)
    want = {f"work/{n}": digest(os.path.join(joined, n)) for n in ("tree.out", "splitall.in")}
    want_split = {"work/new.ged": digest(os.path.join(joined, "new.ged"))}
    for name, into in (("tree.out", want), ("new.ged", want_split)):  # the other folder's stay
        into[f"elsewhere/{name}"] = digest(os.path.join(c.other, name))
    shutil.rmtree(joined)
    split_into_volumes(c)
    c.run(["trees", "FAMILY.GED"], outputs=TREES_OUT, expected=want)
    c.run(["split", "FAMILY.GED", "I1", "--output", "new.ged"], outputs=("new.ged",),
          expected=want_split, says=SPLIT_DROPS)


@case
def volume_unreadable(c):
    """The continuation volume exists but cannot be opened: an end, not an endless retry."""
    c.gedcom()
    split_into_volumes(c)
    c.run(["trees", "FAMILY.GED"], faults={"OPEN": "*.G00", "OPEN_MODE": "read"},
          outputs=TREES_OUT, says=message(why(MSG_OPEN, "opening FAMILY\\.G00", EACCES)), injected="open")


@case
def volume_read_error(c):
    c.gedcom()
    split_into_volumes(c)
    c.run(["trees", "FAMILY.GED"], faults={"READ": "*.G00", "READ_AFTER": 1000},
          outputs=TREES_OUT, says=message(why(MSG_READ, "reading FAMILY\\.G00", EIO)), injected="read")


@case
def gedcom_is_a_folder_or_a_pipe(c):
    """A folder or a pipe given as the GEDCOM file: the message says which, and a pipe
    without a writer is not waited for."""
    c.gedcom()
    os.mkdir(os.path.join(c.cwd, "folder.ged"))
    os.mkfifo(os.path.join(c.cwd, "pipe.ged"))
    for name, kind in (("folder.ged", "folder"), ("pipe.ged", "pipe")):
        c.run(["trees", name], outputs=TREES_OUT, status=255,
              says=message(plain(f"{MSG_READ}{name} is a {kind}\n")))


def mounted(c, options):
    """Mounts a small tmpfs on the case's work folder; skips the case where that is not allowed."""
    if os.geteuid() != 0 or not shutil.which("mount"):
        print("skipped: needs root to mount a small file system")
        sys.exit(SKIP)
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", c.cwd], capture_output=True)
    if r.returncode != 0:
        print(f"skipped: cannot mount: {r.stderr.decode().strip()}")
        sys.exit(SKIP)


def unmount(c):
    subprocess.run(["umount", c.cwd], capture_output=True)


@case
def real_disk_full(c):
    """A real file system of 420 KB: the GEDCOM file fits, the report and the sort do not (and
    the xrefs on disk may not)."""
    c.seams = INDEX_ON_DISK
    mounted(c, "size=420k")
    try:
        c.gedcom()
        c.run(["trees", GED], outputs=TREES_OUT,
              says=message("(?:" + on_index(c, 408, "writing", FULL) + ")?", NO_SPACE.pattern), repeats=10)
    finally:
        unmount(c)


@case
def real_disk_full_split(c):
    c.seams = INDEX_ON_DISK
    mounted(c, "size=256k")
    try:
        c.gedcom()
        c.run(["split", GED, "I1", "--generations", "2000", "--output", "new.ged"],
              outputs=("new.ged",),
              says=message(on_index(c, 408, "writing", FULL),
                           "(?:" + why(MSG_EFWRITE, "writing new\\.ged", FULL) + "|" +
                           why(MSG_CLOSE, "writing new\\.ged", FULL) + ")"),
              repeats=10)
    finally:
        unmount(c)


@case
def real_readonly_folder(c):
    """A real read-only mount as the current folder, the report written elsewhere."""
    c.seams = INDEX_ON_DISK
    mounted(c, "size=2m")
    try:
        c.gedcom()
        r = subprocess.run(["mount", "-o", "remount,ro", c.cwd], capture_output=True)
        if r.returncode != 0:
            print("skipped: cannot remount read-only")
            sys.exit(SKIP)
        c.run(["trees", GED, "../elsewhere/tree.out"], outputs=("elsewhere/tree.out",),
              says=message(why(gedhash(409), plain(f"creating the index file {c.cwd}/GDHXXXXXX"), EROFS),
                           why(MSG_OPEN, "creating splitall\\.in", EROFS)),
              repeats=10)
    finally:
        unmount(c)


# The shim itself: each row is (probe arguments, faults, expected probe output).
SHIM_TABLE = [
    (["stdio-write", "a.dat", "5000"], {}, r"ok 5000"),
    (["stdio-write", "a.dat", "5000"], {"WRITE": "a.dat", "WRITE_AFTER": 1200}, r"fail ENOSPC"),
    (["stdio-write", "a.dat", "1000"], {"WRITE": "a.dat", "WRITE_AFTER": 1200}, r"ok 1000"),
    (["stdio-write", "a.dat", "10"], {"WRITE": "b*"}, r"ok 10"),
    (["stdio-write", "a.dat", "10"], {"CLOSE": "a.dat"}, r"fail EIO"),
    (["fd-write", "a.dat", "10"], {"WRITE": "a.dat"}, r"fail ENOSPC"),
    (["stdio-read", "in.dat"], {}, r"ok 3000"),
    (["stdio-read", "in.dat"], {"READ": "in.dat", "READ_AFTER": 100}, r"fail EIO"),
    (["stdio-read", "in.dat"], {"OPEN": "in.dat", "OPEN_MODE": "read"}, r"fail EACCES"),
    (["stdio-read", "in.dat"], {"OPEN": "in.dat", "OPEN_MODE": "write"}, r"ok 3000"),
    (["fileno", "in.dat"], {"READ": "in.dat"}, r"ok 3000"),
    (["temp", "GDHXXXXXX"], {"WRITE": "GDH*"}, r"fail ENOSPC"),
    (["temp", "GDHXXXXXX"], {"RO_DIR": "."}, r"fail EROFS"),
    (["temp-stdio", "tempsortXXXXXX", "9000"], {"WRITE": "tempsort*", "WRITE_AFTER": 5000},
     r"fail ENOSPC"),
    (["temp-stdio", "tempsortXXXXXX", "9000"], {"WRITE": "out*"}, r"ok 9000"),
    (["stdio-write", "a.dat", "10"], {"RO_DIR": "."}, r"fail EROFS"),
    (["stdio-read", "in.dat"], {"RO_DIR": "."}, r"ok 3000"),
    (["free", "."], {"FREE": 81920}, r"ok 81920"),
]


@case
def shim_selftest(c):
    """The shim injects exactly the faults it is asked for, and only those."""
    probe = os.environ.get("STIRPEX_FAULT_PROBE")
    shim = os.environ.get("STIRPEX_FAULT_SHIM")
    if not probe or not shim:
        print("skipped: STIRPEX_FAULT_PROBE or STIRPEX_FAULT_SHIM not set")
        sys.exit(SKIP)
    with open(os.path.join(c.cwd, "in.dat"), "wb") as f:
        f.write(b"y" * 3000)
    for args, faults, want in SHIM_TABLE:
        env = dict(os.environ, LD_PRELOAD=shim)
        env.update({f"STIRPEX_FAULT_{k}": str(v) for k, v in faults.items()})
        if "RO_DIR" in faults:
            env["STIRPEX_FAULT_RO_DIR"] = c.cwd
        got = subprocess.run([probe] + args, cwd=c.cwd, env=env, capture_output=True,
                             text=True, timeout=TIMEOUT).stdout.strip()
        if not re.fullmatch(want, got):
            c.problems.append(f"{' '.join(args)} with {faults}: {got!r}, expected {want}")


def main(argv):
    if argv[1:] == ["--list"]:
        print("\n".join(CASES))
        return 0
    if argv[1:] == ["--list-known"]:
        print("\n".join(KNOWN_FAULTS))
        return 0
    names = argv[1:] or list(CASES)
    failed = 0
    for name in names:
        if name not in CASES:
            print(f"no case {name}")
            return 2
        c = Case(name)
        c.source = os.path.join(c.cwd, GED)
        try:
            CASES[name](c)
        except SystemExit:
            shutil.rmtree(c.root, ignore_errors=True)
            raise
        failed += c.finish()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
