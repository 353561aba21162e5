#!/usr/bin/env python3
"""vlqunzip over the real split sets of the fixture collection, 7-Zip as the oracle.

Usage: spanned_test.py GROUP --exe PATH --fixtures DIR [--wine WINE_RUN --insert-disk EXE]

Groups:
  split    each set as files (name.z01, ..., name.zip), named by its .zip or
           by its first part, extracts as `7z x` extracts it; a missing part
           is named in the message
  floppy   (Windows build, under Wine) each set as a floppy set in drive A:,
           one volume per disk under one name, disks labelled PKBACK# 001, ...
           and, in a second run, unlabelled disks told apart by their serial
           numbers; the disks are changed by a --disk-script batch file, and
           once by a person answering the console prompts

Drive A: follows Wine's recipe for a removable drive: dosdevices/a: points at
the folder of the disk in the drive, HKLM\\Software\\Wine\\Drives says a: is a
floppy, and .windows-label / .windows-serial in the folder are its label and
serial number. Wine reads those two files when the drive is defined, so a disk
change defines the drive again (insert_disk.exe) instead of re-pointing the link.
"""
import argparse
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import CHECKS, check  # noqa: E402


SETS = [
    ("commons-compress/COMPRESS-477/split_zip_created_by_zip/split_zip_created_by_zip.zip", 3),
    ("commons-compress/COMPRESS-477/split_zip_created_by_winrar/split_zip_created_by_winrar.zip", 3),
    ("sharpcompress/Infozip.nocomp.multi.zip", 2),
    ("sharpcompress/WinZip26.nocomp.multi.zip", 2),
]


def parts(last, disks):
    stem = last[:-4]
    return ["%s.z%02d" % (stem, k) for k in range(1, disks)] + [last]


def contents(root):
    """Sorted contents of every file below root, and the names that are plain ASCII.

    Names outside ASCII are spelt by each tool in its own character set (7-Zip
    writes what the locale cannot spell as #Uxxxx), so those files count by
    contents only."""
    data, names = [], set()
    for dirpath, _, files in os.walk(root):
        for n in files:
            p = os.path.join(dirpath, n)
            rel = os.path.relpath(p, root).replace(os.sep, "/")
            with open(p, "rb") as f:
                data.append(f.read())
            if rel.isascii() and "#U" not in rel:
                names.add(rel)
    return sorted(data), names


def same_as_7zip(ours, theirs, what):
    a, b = contents(ours), contents(theirs)
    check(a[1] == b[1], "%s: file names differ from 7z (missing %s, extra %s)"
          % (what, sorted(b[1] - a[1])[:3], sorted(a[1] - b[1])[:3]))
    check(a[0] == b[0], "%s: file contents differ from 7z" % what)


class Tool:
    def __init__(self, exe, wine):
        self.exe, self.wine = exe, wine

    def command(self, args):
        return ([self.wine] if self.wine else []) + [self.exe] + args

    def run(self, args, env=None):
        p = subprocess.run(self.command(args), capture_output=True, timeout=600, env=env)
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def seven_zip(last, out):
    subprocess.run(["7z", "x", "-y", "-bso0", "-bsp0", "-o" + out, last], check=True)


def group_split(tool, fixtures, work, _):
    for rel, disks in SETS:
        last = os.path.join(fixtures, rel)
        name = os.path.basename(last)
        expected = os.path.join(work, "7z-" + name)
        seven_zip(last, expected)
        for given in (last, parts(last, disks)[0]):
            out = tempfile.mkdtemp(dir=work)
            rc, _, err = tool.run(["-o", "-q", "-d", out, given])
            check(rc == 0, "%s: exit %d, %s" % (given, rc, err.strip()[:300]))
            same_as_7zip(out, expected, given)

        # A set with its middle (or, for two disks, first) part missing.
        copy = os.path.join(work, "missing-" + name)
        os.mkdir(copy)
        names = [os.path.basename(p) for p in parts(last, disks)]
        gone = names[-2]
        for n in names:
            if n != gone:
                shutil.copy(os.path.join(os.path.dirname(last), n), copy)
        out = tempfile.mkdtemp(dir=work)
        rc, _, err = tool.run(["-o", "-q", "-d", out, os.path.join(copy, names[-1])])
        check(rc == 1, "%s without %s: exit %d" % (name, gone, rc))
        check("Broken multi-volume chain" in err and gone in err,
              "%s without %s: the message names the part: %r" % (name, gone, err.strip()[:300]))


