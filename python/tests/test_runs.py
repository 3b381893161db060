# How a run plays from Python: without the GIL, with a progress callback a
# few times a second, stopped by Ctrl-C or by the callback with the played
# prefix kept, and in memory of about 41 bytes a game.
import json
import os
import signal
import subprocess
import threading
import time

import numpy as np
import pytest

import warplay
from conftest import SANITIZED, start_python


def test_a_run_releases_the_gil():
    ticks = [0]
    done = threading.Event()

    def count():
        while not done.is_set():
            ticks[0] += 1

    counter = threading.Thread(target=count)
    counter.start()
    try:
        while ticks[0] == 0:
            time.sleep(0.001)
        before = ticks[0]
        started = time.monotonic()
        warplay.games(200_000, jobs=1, records=False)
        elapsed = time.monotonic() - started
        during = ticks[0] - before
    finally:
        done.set()
        counter.join()
    # A thread that could not take the GIL would not count at all while the
    # run plays; one that can counts millions of times a second.
    assert elapsed > 0.01
    assert during > 1000


def test_progress_a_few_times_a_second_and_an_exception_stops_the_run(cli):
    class Enough(Exception):
        pass

    calls = []

    # Stops at the third call, however long the machine takes to get there.
    def progress(done, total):
        calls.append((time.monotonic(), done, total))
        if len(calls) == 3:
            raise Enough()

    total = 10**8
    with pytest.raises(Enough) as caught:
        warplay.games(total, seed=3, jobs=2, progress=progress)
    run = caught.value.result
    assert run.interrupted and not run.complete
    assert 0 < run.played < total
    assert run.covered == [(1, run.played)]
    assert all(len(a) == run.played for a in run.records.values())

    assert len(calls) == 3
    assert all(t == total for _, _, t in calls)
    dones = [d for _, d, _ in calls]
    assert dones == sorted(dones) and dones[-1] <= run.played
    gaps = np.diff([t for t, _, _ in calls])
    assert gaps.min() >= 0.2

    # The kept records are the run's first games: warplay's last one of them.
    last = cli("--games", 1, "--seed", 3, "--first", run.played, "--records", "-", "--quiet")
    row = last.stdout.decode().splitlines()[1].split(",")
    assert [int(v) for v in row[:2]] == [int(run.records["game"][-1]), int(run.records["seed"][-1])]
    assert int(row[3]) == int(run.records["battles"][-1])


def test_progress_ends_with_the_whole_count():
    calls = []
    run = warplay.games(5000, progress=lambda done, total: calls.append((done, total)))
    assert calls[-1] == (5000, 5000) and run.complete and not run.interrupted
    deals = []
    warplay.all_deals(3, 2, progress=lambda done, total: deals.append((done, total)))
    assert deals[-1] == (90, 90) and len(deals) <= 2


SIGINT_CHILD = """
import json, sys, time, warplay
told = False
def progress(done, total):
    global told
    if not told:
        told = True
        print("playing", flush=True)
records = sys.argv[1] == "records"
try:
    warplay.games(10**8 if records else 10**12, seed=5, jobs=2, records=records, progress=progress)
except KeyboardInterrupt as stop:
    r = stop.result
    report = {"played": r.played, "interrupted": r.interrupted, "covered": r.covered}
    if records:
        report["rows"] = len(r.records["game"])
        report["last"] = [int(r.records[k][-1]) for k in ("game", "seed", "battles")]
    print(json.dumps(report), flush=True)
else:
    print("not interrupted", flush=True)
"""


@pytest.mark.parametrize("records", ["records", "summary"])
def test_sigint_ends_a_run_and_keeps_the_prefix(cli, records):
    child = start_python(SIGINT_CHILD, records)
    try:
        assert child.stdout.readline() == "playing\n", child.stderr.read()
        os.kill(child.pid, signal.SIGINT)
        line = child.stdout.readline()
        assert child.wait(timeout=30) == 0, child.stderr.read()
    finally:
        child.kill()
        child.wait()
    report = json.loads(line)
    played = report["played"]
    assert report["interrupted"] and played > 0
    assert report["covered"] == [[1, played]]
    if records == "summary":
        return
    assert report["rows"] == played
    last = cli("--games", 1, "--seed", 5, "--first", played, "--records", "-", "--quiet")
    game, seed, _, battles, *_ = last.stdout.decode().splitlines()[1].split(",")
    assert report["last"] == [int(game), int(seed), int(battles)]


