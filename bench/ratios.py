#!/usr/bin/env python3
"""Ours/anchor time ratios from a Google Benchmark JSON run.

Benchmark names are <job>/<implementation>/<size>; implementations whose name
starts with "ours" are compared with every other implementation of the same job
and size. With repetitions, each case's time is the median of its runs (or the
fastest with --min, steadier on a shared machine).

  ./build/bench/bench/convert_bench --benchmark_repetitions=9 \\
      --benchmark_enable_random_interleaving=true --benchmark_out=run.json
  bench/ratios.py [--min] run.json [more.json ...]
"""
import json
import statistics
import sys
from collections import defaultdict


def main(args):
    use_min = "--min" in args
    paths = [a for a in args if not a.startswith("--")]
    benchmarks = []
    for path in paths or ["/dev/stdin"]:
        with open(path) as f:
            benchmarks += json.load(f)["benchmarks"]
    runs = defaultdict(list)
    for b in benchmarks:
        if b.get("error_occurred") or b.get("run_type") == "aggregate":
            continue
        runs[b.get("run_name", b["name"])].append(b["real_time"])
    jobs = defaultdict(dict)
    for name, times in runs.items():
        job, impl, size = name.split("/")
        jobs[(job, size)][impl] = min(times) if use_min else statistics.median(times)
    unit = benchmarks[0]["time_unit"] if benchmarks else "?"
    print(f"{'job':30} {'size':10} {'ours':10} {'anchor':22} {'ours ' + unit:>9} "
          f"{'anchor ' + unit:>10} {'ratio':>6}")
    for (job, size), impls in jobs.items():
        for ours, t_ours in impls.items():
            if not ours.startswith("ours"):
                continue
            for anchor, t_anchor in impls.items():
                if anchor.startswith("ours"):
                    continue
                print(f"{job:30} {size:10} {ours:10} {anchor:22} {t_ours:9.1f} {t_anchor:10.1f}"
                      f" {t_ours / t_anchor:6.2f}")


if __name__ == "__main__":
    main(sys.argv[1:])
