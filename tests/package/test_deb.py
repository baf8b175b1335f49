"""The Debian package: built by CPack from this build's installation, its files and control
fields, and its programs run where the package is unpacked (not installed: the test runs
without root and leaves /usr alone).

Environment: STIRPEX_BUILD (the build folder), STIRPEX_VERSION, STIRPEX_BIN,
STIRPEX_BATCH (this build's batch companion), STIRPEX_DATA (data/ of the sources).
"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tmux"))
from tmuxlib import Session  # noqa: E402

BUILD = os.environ.get("STIRPEX_BUILD", "")
VERSION = os.environ.get("STIRPEX_VERSION", "")
BIN = os.environ.get("STIRPEX_BIN", "")
BATCH = os.environ.get("STIRPEX_BATCH", "")
DATA = os.environ.get("STIRPEX_DATA", "")

# Every file of the package, and whether it is a program.
PACKAGE_FILES = {
    "usr/bin/stirpex": True,
    "usr/bin/stirpex-batch": True,
    "usr/share/stirpex/RECORD.GRM": False,
    "usr/share/stirpex/STIRPHLP.HLP": False,
    "usr/share/stirpex/SAMPLE.GED": False,
    "usr/share/man/man1/stirpex.1.gz": False,
    "usr/share/man/man1/stirpex-batch.1.gz": False,
    "usr/share/doc/stirpex/README.md": False,
    "usr/share/doc/stirpex/copyright": False,
    "usr/share/bash-completion/completions/stirpex-batch": False,
}


def run(*args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def needed_libraries(program):
    """The sonames an ELF program names as NEEDED."""
    dynamic = run("readelf", "-d", program, check=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)


def packages_holding(soname):
    """The installed Debian packages that hold a library of that soname."""
    found = run("dpkg-query", "-S", "*/" + soname).stdout
    return {line.split(":")[0] for line in found.splitlines() if ":" in line}


class DebianPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool in ("cpack", "dpkg-deb", "dpkg-shlibdeps", "readelf"):
            if not shutil.which(tool):
                raise AssertionError(f"{tool} is missing (tools/install-deps.sh installs it)")
        cls.work = tempfile.mkdtemp(prefix="stirpex-deb-")
        made = run("cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                   "-B", cls.work)
        if made.returncode != 0:
            raise AssertionError("cpack failed:\n" + made.stdout + made.stderr)
        cls.arch = run("dpkg", "--print-architecture", check=True).stdout.strip()
        debs = glob.glob(os.path.join(cls.work, "*.deb"))
        if len(debs) != 1:
            raise AssertionError(f"cpack made {debs}")
        cls.deb = debs[0]
        cls.root = os.path.join(cls.work, "root")
        run("dpkg-deb", "-x", cls.deb, cls.root, check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name, check=True).stdout.strip()

    def test_named_by_package_version_and_architecture(self):
        self.assertEqual(os.path.basename(self.deb), f"stirpex_{VERSION}_{self.arch}.deb")
        self.assertEqual(self.field("Package"), "stirpex")
        self.assertEqual(self.field("Version"), VERSION)
        self.assertEqual(self.field("Architecture"), self.arch)

    def test_depends_names_a_package_of_every_linked_library(self):
        depends = {re.split(r"[ (]", d.strip())[0] for d in re.split(r"[,|]", self.field("Depends"))}
        for program in ("usr/bin/stirpex", "usr/bin/stirpex-batch"):
            for soname in needed_libraries(os.path.join(self.root, program)):
                holders = packages_holding(soname)
                self.assertTrue(holders, f"no installed package holds {soname}")
                self.assertTrue(holders & depends, f"{program} links {soname} ({holders}), Depends: {depends}")

    def test_file_list_is_the_installation_owned_by_root(self):
        listing = run("dpkg-deb", "-c", self.deb, check=True).stdout.splitlines()
        files = {}
        for line in listing:
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            path = path.removeprefix("./")
            self.assertEqual(owner, "root/root", line)
            if mode.startswith("d"):
                self.assertEqual(mode, "drwxr-xr-x", line)
            else:
                files[path] = mode
        self.assertEqual(set(files), set(PACKAGE_FILES))
        for path, program in PACKAGE_FILES.items():
            self.assertEqual(files[path], "-rwxr-xr-x" if program else "-rw-r--r--", path)

    def test_data_files_are_the_sources(self):
        for name in ("RECORD.GRM", "STIRPHLP.HLP", "SAMPLE.GED"):
            with open(os.path.join(DATA, name), "rb") as src, \
                 open(os.path.join(self.root, "usr/share/stirpex", name), "rb") as packed:
                self.assertEqual(packed.read(), src.read(), name)

    def test_man_pages_render_without_warnings(self):
        for page in ("stirpex.1.gz", "stirpex-batch.1.gz"):
            path = os.path.join(self.root, "usr/share/man/man1", page)
            text = run("sh", "-c", f"gzip -dc '{path}' | groff -man -Tutf8 -ww -z")
            self.assertEqual((text.returncode, text.stderr), (0, ""), page)

    def test_unpacked_batch_finds_its_data_from_an_empty_folder(self):
        batch = os.path.join(self.root, "usr/bin/stirpex-batch")
        sample = os.path.join(self.root, "usr/share/stirpex/SAMPLE.GED")
        empty = tempfile.mkdtemp(dir=self.work)
        # show needs RECORD.GRM: the package's own, as the build's program lays it out.
        shown = run(batch, "show", sample, "I1", cwd=empty)
        expected = run(BATCH, "show", sample, "I1", cwd=DATA)
        self.assertEqual((shown.returncode, shown.stderr), (0, ""))
        self.assertEqual(shown.stdout, expected.stdout)
        self.assertIn("Name:    Johann /Weber/", shown.stdout)
        # The list of trees of the shipped sample, as the build's program makes it.
        listed = run(batch, "trees", sample, cwd=empty)
        self.assertEqual((listed.returncode, listed.stderr), (0, ""))
        reference = tempfile.mkdtemp(dir=self.work)
        self.assertEqual(run(BATCH, "trees", sample, cwd=reference).returncode, 0)
        for name in ("tree.out", "splitall.in"):
            with open(os.path.join(empty, name), "rb") as a, open(os.path.join(reference, name), "rb") as b:
                self.assertEqual(a.read(), b.read(), name)

    def test_a_program_moved_out_of_its_installation_has_no_data_folder(self):
        elsewhere = os.path.join(self.work, "elsewhere", "bin")
        os.makedirs(elsewhere)
        moved = shutil.copy(os.path.join(self.root, "usr/bin/stirpex-batch"), elsewhere)
        sample = os.path.join(self.root, "usr/share/stirpex/SAMPLE.GED")
        shown = run(moved, "show", sample, "I1", cwd=tempfile.mkdtemp(dir=self.work))
        self.assertEqual(shown.returncode, 1)
        self.assertIn("RECORD.GRM", shown.stderr)

    def test_unpacked_program_shows_its_help_from_an_empty_folder(self):
        program = os.path.join(self.root, "usr/bin/stirpex")
        with Session(data=(), program=program) as s:
            s.wait_for("About")
            s.keys("F1")
            s.wait_for("Stirpex shows and prunes GEDCOM genealogy files.")
            s.keys("Escape")
            s.wait_gone("Stirpex shows and prunes")
            s.keys("M-x")
            self.assertEqual(s.wait_exit(), 0)

    def test_completion_loads_in_bash_and_completes_commands_options_and_values(self):
        script = os.path.join(self.root, "usr/share/bash-completion/completions/stirpex-batch")
        cases = [
            (["stirpex-batch", "sp"], ["split", "split-all"]),
            (["stirpex-batch", ""], ["--help", "find", "show", "split", "split-all", "summary", "trees"]),
            (["stirpex-batch", "split", "F.GED", "I1", "--"],
             ["--details", "--direction", "--generations", "--living", "--output", "--spouses"]),
            (["stirpex-batch", "split-all", "F.GED", "--"],
             ["--details", "--direction", "--generations", "--living", "--spouses"]),
            (["stirpex-batch", "split", "F.GED", "I1", "--living", "omit", "--"],
             ["--details", "--direction", "--generations", "--output", "--spouses"]),
            (["stirpex-batch", "split-all", "F.GED", "--details", "m"], ["minimal"]),
            (["stirpex-batch", "split", "F.GED", "I1", "--direction", "a"], ["all", "ancestors"]),
            (["stirpex-batch", "split-all", "F.GED", "--spouses", ""], ["all", "direct"]),
            (["stirpex-batch", "split", "F.GED", "I1", "--living", "p"], ["private"]),
            (["stirpex-batch", "show", "F.GED", "I1", "--"], ["--grammar"]),
            # Options go after the command's own words: none offered in place of XREF.
            (["stirpex-batch", "split", "F.GED", "--"], []),
            (["stirpex-batch", "find", "F.GED", "Weber", "--"], ["--format"]),
            (["stirpex-batch", "find", "F.GED", "Weber", "--format", "t"], ["text", "tsv"]),
            (["stirpex-batch", "find", "F.GED", "--"], []),
            (["stirpex-batch", "summary", "F.GED", "--"], ["--format"]),
            (["stirpex-batch", "summary", "F.GED", "--format", "j"], ["json"]),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                line = " ".join("'" + w + "'" for w in words)
                probe = (f"source '{script}' && complete -p stirpex-batch >/dev/null && "
                         f"COMP_WORDS=({line}) && COMP_CWORD={len(words) - 1} && _stirpex_batch && "
                         "printf '%s\\n' \"${COMPREPLY[@]}\"")
                done = run("bash", "--norc", "--noprofile", "-c", probe)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(sorted(filter(None, done.stdout.split("\n"))), expected)


if __name__ == "__main__":
    if not (BUILD and VERSION and BIN and BATCH and DATA):
        raise SystemExit("STIRPEX_BUILD, STIRPEX_VERSION, STIRPEX_BIN, STIRPEX_BATCH and STIRPEX_DATA must be set")
    unittest.main()
