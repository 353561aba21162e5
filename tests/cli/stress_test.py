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
previous tree with -o and with -n, and, on a terminal, with a question for
each existing file), and tested with -t; so is every archive of the fixture
collection. Two more archives: one whose local headers name entries
otherwise than the directory (the first as a folder that later entries
fill, another as a later entry), and one whose encryption bit is set in
some local headers only, extracted and tested with answers on standard
input. Each run is compared with a --jobs 1 run of the
same command: exit status, standard output and error, and the tree. Under
ThreadSanitizer (the tsan preset) a race report ends the program with its own
status, which fails the run.
"""
import argparse
import os
import random
import struct
import subprocess
import sys
import tempfile
import threading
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


def local_names_elsewhere(path, folders=6, per_folder=40):
    """Entries whose local headers name them otherwise than the directory: the
    first as a folder that later entries fill, one as an entry that comes
    later."""
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("z3", b"named d3 by its local header: a file where a folder of 40 entries is")
        for i in range(per_folder):
            for f in range(folders):
                z.writestr(zipfile.ZipInfo("d%d/file%03d.txt" % (f, i), (2021, 3, 4, 5, 6, 8)), b"x%d" % i * (i + 1),
                           compress_type=zipfile.ZIP_DEFLATED if i % 2 else zipfile.ZIP_STORED)
            if i == per_folder // 2:
                z.writestr("latx.txt", b"named late.txt, like an entry further on")
        z.writestr("late.txt", b"the late entry itself")
    data = bytearray(open(path, "rb").read())
    rename_local(data, b"z3", b"d3")
    rename_local(data, b"latx.txt", b"late.txt")
    open(path, "wb").write(bytes(data))


def rename_local(data, central, local):
    """Gives the local header named `central` the name `local`, of the same length."""
    at = 0
    while True:
        at = data.index(b"PK\x03\x04", at)
        name_len, = struct.unpack_from("<H", data, at + 26)
        if bytes(data[at + 30:at + 30 + name_len]) == central:
            data[at + 30:at + 30 + name_len] = local
            return
        at += 4


def encrypted_locally(path, entries=120):
    """Every seventh entry has the encryption bit set in its local header only:
    the directory calls it plain, the engine asks for a password there."""
    with zipfile.ZipFile(path, "w") as z:
        for i in range(entries):
            z.writestr(zipfile.ZipInfo("e/%03d.txt" % i, (2022, 1, 2, 3, 4, 6)), b"plain %d " % i * 40,
                       compress_type=zipfile.ZIP_DEFLATED)
    data = bytearray(open(path, "rb").read())
    at, i = 0, 0
    while True:
        at = data.find(b"PK\x03\x04", at)
        if at < 0 or at >= data.find(b"PK\x01\x02"):
            break
        if i % 7 == 3:
            flags, = struct.unpack_from("<H", data, at + 6)
            struct.pack_into("<H", data, at + 6, flags | 1)
        at, i = at + 4, i + 1
    open(path, "wb").write(bytes(data))


def on_terminal(cmd, cwd, answers):
    """Runs cmd with a terminal for its standard input (output and errors
    still captured), the answers typed ahead, one a line."""
    import pty
    import termios
    master, slave = pty.openpty()
    attrs = termios.tcgetattr(slave)
    attrs[3] &= ~termios.ECHO  # nobody reads the echo, which would fill the terminal's buffer
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    p = subprocess.Popen(cmd, cwd=cwd, stdin=slave, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    os.close(slave)
    typed = "".join(a + "\n" for a in answers).encode()
    writer = threading.Thread(target=lambda: os.write(master, typed))
    writer.start()
    try:
        out, err = p.communicate(timeout=600)
    finally:
        writer.join()
        os.close(master)
    return p.returncode, out, err


class Runner:
    def __init__(self, exe, wine, jobs):
        self.exe, self.wine, self.jobs = exe, wine, jobs
        self.runs = 0

    def run(self, jobs, args, cwd, feed=b"", answers=None):
        """The tool's status, output and errors. `feed` is its standard input,
        or with `answers` a terminal on which they are typed, one a line."""
        cmd = ([self.wine] if self.wine else []) + [self.exe, "--jobs", str(jobs)] + args
        if answers is None:
            # Input from a pipe: Wine takes the null device for a terminal.
            p = subprocess.run(cmd, cwd=cwd, capture_output=True, input=feed, timeout=600)
            returncode, stdout, stderr = p.returncode, p.stdout, p.stderr
        else:
            returncode, stdout, stderr = on_terminal(cmd, cwd, answers)
        out = stdout.decode("utf-8", "replace")
        err = "".join(l for l in stderr.decode("utf-8", "replace").splitlines(True) if not l.startswith("wine:"))
        # A path the tool shows in full names the run's own folder.
        box = os.path.basename(cwd)
        for sep in "/\\":
            out, err = out.replace(sep + box + sep, sep + "box" + sep), err.replace(sep + box + sep, sep + "box" + sep)
        return returncode, out, err

    def compare(self, archive, args, work, prepare=None, feed=b"", answers=None):
        """--jobs N and --jobs 1 of `args ARCHIVE`, each in a folder of its own ("out")."""
        results = {}
        for jobs in (self.jobs, 1):
            box = os.path.join(work, "j%d" % jobs)
            remove_tree(box)
            os.makedirs(box)
            if prepare:
                prepare(box)
            rc, out, err = self.run(jobs, args + [archive], box, feed, answers)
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
        renamed = os.path.join(work, "renamed.zip")
        local_names_elsewhere(renamed)
        locked = os.path.join(work, "locked.zip")
        encrypted_locally(locked)
        # More answers than questions; the run gives up on an entry after three wrong ones.
        typed = "".join("answer%d\n" % i for i in range(40)).encode()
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
            renamed_run = runner.compare(renamed, ["-o", "-d", "out"], work)
            check(renamed_run[0] == 1 and renamed_run[3].get("out/late.txt") == b"the late entry itself"
                  and renamed_run[3].get("out/d3", b"").startswith(b"named d3"),
                  "local names: the entry named as a folder takes its place, the later entry wins (%d, %s)"
                  % (renamed_run[0], renamed_run[2][-300:]))
            locked_run = runner.compare(locked, ["--ask-password", "-d", "out"], work, feed=typed)
            check(locked_run[0] == 1 and "out/e/003.txt" not in locked_run[3] and "out/e/002.txt" in locked_run[3],
                  "encrypted locally: the run ends at the first such entry (%d, %s)"
                  % (locked_run[0], sorted(locked_run[3])[-3:]))
            runner.compare(locked, ["--ask-password", "-t"], work, feed=typed)
            if not runner.wine:
                # A question for each existing file, answered on a terminal: y and n
                # by turns, then "A" for all the rest.
                answers = ["y", "n"] * 20 + ["A"]
                asked = runner.compare(archive, ["-d", "out"], work, over, answers=answers)
                check(asked[2].count("replace ") == len(answers),
                      "a question for each existing file until A (%d)" % asked[2].count("replace "))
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