THREADS_CHILD = """
import json, sys, threading
numpy_before = "numpy" in sys.modules
import warplay
barrier = threading.Barrier(4)
results = [None] * 4
def call(i):
    barrier.wait()
    results[i] = warplay.all_deals(3, 2, jobs=1) if i % 2 else warplay.games(300, seed=i, jobs=1)
threads = [threading.Thread(target=call, args=(i,)) for i in range(4)]
for t in threads:
    t.start()
for t in threads:
    t.join()
alone = [warplay.all_deals(3, 2) if i % 2 else warplay.games(300, seed=i) for i in range(4)]
import numpy as np  # periods are NaN for the games that end: compared with equal_nan
same = [
    r is not None and r.to_json() == a.to_json()
    and all(np.array_equal(r.records[k], a.records[k], equal_nan=True) for k in a.records)
    for r, a in zip(results, alone)
]
print(json.dumps({"numpy_before": numpy_before, "same": same}))
"""


def test_threads_of_a_fresh_interpreter_call_the_module_at_once():
    # The first calls of a process make its first NumPy arrays: threads that
    # do so together, before anything imported NumPy, must neither wait on
    # each other for ever nor get anything but their own results.
    child = start_python(THREADS_CHILD)
    try:
        out, err = child.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        child.kill()
        child.communicate()
        pytest.fail("four threads calling the module at once did not finish in 60 s")
    assert child.returncode == 0, err
    assert json.loads(out) == {"numpy_before": False, "same": [True] * 4}

DEALS_CHILD = """
import sys, warplay
first, count, ranks, suits = (int(a) for a in sys.argv[1:])
told = False
def progress(done, total):
    global told
    if not told:
        told = True
        print("playing", flush=True)
try:
    warplay.all_deals(ranks, suits, first=first, count=count, jobs=1, records=False,
                      progress=progress)
except KeyboardInterrupt as stop:
    print(stop.result.to_json(), end="", flush=True)
else:
    print("not interrupted", flush=True)
"""


# A run of every deal without records is counted in the workers, in mirror
# pairs. Stopped by SIGINT once it plays, it raises KeyboardInterrupt with
# a whole prefix F to K as its result, which merges with a run from K + 1 on
# into the bytes of the run played without a stop. Of deals whose mirrors
# lie outside the run, K is where the workers got to; of deals that pair
# within it, the prefix ends where no deal waits for a mirror after it.
# The runs are long enough to last well past the first progress report and
# the next, at which the signal is seen; paired deals play twice as fast.
@pytest.mark.parametrize(
    "first,count,ranks,suits",
    [(3055402351, 2_000_000, 5, 4), (1, 8_000_000, 5, 4)],
    ids=["deals-without-their-mirrors", "deals-that-pair-within-the-run"],
)
def test_sigint_keeps_a_whole_prefix_of_deals_counted_in_pairs(first, count, ranks, suits):
    if SANITIZED:
        count //= 10
    child = start_python(DEALS_CHILD, str(first), str(count), str(ranks), str(suits))
    try:
        assert child.stdout.readline() == "playing\n", child.stderr.read()
        os.kill(child.pid, signal.SIGINT)
        out, err = child.communicate(timeout=60)
        assert child.returncode == 0, err
    finally:
        child.kill()
        child.wait()
    kept = warplay.from_json(out)
    assert kept.interrupted is False  # a result read back knows no stop
    played = kept.played
    assert played < count
    assert kept.covered == ([(first, first + played - 1)] if played else [])
    whole = warplay.all_deals(ranks, suits, first=first, count=count, jobs=2, records=False)
    rest = warplay.all_deals(ranks, suits, first=first + played, count=count - played, jobs=2,
                             records=False)
    assert warplay.merge([kept, rest]).to_json() == whole.to_json()


MEMORY_CHILD = """
import json, resource, numpy, warplay
def peak():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
before = peak()
run = warplay.games(10**7)
records = run.records
after = peak()
print(json.dumps({"before": before, "after": after, "rows": len(records["game"])}))
"""


@pytest.mark.skipif(SANITIZED, reason="AddressSanitizer's shadow memory and quarantine")
def test_records_of_ten_million_games_take_41_bytes_a_game():
    child = start_python(MEMORY_CHILD)
    out, err = child.communicate(timeout=120)
    assert child.returncode == 0, err
    figures = json.loads(out)
    assert figures["rows"] == 10**7
    assert figures["after"] < 10**9
    # The arrays are the columns' own storage: a copy of them would add
    # another 410 MB.
    assert figures["after"] - figures["before"] < 41 * 10**7 + 64 * 2**20
