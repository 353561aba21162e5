#!/usr/bin/env python3
"""Every deflated entry of the fixture collection extracts byte-identically.

For each archive of the external fixture collection that Python's zipfile can
open, the deflated entries whose data is sound (zipfile reads them with a good
CRC, deciphering with the known password where needed) are extracted three
ways: by vlqunzip, by Info-ZIP unzip (the reference) and, where unzip refuses
an entry, by 7-Zip. vlqunzip's file must equal the reference's byte for byte.
Entries with unsafe, duplicate or non-ASCII names are left to the CLI tests.

With --encrypted only the traditionally encrypted deflated entries are
checked (with their known passwords), otherwise only the plain ones. Split
sets are left out: extracting them means changing disks.

Usage: fixtures_test.py --exe VLQUNZIP --fixtures DIR [--encrypted] [--wine WINE_RUN]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from fixture_passwords import PASSWORDS  # noqa: E402

failures = 0


def fail(msg):
    global failures
    failures += 1
    print("FAIL:", msg)


def sound_deflated_entries(path, password, encrypted):
    try:
        z = zipfile.ZipFile(path)
        infos = z.infolist()
    except Exception:
        return []
    if password:
        z.setpassword(password.encode())
    names = [i.filename for i in infos]
    picked = []
    for info in infos:
        name = info.filename
        parts = name.replace("\\", "/").split("/")
        if info.compress_type != zipfile.ZIP_DEFLATED or info.is_dir():
            continue
        if ".." in parts or name.startswith(("/", "\\")) or ":" in name or not name.isascii():
            continue
        if names.count(name) > 1 or any(n != name and n.lower() == name.lower() for n in names):
            continue
        if bool(info.flag_bits & 1) != encrypted or (encrypted and not password):
            continue
        try:
            z.read(info)  # inflates and checks the CRC
        except Exception:
            continue
        picked.append(name.replace("\\", "/"))
    return picked


def run(cmd, cwd):
    return subprocess.run(cmd, cwd=cwd, capture_output=True, timeout=600)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--fixtures", required=True)
    ap.add_argument("--wine")
    ap.add_argument("--encrypted", action="store_true")
    a = ap.parse_args()
    if not os.path.isdir(a.fixtures):
        print("skipped: no fixtures folder at %s (configure with -DVLQ_FIXTURES_POSIX=DIR)" % a.fixtures)
        return 77  # counted as a skip by ctest
    runner = [a.wine] if a.wine else []
    checked = 0
    work = tempfile.mkdtemp(prefix="inflate-fixtures-")
    try:
        for dirpath, _, files in sorted(os.walk(a.fixtures)):
            if any(f.lower().endswith(".z01") for f in files):
                continue  # a split set
            for f in sorted(files):
                path = os.path.join(dirpath, f)
                password = PASSWORDS.get(f)
                entries = sound_deflated_entries(path, password, a.encrypted)
                if not entries:
                    continue
                box = tempfile.mkdtemp(dir=work)
                ours, ref, ref7 = (os.path.join(box, d) for d in ("ours", "unzip", "7z"))
                for d in (ours, ref, ref7):
                    os.makedirs(d)
                pw = ["-P", password] if password else []
                run(runner + [a.exe, "-o", "-q"] + pw + ["-d", ours, path], box)
                run(["unzip", "-qq", "-o"] + pw + [path, "-d", ref], box)
                run(["7z", "x", "-y", "-p" + (password or ""), "-o" + ref7, path], box)
                for name in entries:
                    mine = os.path.join(ours, *name.split("/"))
                    expected = None
                    for base in (ref, ref7):
                        p = os.path.join(base, *name.split("/"))
                        if os.path.isfile(p):
                            with open(p, "rb") as fh:
                                expected = fh.read()
                            break
                    if expected is None:
                        continue  # neither peer extracts it
                    checked += 1
                    if not os.path.isfile(mine):
                        fail("%s: %s not extracted" % (path, name))
                        continue
                    with open(mine, "rb") as fh:
                        if fh.read() != expected:
                            fail("%s: %s differs from the reference" % (path, name))
                shutil.rmtree(box, ignore_errors=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if checked < (5 if a.encrypted else 20):
        fail("only %d deflated entries found to check" % checked)
    print("%d passed, %d failed" % (checked - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
