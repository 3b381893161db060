#!/usr/bin/python3
"""How long warplay takes to stop on SIGINT, in every kind of long run.

    bench/stop_latency.py [WARPLAY [ROUNDS [JOBS]]]

Starts each run below ROUNDS times (default 9), sends it SIGINT at a moment
drawn at random between 0.3 and 1.5 seconds after its start, and times from
the signal to the process's exit. Each kind runs on one job and on JOBS jobs
(default: the CPUs this process may use). A run must exit with status 130
and leave its JSON result (the prefix it played) in place; anything else is
reported as a failure and makes the exit status 1. It prints the median and
the greatest time to stop of each, in milliseconds.

WARPLAY defaults to build/release/bin/warplay. The times include the start
of the stop in the kernel and the writing of the kept result, so they are
what a user at a terminal waits after ^C.
"""
import os
import pathlib
import random
import signal
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = {
    "games": ["--games", "1000000000"],
    "games with records": ["--games", "1000000000", "--records", "{folder}/records.csv"],
    "all-deals 5x4 shard": ["--all-deals", "--ranks", "5", "--suits", "4", "--shard", "1/100"],
    "all-deals 5x4 w1 shard": ["--all-deals", "--ranks", "5", "--suits", "4", "--shard", "1/100",
                               "--war-cards", "1", "--return", "pairs", "--short", "discard"],
    "search": ["search", "--evaluations", "1000000000000"],
}


def stop_once(warplay, args, jobs, folder, rng):
    """One run stopped at a random moment: (milliseconds to stop, failure or None)."""
    result = pathlib.Path(folder) / "result.json"
    result.unlink(missing_ok=True)
    args = [a.replace("{folder}", str(folder)) for a in args]
    child = subprocess.Popen([warplay, *args, "--jobs", str(jobs), "--quiet", "--json", str(result)],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(rng.uniform(0.3, 1.5))
    if child.poll() is not None:
        return None, f"ended by itself with status {child.returncode}"
    start = time.monotonic()
    child.send_signal(signal.SIGINT)
    try:
        status = child.wait(timeout=60)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
        return None, "still running 60 s after SIGINT"
    elapsed = (time.monotonic() - start) * 1000
    if status != 130:
        return elapsed, f"exit status {status}, not 130"
    if not result.exists():
        return elapsed, "no JSON result kept"
    return elapsed, None


def main(argv):
    if len(argv) > 1 and argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    if len(argv) > 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    warplay = argv[1] if len(argv) > 1 else "build/release/bin/warplay"
    rounds = int(argv[2]) if len(argv) > 2 else 9
    jobs = int(argv[3]) if len(argv) > 3 else len(os.sched_getaffinity(0))
    rng = random.Random(1)
    failures = 0
    print(f"{'run':<24} {'jobs':>4} {'median ms':>10} {'max ms':>8}")
    with tempfile.TemporaryDirectory() as folder:
        for name, args in RUNS.items():
            for j in sorted({1, jobs}):
                times = []
                for _ in range(rounds):
                    elapsed, failure = stop_once(warplay, args, j, folder, rng)
                    if failure:
                        failures += 1
                        print(f"{name} --jobs {j}: {failure}", file=sys.stderr)
                    if elapsed is not None:
                        times.append(elapsed)
                if times:
                    print(f"{name:<24} {j:>4} {statistics.median(times):>10.1f} {max(times):>8.1f}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
