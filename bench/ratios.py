#!/usr/bin/env python3
"""Ours/anchor time ratios from a Google Benchmark JSON run.

Benchmark names are <job>/<implementation>/<size>; implementations whose name
starts with "ours" are compared with every other implementation of the same job
and size. With --benchmark_repetitions the median is used.

  ./build/bench/bench/convert_bench --benchmark_format=json > run.json
  bench/ratios.py run.json
"""
import json
import sys
from collections import defaultdict


def main(path):
    with open(path) as f:
        run = json.load(f)
    times = {}
    for b in run["benchmarks"]:
        if b.get("error_occurred"):
            continue
        name = b.get("run_name", b["name"])
        aggregate = b.get("aggregate_name")
        if aggregate not in (None, "median"):
            continue
        if aggregate is None and name in times and times[name][1] == "median":
            continue
        times[name] = (b["real_time"], aggregate or "", b["time_unit"])
    jobs = defaultdict(dict)
    for name, (t, _, unit) in times.items():
        job, impl, size = name.split("/")
        jobs[(job, size)][impl] = (t, unit)
    print(f"{'job':34} {'size':10} {'ours':14} {'anchor':24} {'ours us':>10} {'anchor us':>10} {'ratio':>7}")
    for (job, size), impls in jobs.items():
        for ours, (t_ours, unit) in impls.items():
            if not ours.startswith("ours"):
                continue
            for anchor, (t_anchor, _) in impls.items():
                if anchor.startswith("ours"):
                    continue
                print(f"{job:34} {size:10} {ours:14} {anchor:24} {t_ours:10.1f} {t_anchor:10.1f}"
                      f" {t_ours / t_anchor:7.2f}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "/dev/stdin")
