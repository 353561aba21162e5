#!/usr/bin/env python3
"""The test-side implode encoder's streams, all four variants, are what Info-ZIP
unzip reads too, and vlqunzip extracts them as unzip does. Two of the variants
(4 KB window with three trees, 8 KB with two) occur in no fixture.

Usage: implode_peer_test.py --maker MAKE_IMPLODE_ZIP --exe VLQUNZIP
"""
import argparse
import os
import subprocess
import sys
import tempfile


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--maker", required=True)
    ap.add_argument("--exe", required=True)
    a = ap.parse_args()
    failures = 0
    with tempfile.TemporaryDirectory(prefix="implode-peer-") as work:
        archive = os.path.join(work, "variants.zip")
        subprocess.run([a.maker, archive, "300000"], check=True)
        t = subprocess.run(["unzip", "-t", archive], capture_output=True, text=True)
        if t.returncode != 0:
            failures += 1
            print("FAIL: unzip -t:", t.stdout, t.stderr)
        out = os.path.join(work, "out")
        r = subprocess.run([a.exe, "-o", "-q", "-d", out, archive], capture_output=True, text=True)
        if r.returncode != 0:
            failures += 1
            print("FAIL: vlqunzip exit status", r.returncode, r.stderr)
        for name in ("IMP4K2.TXT", "IMP4K3.TXT", "IMP8K2.TXT", "IMP8K3.TXT"):
            peer = subprocess.run(["unzip", "-p", archive, name], capture_output=True).stdout
            path = os.path.join(out, name)
            got = open(path, "rb").read() if os.path.isfile(path) else None
            if got != peer or len(peer) != 300000:
                failures += 1
                print("FAIL: %s differs from unzip -p" % name)
    print("%d failure(s)" % failures if failures else "all variants agree with unzip")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
