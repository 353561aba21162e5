#!/usr/bin/env python3
"""Whole-tool comparison: extract the corpus archives to tmpfs.

    bench/whole_tool.py --vlqunzip build/native/tools/vlqunzip/vlqunzip [--corpus DIR] [--runs 5]
                        [--crypt-bench build/native/bench/crypt_bench]
                        [--jobs ,1,8] [--before OLD_VLQUNZIP] [--peers unzip,cp] [--cpus 0,1]

Each archive of the corpus (bench/make_corpus.sh) is extracted into a fresh
folder under /dev/shm by vlqunzip -o -q, Info-ZIP unzip -qq -o, bsdtar -xf and
7z x -y, the tools taking turns within every round so that drifting machine
load hits all of them alike; for the deflated and the stored archive `cp -r`
of the extracted tree is timed too. Prints the median wall time of each, its ratio to unzip's
(and, for those two, to cp -r's), and the peak resident memory of one
extra run measured by /usr/bin/time -v, as a Markdown table.

--jobs gives one vlqunzip row per value (an empty value: the default, one
worker per usable processor); --before adds a vlqunzip binary built before a
change; --cpus runs every tool under taskset, so a 2-core machine is measured
on the same one; --peers leaves out the other tools not named.

The encrypted archives (deflate-enc.zip, stored-enc.zip) are extracted with
the corpus password by vlqunzip -P, unzip -P, 7z x -p and bsdtar
--passphrase. With --crypt-bench the decipher kernel is measured in the same
run, and the stored encrypted archives get the kernel's own limit for their
bytes (the bytes deciphered over the kernel's speed) as the ratio's base.
"""
import argparse
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PASSWORD = "corpus-secret"  # make_corpus.sh's CORPUS_PASSWORD


def vlqunzip_variants(vlqunzip, jobs, before):
    """The vlqunzip rows: one per --jobs value ("" for the default), and the
    binary from before a change with its own default."""
    rows = [("vlqunzip" + (" --jobs " + j if j else ""), vlqunzip, ["--jobs", j] if j else []) for j in jobs]
    if before:
        rows.append(("vlqunzip before", before, []))
    return rows


def tools(vlqunzip, archive, dest, tree, jobs=("",), before=None):
    if "-enc" in os.path.basename(archive):
        return {
            "vlqunzip -o -q -P": [vlqunzip, "-o", "-q", "-P", PASSWORD, "-d", dest, archive],
            "unzip -qq -o -P": ["unzip", "-qq", "-o", "-P", PASSWORD, archive, "-d", dest],
            "bsdtar --passphrase": ["bsdtar", "--passphrase", PASSWORD, "-xf", archive, "-C", dest],
            "7z x -y -p": ["7z", "x", "-y", "-bso0", "-bsp0", "-p" + PASSWORD, "-o" + dest, archive],
        }
    rows = {name + " -o -q": [exe] + extra + ["-o", "-q", "-d", dest, archive]
            for name, exe, extra in vlqunzip_variants(vlqunzip, jobs, before)}
    return {
        **rows,
        "unzip -qq -o": ["unzip", "-qq", "-o", archive, "-d", dest],
        "bsdtar -xf": ["bsdtar", "-xf", archive, "-C", dest],
        "7z x -y": ["7z", "x", "-y", "-bso0", "-bsp0", "-o" + dest, archive],
        "cp -r": ["cp", "-r", tree, dest] if tree else None,
    }


def timed(cmd, metric):
    """Wall seconds of one run, or its user + system CPU seconds: on a machine
    shared with other work the CPU time moves less with the load."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t = time.perf_counter()
    p = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - t
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if p.returncode != 0:
        raise SystemExit("%s failed (%d): %s" % (" ".join(cmd), p.returncode, p.stderr.decode()[-300:]))
    if metric == "cpu":
        return after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
    return elapsed


def peak_kb(cmd):
    p = subprocess.run(["/usr/bin/time", "-v"] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", p.stderr.decode())
    return int(m.group(1)) if m else 0


def packed_bytes(archive):
    """The bytes the cipher runs over: every entry's data, encryption headers included."""
    import zipfile
    return sum(i.compress_size for i in zipfile.ZipFile(archive).infolist())


