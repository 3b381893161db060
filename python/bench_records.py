#!/usr/bin/python3
"""Times the records of a run of games, side by side in one sitting:

  cli        warplay --games N --jobs J --records /dev/null --quiet
  module     warplay.games(N, jobs=J), its records as NumPy arrays
  summary    warplay.games(N, jobs=J, records=False), for the engine alone

Each round runs the three in a fresh process each, in turn, so that a busy
machine slows them alike; the table gives the medians over the rounds: the
wall time of the process (for the module, of the call too), the games a
second, the process's peak memory, and for the module the memory its
records took (peak minus what the process held before the call) per game.

  /usr/bin/python3 python/bench_records.py [--build build/bench] [--games N]
                                           [--jobs J] [--rounds R]

The build tree is one of the suite's presets, built (make bench builds
build/bench, whose Release build is the one to time).
"""

import argparse
import json
import os
import pathlib
import statistics
import subprocess
import sys

CHILD = """
import json, resource, sys, time
import numpy, warplay
n, jobs, keep = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3] == "records"
def peak():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
before = peak()
started = time.perf_counter()
run = warplay.games(n, jobs=jobs, records=keep)
call = time.perf_counter() - started
assert run.played == n and (run.records is not None) == keep
print(json.dumps({"call": call, "before": before, "peak": peak()}))
"""


def measured(command, env):
    """Runs command under RUNNER: its wall time and peak memory, and what
    it printed as JSON itself."""
    done = subprocess.run([sys.executable, "-c", RUNNER, *command], capture_output=True,
                          text=True, env=env, check=True)
    return json.loads(done.stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/bench", type=pathlib.Path)
    parser.add_argument("--games", default=10_000_000, type=int)
    parser.add_argument("--jobs", default=None, type=int)
    parser.add_argument("--rounds", default=5, type=int)
    args = parser.parse_args()

    site = args.build / "python" / "site"
    program = args.build / "bin" / "warplay"
    for needed in (site / "warplay", program):
        if not needed.exists():
            sys.exit(f"bench_records: no {needed}: build the tree {args.build} first")
    env = dict(os.environ, PYTHONPATH=str(site.resolve()))
    sys.path.insert(0, str(site.resolve()))
    import warplay

    jobs = args.jobs or warplay.usable_cpus()
    n = args.games
    rows = {"cli": [], "module": [], "summary": []}
    for _ in range(args.rounds):
        for name in rows:
            if name == "cli":
                command = [str(program), "--games", str(n), "--jobs", str(jobs),
                           "--records", "/dev/null", "--quiet"]
            else:
                keep = "records" if name == "module" else "summary"
                command = [sys.executable, "-c", CHILD, str(n), str(jobs), keep]
            rows[name].append(measured(command, env))

    print(f"{n:,} games, {jobs} jobs, {args.rounds} rounds, medians "
          f"({args.build}, {sys.executable})")
    print(f"{'':8} {'process s':>10} {'call s':>8} {'games/s':>12} {'peak MB':>8} "
          f"{'records B/game':>15}")
    for name, runs in rows.items():
        wall = statistics.median(r["wall"] for r in runs)
        call = statistics.median(r.get("call", r["wall"]) for r in runs)
        peak = statistics.median(r["peak"] for r in runs)
        per_game = ""
        if name == "module":
            per_game = f"{statistics.median((r['peak'] - r['before']) / n for r in runs):.1f}"
        print(f"{name:8} {wall:10.3f} {call:8.3f} {n / call:12,.0f} {peak / 2**20:8.0f} "
              f"{per_game:>15}")


# Runs a command in a process of its own (the peak memory of the children
# is the largest of any child so far) and reports its wall time and peak
# memory, with the JSON it printed, if any, as one JSON line.
RUNNER = """
import json, resource, subprocess, sys, time
started = time.perf_counter()
done = subprocess.run(sys.argv[1:], capture_output=True, text=True, check=True)
figures = {"wall": time.perf_counter() - started,
           "peak": resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024}
if done.stdout.startswith("{"):
    figures.update(json.loads(done.stdout))
print(json.dumps(figures))
"""

if __name__ == "__main__":
    main()
