# The results of runs against warplay's: the summary text and the JSON
# result byte for byte, the figures against the records they sum up, JSON
# round trips through warplay merge, and single games with and without a
# log.
import json
import math

import numpy as np
import pytest

import warplay
from conftest import DECKS

# (kind, call arguments, warplay options)
RUNS = [
    pytest.param("games", {"n": 5000, "seed": 11}, ["--games", 5000, "--seed", 11], id="games"),
    pytest.param(
        "games",
        {"n": 4000, "ranks": 4, "suits": 3, "rules": warplay.Rules(war_cards=2)},
        ["--games", 4000, "--ranks", 4, "--suits", 3, "--war-cards", 2],
        id="never-ending-games",
    ),
    pytest.param(
        "games",
        {"n": 3001, "shard": (2, 3), "rules": warplay.Rules(return_order="shuffled", short="loses")},
        ["--games", 3001, "--shard", "2/3", "--return", "shuffled", "--short", "loses"],
        id="shard-of-shuffled",
    ),
    pytest.param(
        "games",
        {"n": 500, "deck": DECKS / "worked-example.deck", "first": 77},
        ["--games", 500, "--deck", DECKS / "worked-example.deck", "--first", 77],
        id="deck-file",
    ),
    pytest.param("deals", {"ranks": 3, "suits": 3}, ["--all-deals", "--ranks", 3, "--suits", 3], id="deals"),
    pytest.param(
        "deals",
        {"ranks": 5, "suits": 2, "shard": (3, 4), "rules": warplay.Rules(return_order="pairs")},
        ["--all-deals", "--ranks", 5, "--suits", 2, "--shard", "3/4", "--return", "pairs"],
        id="shard-of-deals",
    ),
]


def play(kind, kwargs):
    return warplay.games(**kwargs) if kind == "games" else warplay.all_deals(**kwargs)


@pytest.mark.parametrize("kind, kwargs, args", RUNS)
def test_summary_and_json_are_warplays(kind, kwargs, args, cli, tmp_path):
    run = play(kind, kwargs)
    theirs = cli(*args, "--json", tmp_path / "r.json")
    assert run.summary() == theirs.stdout.decode()
    assert run.to_json() == (tmp_path / "r.json").read_text()


