#!/usr/bin/env python3
"""How a shared run of vlqunzip scales with the number of entries: one walk,
many extractors.

    bench/one_walk.py --vlqunzip build/native/tools/vlqunzip/vlqunzip [--before OLD_VLQUNZIP]
                      [--corpus DIR] [--work DIR] [--runs 5]

Builds (once, under --work) an archive of 300 000 empty entries, one of
60 000 small deflated files and one of a single 8 MB deflated file, and
times, binaries and cases taking turns in every round:

  -t on the 300 000 entries      --jobs 1 and --jobs 8: wall time and peak memory
  -o -q on the 60 000 files      --jobs 1 and --jobs 8: peak memory
  one entry                      the default jobs and --jobs 1
  deflate.zip of the corpus      into an empty folder with standard input on a
                                 terminal, without -o and with -o

Prints the median wall time and the largest peak resident memory of each
(/usr/bin/time's figure), as a Markdown table.
"""
import argparse
import os
import pty
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def build_archives(work):
    os.makedirs(work, exist_ok=True)
    empty = os.path.join(work, "empty300k.zip")
    if not os.path.exists(empty):
        with zipfile.ZipFile(empty, "w", zipfile.ZIP_STORED) as z:
            for i in range(300_000):
                z.writestr("d%03d/e%06d" % (i // 1000, i), b"")
    small = os.path.join(work, "small60k.zip")
    if not os.path.exists(small):
        with zipfile.ZipFile(small, "w", zipfile.ZIP_DEFLATED) as z:
            for i in range(60_000):
                z.writestr("s%02d/f%05d.txt" % (i // 1000, i), ("line %d of a small file\n" % i) * (i % 17 + 1))
    one = os.path.join(work, "one.zip")
    if not os.path.exists(one):
        with zipfile.ZipFile(one, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("one.bin", b"".join(b"%08d some words that deflate well\n" % i for i in range(240_000)))
    return empty, small, one


def measure(cmd, cwd, terminal):
    """Wall seconds and peak RSS (MB) of one run, the latter as /usr/bin/time
    reports it (a child forked from this process would count this process's
    pages); standard input a terminal when asked."""
    stdin = subprocess.DEVNULL
    master = slave = None
    if terminal:
        master, slave = pty.openpty()
        stdin = slave
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        p = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name] + cmd, cwd=cwd, stdin=stdin,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wall = time.perf_counter() - start
        kb = int(peak.read().split()[-1])
    if slave is not None:
        os.close(slave)
        os.close(master)
    if p.returncode not in (0, 1):
        sys.exit("%s failed with %d" % (" ".join(cmd), p.returncode))
    return wall, kb / 1024.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vlqunzip", required=True)
    ap.add_argument("--before")
    ap.add_argument("--corpus", default=os.path.join(HERE, "..", "build", "bench-corpus"))
    ap.add_argument("--work", default=os.path.join(HERE, "..", "build", "bench-walk"))
    ap.add_argument("--runs", type=int, default=5)
    a = ap.parse_args()
    empty, small, one = build_archives(a.work)
    deflate = os.path.join(a.corpus, "deflate.zip")
    binaries = [("after", os.path.abspath(a.vlqunzip))] + ([("before", os.path.abspath(a.before))] if a.before else [])
    cases = [
        ("-t, 300 000 empty entries", "--jobs 1", ["--jobs", "1", "-t", "-q", empty], False),
        ("-t, 300 000 empty entries", "--jobs 8", ["--jobs", "8", "-t", "-q", empty], False),
        ("-o -q, 60 000 small files", "--jobs 1", ["--jobs", "1", "-o", "-q", "-d", "out", small], False),
        ("-o -q, 60 000 small files", "--jobs 8", ["--jobs", "8", "-o", "-q", "-d", "out", small], False),
        ("one 8 MB entry, -o -q", "default", ["-o", "-q", "-d", "out", one], False),
        ("one 8 MB entry, -o -q", "--jobs 1", ["--jobs", "1", "-o", "-q", "-d", "out", one], False),
    ]
    if os.path.exists(deflate):
        cases += [
            ("deflate.zip, stdin a terminal", "no -o, empty folder", ["-q", "-d", "out", deflate], True),
            ("deflate.zip, stdin a terminal", "-o", ["-o", "-q", "-d", "out", deflate], True),
        ]
    times = {}
    memory = {}
    scratch = tempfile.mkdtemp(prefix="one-walk-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    try:
        for _ in range(a.runs):
            for case, variant, args, terminal in cases:
                for name, exe in binaries:
                    box = os.path.join(scratch, "box")
                    shutil.rmtree(box, ignore_errors=True)
                    os.makedirs(box)
                    wall, rss = measure([exe] + args, box, terminal)
                    key = (case, variant, name)
                    times.setdefault(key, []).append(wall)
                    memory[key] = max(memory.get(key, 0.0), rss)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("| case | run | binary | median s | peak RSS MB |")
    print("|---|---|---|---|---|")
    for case, variant, _, _ in cases:
        for name, _ in binaries:
            key = (case, variant, name)
            print("| %s | %s | %s | %.3f | %.1f |" % (case, variant, name, statistics.median(times[key]), memory[key]))


if __name__ == "__main__":
    main()
