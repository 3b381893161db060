# The records of runs played by the module against warplay --records: the
# CSV that write_csv writes is warplay's byte for byte, and the arrays hold
# the same fields (winner codes through OUTCOMES, faces of every deal).
import csv
import io

import numpy as np
import pandas as pd
import pytest

import warplay
from conftest import DECKS

SMALL = object()  # stands for the small_deck fixture's file in a case

# (games() arguments, warplay options): the same run both ways.
GAME_RUNS = [
    pytest.param({"n": 3000}, ["--games", 3000], id="default"),
    pytest.param({"n": 2000, "seed": 7}, ["--games", 2000, "--seed", 7], id="seed-7"),
    pytest.param({"n": 500, "seed": 2**64 - 1}, ["--games", 500, "--seed", 2**64 - 1], id="seed-max"),
    pytest.param(
        {"n": 1500, "first": 1000, "seed": 3},
        ["--games", 1500, "--first", 1000, "--seed", 3],
        id="first-1000",
    ),
    pytest.param(
        {"n": 2000, "rules": warplay.Rules(war_cards=2, return_order="pairs")},
        ["--games", 2000, "--war-cards", 2, "--return", "pairs"],
        id="pairs",
    ),
    pytest.param(
        {"n": 1000, "seed": 5, "rules": warplay.Rules(war_cards=1, return_order="shuffled")},
        ["--games", 1000, "--seed", 5, "--war-cards", 1, "--return", "shuffled"],
        id="shuffled",
    ),
    pytest.param(
        {"n": 2000, "rules": warplay.Rules(short="discard")},
        ["--games", 2000, "--short", "discard"],
        id="discard",
    ),
    pytest.param(
        {"n": 2000, "rules": warplay.Rules(war_cards=4, return_order="winner-first", short="loses")},
        ["--games", 2000, "--war-cards", 4, "--return", "winner-first", "--short", "loses"],
        id="loses",
    ),
    # A small deck, some of whose games never end: the period column.
    pytest.param(
        {"n": 3000, "ranks": 4, "suits": 3},
        ["--games", 3000, "--ranks", 4, "--suits", 3],
        id="never-ending",
    ),
    pytest.param(
        {"n": 1000, "suits": 2}, ["--games", 1000, "--suits", 2], id="suits-only"
    ),
    pytest.param(
        {"n": 1000, "deck": DECKS / "worked-example.deck"},
        ["--games", 1000, "--deck", DECKS / "worked-example.deck"],
        id="deck-file",
    ),
    pytest.param(
        {"n": 1000, "deck": ["2C", "3D", "2H", "3S", "4C", "4D", "5H", "5S"]},
        ["--games", 1000, "--deck", SMALL],
        id="deck-list",
    ),
    pytest.param(
        {"n": 3001, "shard": (2, 3), "seed": 9},
        ["--games", 3001, "--shard", "2/3", "--seed", 9],
        id="shard-2-of-3",
    ),
    pytest.param(
        {"n": 2, "shard": (3, 3)}, ["--games", 2, "--shard", "3/3"], id="empty-shard"
    ),
]

DEAL_RUNS = [
    pytest.param({"ranks": 3, "suits": 2}, ["--ranks", 3, "--suits", 2], id="3x2"),
    pytest.param({"ranks": 3, "suits": 3}, ["--ranks", 3, "--suits", 3], id="3x3-never-ending"),
    pytest.param({"ranks": 4, "suits": 2}, ["--ranks", 4, "--suits", 2], id="4x2"),
    pytest.param(
        {"ranks": 4, "suits": 2, "shard": (2, 3)},
        ["--ranks", 4, "--suits", 2, "--shard", "2/3"],
        id="4x2-shard-2-of-3",
    ),
    pytest.param(
        {"ranks": 2, "suits": 4, "first": 10, "count": 40},
        ["--ranks", 2, "--suits", 4, "--first", 10, "--deals", 40],
        id="first-and-count",
    ),
    pytest.param(
        {"ranks": 4, "suits": 2, "rules": warplay.Rules(war_cards=1, return_order="pairs")},
        ["--ranks", 4, "--suits", 2, "--war-cards", 1, "--return", "pairs"],
        id="pairs",
    ),
    pytest.param({"deck": SMALL}, ["--deck", SMALL], id="deck-file"),
    pytest.param({"ranks": 1, "suits": 3}, ["--ranks", 1, "--suits", 3], id="one-deal"),
]


def resolved(values, small_deck):
    if isinstance(values, dict):
        return {k: (small_deck if v is SMALL else v) for k, v in values.items()}
    return [small_deck if v is SMALL else v for v in values]