class Floppy:
    """Drive A: of a dedicated Wine prefix, and the disks of one set."""

    def __init__(self, tool, insert_disk, work):
        self.tool, self.insert_disk = tool, insert_disk
        self.env = dict(os.environ, WINEPREFIX=os.path.join(work, "prefix"), WINEDEBUG="-all")
        self.wine = "/usr/lib/wine/wine64"
        # The wrapper makes the prefix on first use; the recipe's drive A: comes next.
        subprocess.run([tool.wine, "cmd", "/c", "exit"], env=self.env, capture_output=True, timeout=300)
        subprocess.run([self.wine, "reg", "add", "HKLM\\Software\\Wine\\Drives", "/v", "a:", "/d", "floppy",
                        "/f"], env=self.env, capture_output=True, timeout=120)

    def make_disks(self, folder, volumes, numbered):
        disks = []
        for k, volume in enumerate(volumes, 1):
            d = os.path.join(folder, "disk%d" % k)
            os.makedirs(d)
            shutil.copy(volume, os.path.join(d, "set.zip"))
            if numbered:
                with open(os.path.join(d, ".windows-label"), "w") as f:
                    f.write("PKBACK# %03d" % k)
            with open(os.path.join(d, ".windows-serial"), "w") as f:
                f.write("%08x" % (0x5E710000 + k))
            disks.append(d)
        return disks

    def insert(self, disk):
        link = os.path.join(self.env["WINEPREFIX"], "dosdevices", "a:")
        if os.path.islink(link):
            os.unlink(link)
        os.symlink(disk, link)
        p = subprocess.run([self.tool.wine, self.insert_disk, disk], env=self.env, capture_output=True,
                           timeout=120)
        return check(p.returncode == 0, "insert_disk %s: %s" % (disk, p.stderr.decode(errors="replace")))

    def script(self, folder, disks):
        """A batch file that inserts the disk each prompt asks for."""
        bat = os.path.join(folder, "swap.bat")
        exe = "Z:" + self.insert_disk.replace("/", "\\")
        base = disks[0][:-1]  # ".../disk"
        with open(bat, "w", newline="\r\n") as f:
            f.write("@echo off\n")
            f.write('if "%%1"=="last" set D=%d\n' % len(disks))
            f.write('if "%1"=="first" set D=1\n')
            f.write('if "%1"=="next" set D=%2\n')
            f.write('echo %%1 %%2 >>"Z:%s"\n' % os.path.join(folder, "asked.txt").replace("/", "\\"))
            f.write('"%s" %s%%D%%\n' % (exe, base))
        return "Z:" + bat.replace("/", "\\")


def group_floppy(tool, fixtures, work, insert_disk):
    if not tool.wine:
        print("floppy: the Windows build only")
        return
    drive = Floppy(tool, insert_disk, work)
    for rel, n in SETS:
        last = os.path.join(fixtures, rel)
        name = os.path.basename(last)
        expected = os.path.join(work, "7z-" + name)
        seven_zip(last, expected)
        for numbered in (True, False):
            what = "%s as %s floppies" % (name, "numbered" if numbered else "unnumbered")
            folder = tempfile.mkdtemp(dir=work)
            disks = drive.make_disks(folder, parts(last, n), numbered)
            if not drive.insert(disks[0]):
                continue
            out = os.path.join(folder, "out")
            rc, _, err = tool.run(["-o", "-q", "-d", out, "--disk-script", drive.script(folder, disks),
                                   "A:\\set.zip"], env=drive.env)
            check(rc == 0, "%s: exit %d, %s" % (what, rc, err.strip()[:300]))
            with open(os.path.join(folder, "asked.txt")) as f:
                asked = [line.strip() for line in f]
            want = ["last", "first"] + ["next %d" % k for k in range(2, n + 1)]
            check(asked == want, "%s: disks asked for %s, expected %s" % (what, asked, want))
            same_as_7zip(out, expected, what)

    console_prompts(tool, drive, fixtures, work)


