#!/usr/bin/env python3
"""Replays every record of records.json with warplay --result under its
rules and checks the closing line against the record's outcome, battles,
wars and period; checks that each record's cards are a deal of its deck.

  docs/records/replay_test.py WARPLAY
"""
import collections
import json
import pathlib
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent


def closing_line(r):
    counts = f"{r['battles']} battles {r['wars']} wars"
    if r["outcome"] in ("player1", "player2"):
        return f"P{r['outcome'][-1]} wins {counts}\n"
    if r["outcome"] == "never_ending":
        return f"Draw after {counts}: the game repeats every {r['period']} battles\n"
    return f"Draw after {counts}: both hands are empty\n"


def main():
    warplay = sys.argv[1]
    records = json.loads((HERE / "records.json").read_text())
    assert records, "no records"
    failures = 0
    with tempfile.TemporaryDirectory() as scratch:
        deck = pathlib.Path(scratch) / "record.deck"
        for r in records:
            expected_deck = collections.Counter(
                f"{face}{suit}" for face in range(2, 2 + r["ranks"]) for suit in "CDHS"[: r["suits"]])
            if collections.Counter(r["cards"]) != expected_deck or r["suits"] > 4:
                print(f"FAIL: {r['name']}: its cards are not a deal of {r['ranks']} x {r['suits']}")
                failures += 1
                continue
            deck.write_text(" ".join(r["cards"]) + "\n")
            rules = r["rules"]
            done = subprocess.run(
                [warplay, "--result", str(deck), "--war-cards", str(rules["war_cards"]),
                 "--return", rules["return"], "--short", rules["short"]],
                capture_output=True, text=True)
            if done.returncode != 0 or done.stdout != closing_line(r):
                print(f"FAIL: {r['name']}: warplay --result gives {done.stdout!r} "
                      f"(status {done.returncode}), the record says {closing_line(r)!r}")
                failures += 1
    print(f"{len(records) - failures} of {len(records)} records replayed")
    sys.exit(1 if failures else 0)


main()