@pytest.fixture
def deck_list_file(tmp_path):
    path = tmp_path / "list.deck"
    path.write_text("2C 3D 2H 3S 4C 4D 5H 5S\n")
    return path


def cli_records(cli, args):
    return cli(*args, "--records", "-", "--quiet").stdout


@pytest.fixture
def play_both(cli, small_deck, deck_list_file, tmp_path):
    """Plays a case with the module and with warplay; returns the result and
    the bytes of both CSV files."""

    def play(kind, kwargs, args):
        deck = deck_list_file if kind == "games" else small_deck
        kwargs, args = resolved(kwargs, deck), resolved(args, deck)
        run = warplay.games(**kwargs) if kind == "games" else warplay.all_deals(**kwargs)
        path = tmp_path / "module.csv"
        run.write_csv(path)
        mode = [] if kind == "games" else ["--all-deals"]
        return run, path.read_bytes(), cli_records(cli, mode + args)

    return play


def parsed(csv_bytes):
    return list(csv.reader(io.StringIO(csv_bytes.decode())))


@pytest.mark.parametrize("kwargs, args", GAME_RUNS)
def test_games_write_the_cli_records(play_both, kwargs, args):
    run, ours, theirs = play_both("games", kwargs, args)
    assert ours == theirs
    assert len(parsed(ours)) == 1 + run.played


@pytest.mark.parametrize("kwargs, args", DEAL_RUNS)
def test_all_deals_write_the_cli_records(play_both, kwargs, args):
    run, ours, theirs = play_both("deals", kwargs, args)
    assert ours == theirs
    assert len(parsed(ours)) == 1 + run.played


def check_columns(run, csv_bytes):
    """The arrays hold the fields of warplay's CSV, column by column."""
    rows = parsed(csv_bytes)
    header, body = rows[0], rows[1:]
    records = run.records
    assert list(records) == header
    assert all(len(a) == len(body) for a in records.values())
    fields = {name: [row[i] for row in body] for i, name in enumerate(header)}
    for name in ("game", "deal", "seed", "battles", "wars"):
        if name in fields:
            assert records[name].tolist() == [int(v) for v in fields[name]], name
    assert [warplay.OUTCOMES[c] for c in records["winner"]] == fields["winner"]
    period = records["period"]
    assert np.isnan(period).tolist() == [not v for v in fields["period"]]
    assert [int(p) for p in period[~np.isnan(period)]] == [int(v) for v in fields["period"] if v]
    if "faces" in fields:
        assert records["faces"].tolist() == [[int(f) for f in v.split()] for v in fields["faces"]]
    return fields


@pytest.mark.parametrize(
    "kind, kwargs, args",
    [
        ("games", {"n": 3000, "ranks": 4, "suits": 3}, ["--games", 3000, "--ranks", 4, "--suits", 3]),
        ("games", {"n": 800, "rules": warplay.Rules(short="loses")}, ["--games", 800, "--short", "loses"]),
        ("deals", {"ranks": 3, "suits": 3}, ["--ranks", 3, "--suits", 3]),
    ],
)
def test_arrays_hold_the_cli_fields(play_both, kind, kwargs, args):
    run, _, theirs = play_both(kind, kwargs, args)
    fields = check_columns(run, theirs)
    # The cases reach more than one outcome, and the small decks games that
    # never end, so the codes and the period are really compared.
    assert len(set(fields["winner"])) >= 2
    if kwargs.get("ranks") in (3, 4):
        assert any(fields["period"])


def test_array_types_and_shapes():
    games = warplay.games(100).records
    assert {k: a.dtype for k, a in games.items()} == {
        "game": np.int64,
        "seed": np.uint64,
        "winner": np.uint8,
        "battles": np.int64,
        "wars": np.int64,
        "period": np.float64,
    }
    deals = warplay.all_deals(3, 2).records
    assert deals["faces"].dtype == np.uint8 and deals["faces"].shape == (90, 6)
    assert deals["deal"].dtype == np.int64 and deals["deal"].tolist() == list(range(1, 91))
    assert {deals[k].dtype for k in ("battles", "wars")} == {np.dtype(np.int64)}
    assert deals["period"].dtype == np.float64
    for array in [*games.values(), *deals.values()]:
        assert not array.flags.writeable
        with pytest.raises(ValueError):
            array[0] = 0


def test_signed_arithmetic_and_nan_periods():
    r = warplay.games(2000, ranks=4, suits=3).records
    difference = r["wars"] - r["battles"]
    assert difference.dtype == np.int64 and difference.min() < 0
    assert difference.tolist() == [w - b for w, b in zip(r["wars"].tolist(), r["battles"].tolist())]
    never_ending = r["winner"] == warplay.OUTCOMES.index("never_ending")
    assert never_ending.any() and (~never_ending).any()
    assert np.isnan(r["period"][~never_ending]).all()
    assert (r["period"][never_ending] >= 1).all()
    # NaN, not 0, so that a mean over the column is of the games with a period.
    assert np.nanmean(r["period"]) == r["period"][never_ending].mean()


