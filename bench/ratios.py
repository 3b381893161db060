#!/usr/bin/env python3
"""Prints the medians and ratios of a warbench run.

Input: the JSON file that warbench writes with
  --benchmark_repetitions=N --benchmark_format=json (or --benchmark_out=FILE).
The median of the repetitions is used when present, else the single run.
"""
import json
import sys


def medians(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    times = {}
    for run in runs:
        if run.get("error_occurred"):
            sys.exit(f"ratios: {run['name']} failed: {run.get('error_message')}")
        name = run.get("run_name", run["name"]).removesuffix("/real_time")
        kind = run.get("aggregate_name", "")
        if kind == "median" or (kind == "" and name not in times):
            times[name] = (run["real_time"], run["time_unit"], run)
    return times


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: ratios.py WARBENCH_JSON")
    t = medians(sys.argv[1])
    for name, (value, unit, _) in t.items():
        print(f"  {name:32} {value:12.3f} {unit}")

    def ratio(slow, fast):
        if slow not in t or fast not in t:
            return None
        assert t[slow][1] == t[fast][1], "same time unit"
        return t[slow][0] / t[fast][0]

    print()
    rows = [
        ("plain game / playwar, null stream (target >= 8)", "game/plain/null_stream", "game/playwar/null_stream"),
        ("plain game / playwar, /dev/null", "game/plain/dev_null", "game/playwar/dev_null"),
        ("playwar / unlogged game (1 is the floor)", "game/playwar/null_stream", "game/unlogged/null_stream"),
        ("plain game / unlogged game", "game/plain/null_stream", "game/unlogged/null_stream"),
        ("print_list: plain / library", "print_list/plain", "print_list/library"),
        ("card2str: plain / library", "card2str/plain", "card2str/library"),
        ("str2card: plain / library", "str2card/plain", "str2card/library"),
        ("read_deck: plain / library", "read_deck/plain", "read_deck/library"),
    ]
    for label, slow, fast in rows:
        r = ratio(slow, fast)
        if r is not None:
            print(f"  {label:50} {r:8.2f}")
    r = ratio("game/playwar/null_stream", "game/undetected/null_stream")
    if r is not None:
        print(f"  {'repeat detection, separate runs: playwar / undetected - 1':50} {100 * (r - 1):7.2f}%")
    if "game/detection_cost" in t:
        c = t["game/detection_cost"][2]
        print(f"  {'repeat detection, game by game (target <= 5%)':50} {c['cost_pct']:7.2f}%"
              f"  ({c['playwar_us']:.1f} us against {c['undetected_us']:.1f} us a game)")


main()
