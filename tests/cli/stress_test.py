#!/usr/bin/env python3
"""Parallel extraction under stress: the same tree, lines and status as --jobs 1.

Usage: stress_test.py --exe PATH [--wine WINE_RUN] [--fixtures DIR] [--rounds N] [--jobs N] [--quick]

A generated archive of many small files in many folders, whose entries
take turns between the folders so that several workers make the same folder
at once, with the same name twice, a folder entry and a file of the same
path, a file where other entries need a folder, names that differ only in
letter case (one file on Windows), an entry whose local header names it
otherwise than the directory (as another entry), and a few larger entries
among them, is
extracted with --jobs 8 again and again (into an empty folder, and over the
previous tree with -o and with -n), and tested with -t; so is every archive
of the fixture collection. Each run is compared with a --jobs 1 run of the
same command: exit status, standard output and error, and the tree. Under
ThreadSanitizer (the tsan preset) a race report ends the program with its own
status, which fails the run.
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile
import warnings
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_test import remove_tree, tree_of  # noqa: E402  (puts tests/support on the path)
from checks import check, failures  # noqa: E402


def many_small_files(path, folders=40, per_folder=30):
    """The generated archive; entries of one folder are spread over the whole archive."""
    warnings.filterwarnings("ignore", "Duplicate name")
    rnd = random.Random(14)
    words = [b"alpha", b"beta", b"gamma", b"delta", b"\x00\x01\x02", b"zip", b"worker"]
    with zipfile.ZipFile(path, "w") as z:
        def put(name, data, method=zipfile.ZIP_DEFLATED):
            z.writestr(zipfile.ZipInfo(name, (2020, 5, 17, 10, 20, 30)), data, compress_type=method)

        put("clash/", b"")                      # a folder entry ...
        for i in range(per_folder):
            for f in range(folders):
                depth = "/".join("l%d" % k for k in range(f % 4))
                folder = "f%02d/%s" % (f, depth) if depth else "f%02d" % f
                data = b" ".join(rnd.choice(words) for _ in range(rnd.randrange(0, 400)))
                put("%s/file%03d.txt" % (folder, i), data, zipfile.ZIP_STORED if i % 3 == 0 else zipfile.ZIP_DEFLATED)
            if i == per_folder // 3:
                put("twice.txt", b"the first of two")
                put("clash", b"a file where a folder entry is")  # ... and a file of its path
                put("blocker", b"a file where the next entries need a folder")
                put("blocker/inside.txt", b"cannot be made")
                put("Case.txt", b"upper")
                put("case.TXT", b"lower")
            if i == per_folder // 2:
                put("big%d.bin" % i, bytes(rnd.getrandbits(8) for _ in range(300_000)))
                put("alias.txt", b"named twice.txt by its local header, after the first of two")
                put("twice.txt", b"the second of two, which wins")
                put("blocker/other.txt", b"cannot be made either")
        put("big-last.txt", b"last words " * 60_000)
    # The local header of alias.txt names it twice.txt: the engine writes it
    # there, between the two entries of that name.
    with open(path, "r+b") as f:
        local = f.read().index(b"alias.txt")  # local headers come before the directory
        f.seek(local)
        f.write(b"twice.txt")


class Runner:
    def __init__(self, exe, wine, jobs):
        self.exe, self.wine, self.jobs = exe, wine, jobs
        self.runs = 0

    def run(self, jobs, args, cwd):
        cmd = ([self.wine] if self.wine else []) + [self.exe, "--jobs", str(jobs)] + args
        # Input from a pipe: Wine takes the null device for a terminal.
        p = subprocess.run(cmd, cwd=cwd, capture_output=True, input=b"", timeout=600)
        out = p.stdout.decode("utf-8", "replace")
        err = "".join(l for l in p.stderr.decode("utf-8", "replace").splitlines(True) if not l.startswith("wine:"))
        # A path the tool shows in full names the run's own folder.
        box = os.path.basename(cwd)
        for sep in "/\\":
            out, err = out.replace(sep + box + sep, sep + "box" + sep), err.replace(sep + box + sep, sep + "box" + sep)
        return p.returncode, out, err

    def compare(self, archive, args, work, prepare=None):
        """--jobs N and --jobs 1 of `args ARCHIVE`, each in a folder of its own ("out")."""
        results = {}
        for jobs in (self.jobs, 1):
            box = os.path.join(work, "j%d" % jobs)
            remove_tree(box)
            os.makedirs(box)
            if prepare:
                prepare(box)
            rc, out, err = self.run(jobs, args + [archive], box)
            results[jobs] = (rc, out, err, tree_of(box))
            self.runs += 1
        many, one = results[self.jobs], results[1]
        what = "%s %s" % (" ".join(args), os.path.basename(archive))
        check(many[0] not in (0, 1, 2) or one[0] in (0, 1, 2), "%s: --jobs %d ended by a signal or a report (%d)"
              % (what, self.jobs, many[0]))
        check(many[0] == one[0], "%s: the same status (%d, %d)" % (what, many[0], one[0]))
        check(many[1] == one[1], "%s: the same standard output\n%s\n---\n%s" % (what, many[1][-2000:], one[1][-2000:]))
        check(many[2] == one[2], "%s: the same errors\n%s\n---\n%s" % (what, many[2][-2000:], one[2][-2000:]))
        check(many[3] == one[3], "%s: the same tree (%s)" % (what, sorted(set(many[3]) ^ set(one[3]))[:10]))
        return one


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--wine")
    ap.add_argument("--fixtures")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--jobs", type=int, default=8)
    ap.add_argument("--quick", action="store_true", help="only a fresh extraction and one over its tree, with -n")
    a = ap.parse_args()
    runner = Runner(a.exe, a.wine, a.jobs)
    work = tempfile.mkdtemp(prefix="vlqstress-")
    try:
        archive = os.path.join(work, "many.zip")
        many_small_files(archive)
        fixtures = []
        if a.fixtures and os.path.isdir(a.fixtures):
            for dirpath, _, names in os.walk(a.fixtures):
                fixtures += [os.path.join(dirpath, n) for n in sorted(names) if n not in ("SHA256SUMS", "SOURCES.md")]
        for _ in range(a.rounds):
            one = runner.compare(archive, ["-o", "-d", "out"], work)
            check(one[0] == 1 and "vlqunzip: out/blocker/inside.txt" in one[2].replace("\\", "/"),
                  "generated archive: the entries under a file fail (%d: %s)" % (one[0], one[2][-300:]))
            check(one[3].get("out/twice.txt") == b"the second of two, which wins",
                  "generated archive: the later of two entries wins")
            made = one[3]

            def over(box):
                # The tree again, every file cut to half its length.
                for rel, data in sorted(made.items()):
                    os.makedirs(os.path.join(box, os.path.dirname(rel.rstrip("/")) if data is not None else rel),
                                exist_ok=True)
                    if data is not None:
                        with open(os.path.join(box, rel), "wb") as f:
                            f.write(data[: len(data) // 2])
            runner.compare(archive, ["-n", "-d", "out"], work, over)
            if not a.quick:
                runner.compare(archive, ["-d", "out"], work)
                runner.compare(archive, ["-o", "-q", "-d", "out"], work, over)
                runner.compare(archive, ["-t"], work)
            for path in fixtures:
                runner.compare(os.path.abspath(path), ["-o", "-d", "out"], work)
    finally:
        remove_tree(work)
    print("stress: %d runs compared in %d rounds" % (runner.runs // 2, a.rounds))
    print("stress: %d check(s) failed" % len(failures) if failures else "stress: all checks hold")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