@pytest.mark.parametrize(
    "first, n, ok",
    [
        pytest.param(2**63 - 2, 2, True, id="last-is-int64-max"),
        pytest.param(2**63 - 1, 2, False, id="last-past-int64-max"),
        pytest.param(2**64 - 1, 1, False, id="last-is-uint64-max"),
    ],
)
def test_numbers_past_int64_are_refused_with_records(first, n, ok):
    assert warplay.games(n, first=first, records=False).played == n
    if ok:
        game = warplay.games(n, first=first).records["game"]
        assert game.dtype == np.int64 and game.tolist() == list(range(first, first + n))
    else:
        with pytest.raises(ValueError, match=r"2\^63 - 1"):
            warplay.games(n, first=first)


def test_faces_outside_a_byte_are_int32(tmp_path, cli):
    deck = tmp_path / "wide.deck"
    deck.write_text("300H 300S 2C 2D -5H\n")
    run = warplay.all_deals(deck=deck)
    assert run.records["faces"].dtype == np.int32
    assert run.records["faces"].min() == -5 and run.records["faces"].max() == 300
    check_columns(run, cli_records(cli, ["--all-deals", "--deck", deck]))


def test_records_do_not_depend_on_jobs():
    one = warplay.games(20000, seed=4, jobs=1).records
    many = warplay.games(20000, seed=4, jobs=7).records
    for name in one:
        assert np.array_equal(one[name], many[name], equal_nan=True), name


def test_records_dict_is_a_copy():
    run = warplay.games(10)
    run.records.clear()
    assert list(run.records) == ["game", "seed", "winner", "battles", "wars", "period"]


@pytest.mark.parametrize(
    "run, args",
    [
        pytest.param(
            lambda: warplay.games(2000, ranks=4, suits=3),
            ["--games", 2000, "--ranks", 4, "--suits", 3],
            id="games-never-ending",
        ),
        pytest.param(lambda: warplay.games(500, seed=2**64 - 1), ["--games", 500, "--seed", 2**64 - 1], id="games"),
        pytest.param(lambda: warplay.all_deals(3, 3), ["--all-deals", "--ranks", 3, "--suits", 3], id="deals"),
    ],
)
def test_to_pandas_reads_as_the_cli_csv(cli, run, args):
    frame = run().to_pandas()
    theirs = pd.read_csv(io.BytesIO(cli_records(cli, args)))
    assert isinstance(frame["winner"].dtype, pd.CategoricalDtype)
    assert list(frame["winner"].cat.categories) == list(warplay.OUTCOMES)
    assert frame["winner"].astype(str).tolist() == theirs["winner"].tolist()
    # The other columns, but the faces, as pandas reads the CSV: the same
    # dtypes (int64, seed uint64, period float64) and values, NaN included.
    faces = [c for c in frame.columns if c.startswith("face")]
    ours = frame.drop(columns=["winner", *faces])
    assert ours["period"].isna().any()
    pd.testing.assert_frame_equal(ours, theirs.drop(columns=["winner", "faces"], errors="ignore"))


def test_to_pandas_of_deals_has_a_column_per_face():
    frame = warplay.all_deals(3, 2).to_pandas()
    assert list(frame.columns) == [
        "deal", *[f"face{i}" for i in range(1, 7)], "winner", "battles", "wars", "period"
    ]
    assert frame.loc[0, [f"face{i}" for i in range(1, 7)]].tolist() == [2, 2, 3, 3, 4, 4]


@pytest.mark.parametrize(
    "result",
    [
        pytest.param(lambda: warplay.games(100, records=False), id="records-false"),
        pytest.param(lambda: warplay.from_json(warplay.games(100).to_json()), id="from-json"),
    ],
)
def test_results_without_records_refuse_them(result, tmp_path):
    run = result()
    assert run.records is None
    with pytest.raises(ValueError, match="no records"):
        run.to_pandas()
    with pytest.raises(ValueError, match="no records"):
        run.write_csv(tmp_path / "r.csv")
    assert not (tmp_path / "r.csv").exists()


def test_write_csv_to_a_missing_folder_raises_oserror(tmp_path):
    target = tmp_path / "missing" / "r.csv"
    with pytest.raises(FileNotFoundError) as caught:
        warplay.games(10).write_csv(target)
    assert caught.value.filename == str(target)
