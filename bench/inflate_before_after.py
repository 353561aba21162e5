#!/usr/bin/env python3
"""The Inflate kernel of two builds in one run, for a change that must not
cost speed: inflate_bench of the build before and of the build after take
turns, round by round (which goes first alternates), each running the engine
entry by entry beside libdeflate. Prints a Markdown table of the medians and
ranges over the rounds of the engine's CPU-time rate and of engine /
libdeflate, the figure that moves least with the machine's load.

    bench/inflate_before_after.py --before OLD/bench/inflate_bench \\
        --after build/native/bench/inflate_bench --rounds 7
"""
import argparse
import json
import os
import statistics
import subprocess


def run(binary, repetitions, corpus):
    out = subprocess.run(
        [binary, "--benchmark_filter=BM_InflateEngineBesideLibdeflate", "--benchmark_format=json",
         "--benchmark_repetitions=%d" % repetitions],
        check=True, capture_output=True, text=True, env=dict(os.environ, VLQ_BENCH_CORPUS=corpus)).stdout
    rows = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("error_occurred"):
            raise SystemExit("%s: %s: %s" % (binary, b["name"], b.get("error_message")))
        if b.get("run_type") != "iteration":
            continue
        name = b["run_name"].split("/")[-1]
        rows.setdefault(name, []).append((b["engine_MBps"], b["engine_per_libdeflate"]))
    return rows


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--before", required=True, help="inflate_bench built before the change")
    ap.add_argument("--after", required=True, help="inflate_bench built with the change")
    ap.add_argument("--corpus", default=os.path.join(os.path.dirname(__file__), "..", "build", "bench-corpus"),
                    help="the corpus folder, for both builds (default: build/bench-corpus)")
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--repetitions", type=int, default=2, help="runs of each build per round")
    a = ap.parse_args()

    seen = {"before": {}, "after": {}}
    for r in range(a.rounds):
        order = ["before", "after"] if r % 2 == 0 else ["after", "before"]
        for which in order:
            for name, values in run(getattr(a, which), a.repetitions, os.path.abspath(a.corpus)).items():
                seen[which].setdefault(name, []).extend(values)
        print("round %d of %d done, load average %.1f" % (r + 1, a.rounds, os.getloadavg()[0]), flush=True)

    def cell(values):
        return "%.3g (%.3g to %.3g)" % (statistics.median(values), min(values), max(values))

    print()
    print("| input | build | engine MB/s (CPU) | engine / libdeflate |")
    print("|---|---|---:|---:|")
    for name in seen["before"]:
        for which in ("before", "after"):
            rows = seen[which][name]
            print("| %s | %s | %s | %s |" % (name, which, cell([m for m, _ in rows]), cell([q for _, q in rows])))
    for name in seen["before"]:
        ratio = statistics.median(q for _, q in seen["after"][name]) / statistics.median(
            q for _, q in seen["before"][name])
        print("%s: after / before, engine / libdeflate medians: %.3f" % (name, ratio))


if __name__ == "__main__":
    main()