def kernel_bytes_per_second(crypt_bench):
    p = subprocess.run([crypt_bench, "--benchmark_filter=BlockLoop", "--benchmark_repetitions=5",
                        "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
                       check=True, capture_output=True)
    import json
    rows = json.loads(p.stdout)["benchmarks"]
    return [r for r in rows if r.get("aggregate_name") == "median"][0]["bytes_per_second"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vlqunzip", required=True)
    ap.add_argument("--corpus", default=os.path.join(HERE, "..", "build", "bench-corpus"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--tmp", default="/dev/shm")
    ap.add_argument("--crypt-bench", help="the decipher kernel benchmark, for the stored-enc.zip limit")
    ap.add_argument("--metric", choices=["wall", "cpu"], default="wall")
    ap.add_argument("--archives",
                    default="deflate.zip,stored.zip,single.zip,deflate-enc.zip,stored-enc.zip,single-stored-enc.zip")
    ap.add_argument("--jobs", default="",
                    help="vlqunzip rows, one per value of --jobs, comma-separated; an empty value is the default")
    ap.add_argument("--before", help="a vlqunzip binary from before a change, as one more row")
    ap.add_argument("--peers", help="only these other tools (comma-separated names as the rows give them)")
    ap.add_argument("--cpus", help="run every tool under taskset -c CPUS (for example 0,1)")
    a = ap.parse_args()
    jobs = a.jobs.split(",")
    before = os.path.abspath(a.before) if a.before else None
    pin = ["taskset", "-c", a.cpus] if a.cpus else []

    def chosen(archive, dest, tree):
        every = tools(vlqunzip, archive, dest, tree, jobs, before)
        keep = {k: v for k, v in every.items() if v and (k.startswith("vlqunzip") or not a.peers or
                                                         any(k.startswith(p) for p in a.peers.split(",")))}
        return {k: pin + v for k, v in keep.items()}
    vlqunzip = os.path.abspath(a.vlqunzip)
    corpus = os.path.abspath(a.corpus)
    work = tempfile.mkdtemp(prefix="vlq-bench-", dir=a.tmp)
    rows = []
    try:
        # The extracted tree that cp -r copies, on tmpfs as well.
        tree_parent = os.path.join(work, "tree-src")
        os.makedirs(tree_parent)
        subprocess.run(["unzip", "-qq", "-o", os.path.join(corpus, "stored.zip"), "-d", tree_parent], check=True)
        tree = os.path.join(tree_parent, "tree")
        for name in a.archives.split(","):
            archive = os.path.join(corpus, name)
            # cp -r of the tree both archives hold: the file system's own cost.
            copies = name in ("deflate.zip", "stored.zip")
            names = list(chosen(archive, "", tree if copies else None))
            times = {k: [] for k in names}
            for r in range(a.runs):
                order = names[r % len(names):] + names[:r % len(names)]
                for k in order:
                    dest = os.path.join(work, "out")
                    shutil.rmtree(dest, ignore_errors=True)
                    os.makedirs(dest)
                    times[k].append(timed(chosen(archive, dest, tree)[k], a.metric))
            dest = os.path.join(work, "out")
            peaks = {}
            for k in names:
                shutil.rmtree(dest, ignore_errors=True)
                os.makedirs(dest)
                peaks[k] = peak_kb(chosen(archive, dest, tree)[k])
            shutil.rmtree(dest, ignore_errors=True)
            med = {k: statistics.median(v) for k, v in times.items()}
            unzip = [k for k in names if k.startswith("unzip")][0]
            base = med.get("cp -r")
            if name in ("stored-enc.zip", "single-stored-enc.zip") and a.crypt_bench:
                base = packed_bytes(archive) / kernel_bytes_per_second(a.crypt_bench)
                rows.append((name, "decipher kernel limit", base, base / med[unzip], 1.0, 0))
            for k in names:
                rows.append((name, k, med[k], med[k] / med[unzip], med[k] / base if base else None, peaks[k]))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    one, five, fifteen = os.getloadavg()
    print("Load average at the end: %.1f %.1f %.1f on %d processors%s" %
          (one, five, fifteen, os.cpu_count(), ", every tool under taskset -c " + a.cpus if a.cpus else ""))
    print()
    print("| archive | tool | median %s s | / unzip | / cp -r or kernel limit | peak RSS MB |" % a.metric)
    print("|---|---|---:|---:|---:|---:|")
    for archive, tool, m, ru, rc, pk in rows:
        print("| %s | %s | %.3f | %.2f | %s | %.1f |" % (archive, tool, m, ru, "%.2f" % rc if rc else "", pk / 1024))
    return 0


if __name__ == "__main__":
    sys.exit(main())