def console_prompts(tool, drive, fixtures, work):
    """A person at the console: Enter once the asked disk is in, q to stop."""
    rel, n = SETS[2]
    last = os.path.join(fixtures, rel)
    for answers in (["1", "2"], ["1", "q"]):
        what = "console prompts answered %s" % answers
        folder = tempfile.mkdtemp(dir=work)
        disks = drive.make_disks(folder, parts(last, n), True)
        drive.insert(disks[-1])
        out = os.path.join(folder, "out")
        p = subprocess.Popen(tool.command(["-o", "-q", "-d", out, "A:\\set.zip"]), env=drive.env,
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        prompts, seen = [], b""
        deadline = time.time() + 120
        pending = list(answers)
        while p.poll() is None and time.time() < deadline:
            ready, _, _ = select.select([p.stderr], [], [], 1.0)
            if not ready:
                continue
            chunk = os.read(p.stderr.fileno(), 4096)
            if not chunk:
                break
            seen += chunk
            if b"press Enter" in seen and seen.rstrip().endswith(b":"):
                # Wine may put a note of its own on the same stream first.
                prompts.append(seen.decode(errors="replace").strip().splitlines()[-1])
                seen = b""
                answer = pending.pop(0) if pending else "q"
                if answer != "q":
                    drive.insert(disks[int(answer) - 1])
                p.stdin.write(b"\n" if answer != "q" else b"q\n")
                p.stdin.flush()
        try:
            p.wait(timeout=60)
        except subprocess.TimeoutExpired:
            p.kill()
            check(False, "%s: the tool did not end" % what)
            continue
        check(prompts[:1] == ["Insert the first disk of the set and press Enter (q to cancel):"],
              "%s: first prompt %r" % (what, prompts[:1]))
        check(prompts[1:] == ["Insert disk 2 of the set and press Enter (q to cancel):"],
              "%s: next prompt %r" % (what, prompts[1:]))
        if answers[-1] == "q":
            check(p.returncode == 1, "%s: a cancelled disk leaves an entry short: exit %d" % (what, p.returncode))
        else:
            check(p.returncode == 0, "%s: exit %d" % (what, p.returncode))
            expected = os.path.join(work, "7z-" + os.path.basename(last))
            same_as_7zip(out, expected, what)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("group", choices=["split", "floppy"])
    ap.add_argument("--exe", required=True)
    ap.add_argument("--fixtures", required=True)
    ap.add_argument("--wine")
    ap.add_argument("--insert-disk")
    a = ap.parse_args()
    if not os.path.isdir(a.fixtures):
        print("spanned: skipped: no fixtures folder at %s (configure with -DVLQ_FIXTURES_POSIX=DIR)" % a.fixtures)
        return 77  # counted as a skip by ctest
    if shutil.which("7z") is None:
        print("spanned: 7z is not installed; skipped")
        return 0
    tool = Tool(a.exe, a.wine)
    work = tempfile.mkdtemp(prefix="vlqspan-")
    try:
        globals()["group_" + a.group](tool, a.fixtures, work, a.insert_disk)
    finally:
        if a.wine:
            subprocess.run(["/usr/lib/wine/wineserver64", "-k"],
                           env=dict(os.environ, WINEPREFIX=os.path.join(work, "prefix")), capture_output=True)
        shutil.rmtree(work, ignore_errors=True)
    return CHECKS.summary(a.group)


if __name__ == "__main__":
    sys.exit(main())
