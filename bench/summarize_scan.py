#!/usr/bin/env python3
"""Prints the scan benchmark's repetitions as best rate and spread, and checks
the goals: the scanning core at 2 GB/s or more on well-formed tables, and no
input class under a quarter of that.

    summarize_scan.py RESULTS.json

Rates are decimal: 1 GB/s is 10^9 bytes of text per second. "best" is the
fastest repetition, "spread" how much slower the slowest one was.
"""

import json
import statistics
import sys

GOAL = 2e9  # bytes of text per second
WELL_FORMED = {"table_lf", "table_crlf"}


def main() -> int:
    with open(sys.argv[1]) as results_file:
        results = json.load(results_file)
    context = results["context"]
    print(f"host: {context.get('host_name', '?')}, {context.get('num_cpus', '?')} CPUs at "
          f"{context.get('mhz_per_cpu', '?')} MHz, library built as {context.get('library_build_type', '?')}")
    rates: dict[str, list[float]] = {}
    # Repetitions come interleaved; list the benchmarks in the order they are defined.
    runs = sorted((run for run in results["benchmarks"] if run.get("run_type") == "iteration"),
                  key=lambda run: (run.get("family_index", 0), run.get("per_family_instance_index", 0)))
    for run in runs:
        rates.setdefault(run["run_name"], []).append(run["bytes_per_second"])

    print(f"{'benchmark':<36}{'best GB/s':>10}{'median':>9}{'worst':>9}{'spread':>8}  runs")
    best: dict[str, float] = {}
    for name, values in rates.items():
        top, low = max(values), min(values)
        best[name] = top
        print(f"{name:<36}{top / 1e9:>10.2f}{statistics.median(values) / 1e9:>9.2f}"
              f"{low / 1e9:>9.2f}{(top - low) / top * 100:>7.1f}%  {len(values)}")

    print()
    print(f"goals for the path this machine runs (scan/*/best), on the best repetition:")
    worst_name, worst_rate = None, float("inf")
    for name, rate in best.items():
        parts = name.split("/")
        if parts[0] != "scan" or parts[-1] != "best":
            continue
        if parts[1] in WELL_FORMED:
            verdict = "met" if rate >= GOAL else "NOT MET"
            print(f"  {parts[1]}: {rate / 1e9:.2f} GB/s, goal 2 GB/s: {verdict}")
        if rate < worst_rate:
            worst_name, worst_rate = parts[1], rate
    if worst_name is not None:
        verdict = "met" if worst_rate >= GOAL / 4 else "NOT MET"
        print(f"  slowest class: {worst_name} at {worst_rate / 1e9:.2f} GB/s, "
              f"goal 0.5 GB/s: {verdict}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