def nearest_rank(sorted_values, percent):
    return int(sorted_values[-(-percent * len(sorted_values) // 100) - 1])


def wilson(k, n, z=1.959963984540054):
    p = k / n
    centre = (p + z * z / (2 * n)) / (1 + z * z / n)
    half = z * math.sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n)
    return max(0.0, centre - half), min(1.0, centre + half)


@pytest.mark.parametrize("kind, kwargs, args", RUNS)
def test_figures_sum_up_the_records(kind, kwargs, args):
    run = play(kind, kwargs)
    r = run.records
    winner = r["winner"]
    codes = {w: i for i, w in enumerate(warplay.OUTCOMES)}
    counts = np.bincount(winner, minlength=len(warplay.OUTCOMES))
    assert run.played == len(winner)
    assert run.counts == {w: int(counts[i]) for w, i in codes.items()}
    for word, (share, low, high) in run.shares.items():
        assert share == pytest.approx(run.counts[word] / run.played)
        assert (low, high) == pytest.approx(wilson(run.counts[word], run.played))

    ended = np.isin(winner, [codes["player1"], codes["player2"], codes["drawn"]])
    battles = np.sort(r["battles"][ended])
    assert run.ended == int(ended.sum()) > 0
    assert run.battles_mean == pytest.approx(battles.mean())
    assert run.wars_mean == pytest.approx(r["wars"][ended].mean())
    assert run.battles_median == nearest_rank(battles, 50)
    assert run.battles_p99 == nearest_rank(battles, 99)
    assert [run.battles_percentile(p) for p in (1, 10, 90, 100)] == [
        nearest_rank(battles, p) for p in (1, 10, 90, 100)
    ]
    assert run.battles_max == int(battles[-1])
    assert run.wars_max == int(r["wars"][ended].max())
    lengths, games = run.battle_counts()
    assert [lengths.tolist(), games.tolist()] == [a.tolist() for a in np.unique(battles, return_counts=True)]

    first_longest = np.flatnonzero(ended & (r["battles"] == battles[-1]))[0]
    number = r["game" if kind == "games" else "deal"]
    longest = run.longest
    assert longest.number == int(number[first_longest])
    assert longest.battles == run.battles_max
    assert longest.seed == (int(r["seed"][first_longest]) if kind == "games" else None)

    # Every game that never ends is in one cycle, of its own period.
    never_ending = winner == codes["never_ending"]
    periods = {}
    for period, games_in, hand1, hand2 in run.cycles:
        periods[period] = periods.get(period, 0) + games_in
        assert len(hand1) + len(hand2) > 0
    expected = dict(zip(*[a.tolist() for a in np.unique(r["period"][never_ending].astype(np.int64), return_counts=True)]))
    assert periods == expected
    assert np.isnan(r["period"][~never_ending]).all()


def test_a_run_says_what_it_was():
    run = warplay.games(
        300, seed=5, first=11, shard=(1, 2), ranks=4, suits=2, rules=warplay.Rules(war_cards=2)
    )
    assert run.kind == "games" and run.seed == 5
    assert (run.first, run.last) == (11, 310)
    assert run.covered == [(11, 160)]
    assert not run.complete and not run.interrupted
    assert run.rules == warplay.Rules(war_cards=2) and run.rules.options == " --war-cards 2"
    assert run.deck == ["2C", "3C", "4C", "5C", "2D", "3D", "4D", "5D"]
    assert run.deck_options == "--ranks 4 --suits 2"
    assert repr(run) == "<warplay.Result: " + run.summary().splitlines()[0] + ">"
    deals = warplay.all_deals(3, 2)
    assert deals.kind == "all_deals" and deals.seed is None and deals.complete


def test_json_round_trips(tmp_path):
    run = warplay.games(2000, ranks=4, suits=3)
    again = warplay.from_json(run.to_json())
    assert again.to_json() == run.to_json()
    assert again.summary() == run.summary()
    assert (again.counts, again.cycles, again.longest) == (run.counts, run.cycles, run.longest)
    path = tmp_path / "r.json"
    path.write_text(run.to_json())
    assert warplay.load_json(path).summary() == run.summary()


@pytest.mark.parametrize(
    "kind, kwargs",
    [
        pytest.param("games", {"n": 3000, "seed": 3, "rules": warplay.Rules(short="discard")}, id="games"),
        pytest.param("deals", {"ranks": 3, "suits": 3}, id="deals"),
        pytest.param(
            "deals",
            {"ranks": 4, "suits": 2, "layout": "mirrors", "records": False, "rules": warplay.Rules(short="discard")},
            id="deals-mirrors",
        ),
    ],
)
def test_shards_merge_as_warplay_merges_them(kind, kwargs, cli, tmp_path):
    # The whole run in one process, of no layout: the shards of either
    # layout merge into it.
    whole = play(kind, {k: v for k, v in kwargs.items() if k != "layout"})
    parts = [play(kind, {**kwargs, "shard": (i, 3)}) for i in (1, 2, 3)]
    if "layout" in kwargs:
        assert [json.loads(p.to_json()).get("layout") for p in parts] == [kwargs["layout"]] * 3
    paths = []
    for i, part in enumerate(parts, 1):
        paths.append(tmp_path / f"part{i}.json")
        paths[-1].write_text(part.to_json())
    merged = warplay.merge(parts)
    theirs = cli("merge", *paths, "--json", tmp_path / "merged.json")
    assert merged.to_json() == (tmp_path / "merged.json").read_text() == whole.to_json()
    assert merged.summary() == theirs.stdout.decode()
    assert merged.records is None
    # And the other way: warplay's parts merged by the module.
    assert warplay.merge([warplay.load_json(p) for p in paths]).to_json() == whole.to_json()


SINGLE_GAMES = [
    pytest.param({"seed": 3}, ["--seed", 3], id="seed-3"),
    pytest.param({"seed": 12345, "ranks": 5, "suits": 2}, ["--seed", 12345, "--ranks", 5, "--suits", 2], id="small-deck"),
    pytest.param(
        {"seed": 8, "rules": warplay.Rules(war_cards=1, return_order="shuffled")},
        ["--seed", 8, "--war-cards", 1, "--return", "shuffled"],
        id="shuffled",
    ),
    pytest.param({"deck": DECKS / "never-ends.deck"}, [DECKS / "never-ends.deck"], id="never-ends-file"),
    pytest.param(
        {"deck": DECKS / "worked-example.deck", "rules": warplay.Rules(short="loses")},
        [DECKS / "worked-example.deck", "--short", "loses"],
        id="deck-file-loses",
    ),
]


@pytest.mark.parametrize("kwargs, args", SINGLE_GAMES)
def test_result_is_warplays_closing_line(kwargs, args, cli):
    game = warplay.result(**kwargs)
    assert game.closing_line == cli("--result", *args).stdout.decode()
    assert game.winner == warplay.OUTCOMES[game.winner_code]


def test_result_of_a_game_that_never_ends():
    game = warplay.result(DECKS / "never-ends.deck")
    assert (game.winner, game.battles, game.wars, game.period) == ("never_ending", 3, 0, 2)
    assert game.number == 0 and game.seed is None


@pytest.mark.parametrize(
    "kwargs, args",
    [
        pytest.param({"deck": DECKS / "worked-example.deck"}, [DECKS / "worked-example.deck"], id="deck-file"),
        pytest.param({"deck": DECKS / "never-ends.deck"}, [DECKS / "never-ends.deck"], id="never-ends"),
        pytest.param({"seed": 42}, ["--seed", 42], id="seed-42"),
        pytest.param({"seed": 7, "ranks": 6, "suits": 2}, ["--seed", 7, "--ranks", 6, "--suits", 2], id="small-deck"),
    ],
)
def test_game_log_is_warplays_output(kwargs, args, cli):
    assert warplay.game_log(**kwargs).encode("utf-8", "surrogateescape") == cli(*args).stdout


def test_a_listed_deck_plays_as_its_file():
    path = DECKS / "worked-example.deck"
    cards = path.read_text().split()
    assert warplay.game_log(cards) == warplay.game_log(path)
    assert warplay.result(cards) == warplay.result(path)
    assert warplay.shuffled_deck(9, deck=cards) == warplay.shuffled_deck(9, deck=path)


@pytest.mark.parametrize(
    "kwargs, args",
    [
        pytest.param({"seed": 3}, ["--seed", 3], id="seed-3"),
        pytest.param({"seed": 2**64 - 1, "ranks": 3, "suits": 5}, ["--seed", 2**64 - 1, "--ranks", 3, "--suits", 5], id="shaped"),
    ],
)
def test_shuffled_deck_is_print_deck(kwargs, args, cli):
    assert warplay.shuffled_deck(**kwargs) == cli("--print-deck", *args).stdout.decode().split()


def test_a_game_of_the_records_replays_alone():
    run = warplay.games(50, seed=6, rules=warplay.Rules(return_order="shuffled"))
    r = run.records
    i = 17
    game = warplay.result(seed=int(r["seed"][i]), rules=run.rules)
    assert (game.winner_code, game.battles, game.wars) == (r["winner"][i], r["battles"][i], r["wars"][i])
    longest = warplay.result(seed=run.longest.seed, rules=run.rules)
    assert longest.battles == run.battles_max


def test_rules_values():
    rules = warplay.Rules(war_cards=2, return_order="pairs", short="loses")
    assert (rules.war_cards, rules.return_order, rules.short) == (2, "pairs", "loses")
    assert repr(rules) == "Rules(war_cards=2, return_order='pairs', short='loses')"
    assert rules == warplay.Rules(2, "pairs", "loses") and rules != warplay.Rules()
    assert len({rules, warplay.Rules(2, "pairs", "loses"), warplay.Rules()}) == 2
    assert warplay.Rules().options == ""
    assert rules.options == " --war-cards 2 --return pairs --short loses"
    assert warplay.RETURN_ORDERS[0] == warplay.Rules().return_order
    assert warplay.SHORT_RULES[0] == warplay.Rules().short
