#!/usr/bin/env python3
"""Times whole commands in alternating rounds and prints medians and ratios.

    alternate.py --rounds N [--warmup W] [--json FILE]
                 [--prepare COMMAND] [--goal NAME=TIMES ...]
                 [--at-most NAME=RATIO ...] [--self-timed] --base NAME
                 NAME=COMMAND ...

Each round runs every command once, in an order that rotates from round to
round, so a slow patch of the machine (another job, writeback of the page
cache) falls on all of them alike. Wall time of the whole process, from
spawn to exit; a command that fails stops the run. --prepare runs, untimed,
before every timed run (run.sh passes `sync`, so that no run waits for the
writeback of the output that the run before it left dirty). --goal NAME=TIMES checks
that the base command is at least TIMES faster than NAME; --at-most NAME=RATIO
that it takes at most RATIO times NAME's time. Both go by the median of the
rounds' own ratios (each round's two times taken moments apart), printed
beside the ratio of the medians: on a machine whose speed shifts from one
stretch of rounds to the next, the two medians may come from different
speeds, and their ratio then says more of the machine than of the commands.
--self-timed takes each run's time from the last line the command prints
(seconds) instead of the wall time of the command: for a timing loop such as
hextab_spawn_loop, whose own start-up is not part of what it measures.
"""

import argparse
import json
import shlex
import statistics
import subprocess
import sys
import time


def run_once(command: str, prepare: str | None = None, self_timed: bool = False) -> float:
    if prepare:
        subprocess.run(shlex.split(prepare), check=True)
    argv = shlex.split(command)
    start = time.perf_counter()
    result = subprocess.run(argv, stdout=subprocess.PIPE if self_timed else subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"alternate.py: `{command}` exited {result.returncode}: "
                 f"{result.stderr.decode(errors='replace').strip()}")
    if self_timed:
        return float(result.stdout.split()[-1])
    return elapsed


def quartiles(values: list[float]) -> tuple[float, float]:
    if len(values) < 4:
        return min(values), max(values)
    q = statistics.quantiles(values, n=4)
    return q[0], q[2]


def round_ratio(times: dict[str, list[float]], name: str, over: str) -> float:
    """The median over the rounds of NAME's time in a round over OVER's."""
    return statistics.median(a / b for a, b in zip(times[name], times[over]))


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--json")
    parser.add_argument("--prepare")
    parser.add_argument("--base", required=True)
    parser.add_argument("--goal", action="append", default=[])
    parser.add_argument("--at-most", action="append", default=[])
    parser.add_argument("--self-timed", action="store_true")
    parser.add_argument("commands", nargs="+", metavar="NAME=COMMAND")
    args = parser.parse_args()

    commands = dict(c.split("=", 1) for c in args.commands)
    names = list(commands)
    for _ in range(args.warmup):
        for name in names:
            run_once(commands[name], args.prepare, args.self_timed)
    times: dict[str, list[float]] = {name: [] for name in names}
    for round_number in range(args.rounds):
        shift = round_number % len(names)
        for name in names[shift:] + names[:shift]:
            times[name].append(run_once(commands[name], args.prepare, args.self_timed))

    print(f"{'command':<16}{'median':>10}{'min':>10}{'q1':>10}{'q3':>10}{'max':>10}   runs")
    summary = {}
    for name in names:
        values = times[name]
        q1, q3 = quartiles(values)
        median = statistics.median(values)
        summary[name] = {"command": commands[name], "seconds": values, "median": median}
        digits = 3 if median < 0.01 else 1
        print(f"{name:<16}{median * 1e3:>8.{digits}f}ms{min(values) * 1e3:>8.{digits}f}ms"
              f"{q1 * 1e3:>8.{digits}f}ms{q3 * 1e3:>8.{digits}f}ms"
              f"{max(values) * 1e3:>8.{digits}f}ms   {len(values)}")
    print(f"  commands: " + "; ".join(f"{n}: {commands[n]}" for n in names))

    base = summary[args.base]["median"]
    print()
    for name in names:
        if name != args.base:
            print(f"{name} / {args.base}: {summary[name]['median'] / base:.2f}x (median over median), "
                  f"{round_ratio(times, name, args.base):.2f}x (median of the rounds' ratios)")
    for goal in args.goal:
        name, wanted = goal.split("=")
        ratio = round_ratio(times, name, args.base)
        verdict = "met" if ratio >= float(wanted) else "NOT MET"
        print(f"goal: {args.base} at least {wanted}x faster than {name}: {ratio:.2f}x, {verdict}")
    for goal in args.at_most:
        name, wanted = goal.split("=")
        ratio = round_ratio(times, args.base, name)
        verdict = "met" if ratio <= float(wanted) else "NOT MET"
        print(f"goal: {args.base} takes at most {wanted}x {name}'s time: {ratio:.2f}x, {verdict}")
    if args.json:
        with open(args.json, "w") as out:
            json.dump(summary, out, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
