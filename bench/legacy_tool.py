#!/usr/bin/env python3
"""The legacy decoders on the largest real entries, beside Info-ZIP unzip -p.

    bench/legacy_tool.py --vlqunzip build/native/tools/vlqunzip/vlqunzip \\
        [--maker build/native/tests/unit/legacy/make_implode_zip] [--fixtures DIR] [--runs 9]

Each entry is extracted on its own, by vlqunzip -o -q into a fresh folder on
tmpfs and by unzip -p into /dev/null, the two taking turns within every round
so that drifting machine load hits both alike. Prints, as a Markdown table, the
median CPU time (user + system) of each, which a loaded machine disturbs less
than the wall time, vlqunzip's decoded MB/s by that time, the ratio vlqunzip /
unzip, and the ratio of the median wall times. Reduce has no peer (Info-ZIP is built without it), so only vlqunzip is
timed there. With --maker, the test-side encoder also writes 30 MB imploded
entries of every variant (4 KB or 8 KB window, two or three trees).

With --instructions each command also runs once under valgrind's callgrind,
and the table gains the instruction counts and their ratio: the same for the
same binaries and inputs whatever else the machine is doing.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# (label, archive relative to the fixtures, entry, method).
REAL = [
    ("shrink", "defacto2-server/PKZ110ES.ZIP", "TEST.EXE"),
    ("shrink", "defacto2-server/PKZ110ES.ZIP", "TEST.BMP"),
    ("shrink", "defacto2-archive/HWSHRINK.ZIP", "TESTDAT3.TXT"),
    ("reduce factor 1", "defacto2-server/PKZ80B1.ZIP", "TEST.EXE"),
    ("reduce factor 2", "defacto2-server/PKZ80B2.ZIP", "TEST.EXE"),
    ("reduce factor 3", "defacto2-server/PKZ80B3.ZIP", "TEST.EXE"),
    ("reduce factor 4", "defacto2-server/PKZ80B4.ZIP", "TEST.EXE"),
    ("implode 4K, 2 trees", "defacto2-server/PKZ110.ZIP", "TEST.EXE"),
    ("implode 4K, 2 trees", "defacto2-server/PKZ110.ZIP", "TEST.BMP"),
    ("implode 8K, 3 trees", "defacto2-server/IMPLODE.ZIP", "TEST.BMP"),
    ("implode 8K, 3 trees", "commons-compress/lorem-ipsum-implode.zip", "LOREM.TXT"),
]
MADE = [("implode 4K, 2 trees", "IMP4K2.TXT"), ("implode 4K, 3 trees", "IMP4K3.TXT"),
        ("implode 8K, 2 trees", "IMP8K2.TXT"), ("implode 8K, 3 trees", "IMP8K3.TXT")]


def timed(cmd):
    """(wall seconds, CPU seconds of the child: user + system)."""
    t = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    elapsed = time.perf_counter() - t
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("%s failed (%d)" % (" ".join(cmd), os.waitstatus_to_exitcode(status)))
    return elapsed, usage.ru_utime + usage.ru_stime


def instructions(cmd, work):
    out = os.path.join(work, "callgrind.out")
    p = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + cmd,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    m = re.search(r"refs:\s+([\d,]+)", p.stderr.decode())
    return int(m.group(1).replace(",", "")) if m else 0


def entry_size(archive, entry):
    out = subprocess.run(["unzip", "-Z", "-l", archive, entry], capture_output=True, text=True).stdout.split()
    return int(out[3]) if len(out) > 3 else 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vlqunzip", required=True)
    ap.add_argument("--maker")
    ap.add_argument("--fixtures", default=os.path.join(HERE, "..", "..", "shared", "fixtures", "external"))
    ap.add_argument("--runs", type=int, default=9)
    ap.add_argument("--made-size", type=int, default=30 * 1000 * 1000)
    ap.add_argument("--tmp", default="/dev/shm")
    ap.add_argument("--instructions", action="store_true")
    a = ap.parse_args()
    vlqunzip = os.path.abspath(a.vlqunzip)
    work = tempfile.mkdtemp(prefix="vlq-legacy-bench-", dir=a.tmp)
    rows = []
    try:
        cases = [(label, os.path.join(a.fixtures, arc), entry, arc) for label, arc, entry in REAL]
        if a.maker:
            made = os.path.join(work, "made.zip")
            subprocess.run([a.maker, made, str(a.made_size)], check=True)
            cases += [(label, made, entry, "test encoder") for label, entry in MADE]
        for label, archive, entry, source in cases:
            size = entry_size(archive, entry)
            has_peer = not label.startswith("reduce")
            dest = os.path.join(work, "out")
            runs = {"vlqunzip": [], "unzip -p": []}
            walls = {"vlqunzip": [], "unzip -p": []}
            for r in range(a.runs):
                order = ["vlqunzip", "unzip -p"] if r % 2 == 0 else ["unzip -p", "vlqunzip"]
                for tool in order:
                    if tool == "vlqunzip":
                        shutil.rmtree(dest, ignore_errors=True)
                        os.makedirs(dest)
                        wall, cpu = timed([vlqunzip, "-o", "-q", "-d", dest, archive, entry])
                    elif has_peer:
                        wall, cpu = timed(["unzip", "-p", archive, entry])
                    else:
                        continue
                    runs[tool].append(cpu)
                    walls[tool].append(wall)
            v = statistics.median(runs["vlqunzip"])
            u = statistics.median(runs["unzip -p"]) if has_peer else None
            wr = statistics.median(walls["vlqunzip"]) / statistics.median(walls["unzip -p"]) if has_peer else None
            iv = iu = None
            if a.instructions:
                shutil.rmtree(dest, ignore_errors=True)
                os.makedirs(dest)
                iv = instructions([vlqunzip, "-o", "-q", "-d", dest, archive, entry], work)
                iu = instructions(["unzip", "-p", archive, entry], work) if has_peer else None
            rows.append((label, "%s %s" % (source, entry), size, v, u, wr, iv, iu))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    head = "| decoder | entry | size | vlqunzip CPU ms | MB/s | unzip -p CPU ms | CPU ratio | wall ratio |"
    if a.instructions:
        head += " vlqunzip Minstr | unzip Minstr | instr ratio |"
    print(head)
    print("|---" * (head.count("|") - 1) + "|")
    for label, entry, size, v, u, wr, iv, iu in rows:
        line = "| %s | %s | %d | %.1f | %.0f | %s | %s | %s |" % (label, entry, size, v * 1000, size / v / 1e6,
                                                                "%.1f" % (u * 1000) if u else "-",
                                                                "%.2f" % (v / u) if u else "-",
                                                                "%.2f" % wr if wr else "-")
        if a.instructions:
            line += " %.1f | %s | %s |" % (iv / 1e6, "%.1f" % (iu / 1e6) if iu else "-",
                                          "%.2f" % (iv / iu) if iu else "-")
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
