# What the module refuses, and in which words: each value that warplay
# refuses raises ValueError with warplay's own message (without its name),
# asked of the program itself; values of the wrong type raise TypeError.
import pytest

import warplay
from conftest import DECKS, run_cli

MAX = 2**64 - 1
DECK = DECKS / "worked-example.deck"

# (the call, the warplay options refused in the same words)
REFUSALS = [
    pytest.param(lambda: warplay.Rules(war_cards=0), ["--games", 1, "--war-cards", 0], id="war-cards-0"),
    pytest.param(
        lambda: warplay.Rules(war_cards=1000001),
        ["--games", 1, "--war-cards", 1000001],
        id="war-cards-too-many",
    ),
    pytest.param(
        lambda: warplay.Rules(return_order="upwards"), ["--games", 1, "--return", "upwards"], id="return"
    ),
    pytest.param(lambda: warplay.Rules(short="never"), ["--games", 1, "--short", "never"], id="short"),
    pytest.param(lambda: warplay.games(0), ["--games", 0], id="games-0"),
    pytest.param(lambda: warplay.games(MAX + 1), ["--games", MAX + 1], id="games-too-many"),
    pytest.param(lambda: warplay.games(1, seed=MAX + 1), ["--games", 1, "--seed", MAX + 1], id="seed"),
    pytest.param(lambda: warplay.games(1, first=0), ["--games", 1, "--first", 0], id="first-0"),
    pytest.param(
        lambda: warplay.games(2, first=MAX), ["--games", 2, "--first", MAX], id="past-the-last-game"
    ),
    pytest.param(lambda: warplay.games(1, jobs=0), ["--games", 1, "--jobs", 0], id="jobs-0"),
    pytest.param(lambda: warplay.games(1, jobs=1025), ["--games", 1, "--jobs", 1025], id="jobs-1025"),
    pytest.param(lambda: warplay.games(1, shard=(3, 2)), ["--games", 1, "--shard", "3/2"], id="shard-3-2"),
    pytest.param(lambda: warplay.games(1, shard=(0, 2)), ["--games", 1, "--shard", "0/2"], id="shard-0-2"),
    pytest.param(lambda: warplay.games(1, ranks=0), ["--games", 1, "--ranks", 0], id="ranks-0"),
    pytest.param(
        lambda: warplay.games(1, ranks=1000001), ["--games", 1, "--ranks", 1000001], id="ranks-too-many"
    ),
    pytest.param(lambda: warplay.games(1, suits=27), ["--games", 1, "--suits", 27], id="suits-27"),
    pytest.param(
        lambda: warplay.games(1, ranks=1000000, suits=11),
        ["--games", 1, "--ranks", 1000000, "--suits", 11],
        id="too-many-cards",
    ),
    pytest.param(
        lambda: warplay.games(1, ranks=4, deck=DECK),
        ["--games", 1, "--ranks", 4, "--deck", DECK],
        id="deck-and-ranks",
    ),
    pytest.param(lambda: warplay.all_deals(), ["--all-deals"], id="all-deals-no-deck"),
    pytest.param(
        lambda: warplay.all_deals(13, 4), ["--all-deals", "--ranks", 13, "--suits", 4], id="too-many-deals"
    ),
    pytest.param(
        lambda: warplay.all_deals(3, 2, first=91),
        ["--all-deals", "--ranks", 3, "--suits", 2, "--first", 91],
        id="first-past-the-last-deal",
    ),
    pytest.param(
        lambda: warplay.all_deals(3, 2, first=90, count=2),
        ["--all-deals", "--ranks", 3, "--suits", 2, "--first", 90, "--deals", 2],
        id="count-past-the-last-deal",
    ),
    pytest.param(
        lambda: warplay.all_deals(3, 2, count=0),
        ["--all-deals", "--ranks", 3, "--suits", 2, "--deals", 0],
        id="count-0",
    ),
    pytest.param(
        lambda: warplay.all_deals(3, 2, layout="sideways"),
        ["--all-deals", "--ranks", 3, "--suits", 2, "--layout", "sideways"],
        id="layout-word",
    ),
    pytest.param(
        lambda: warplay.all_deals(3, 3, shard=(1, 2), layout="mirrors", records=False),
        ["--all-deals", "--ranks", 3, "--suits", 3, "--shard", "1/2", "--layout", "mirrors"],
        id="mirrors-of-an-odd-deck",
    ),
]


@pytest.mark.parametrize("call, args", REFUSALS)
def test_refusals_are_in_warplays_words(call, args, refusal):
    with pytest.raises(ValueError) as caught:
        call()
    assert str(caught.value) == refusal(*args)


@pytest.mark.parametrize(
    "call, name",
    [
        pytest.param(lambda: warplay.games("10"), "n", id="n-str"),
        pytest.param(lambda: warplay.games(10.0), "n", id="n-float"),
        pytest.param(lambda: warplay.Rules(war_cards=2.5), "war_cards", id="war-cards-float"),
        pytest.param(lambda: warplay.Rules(return_order=1), "return_order", id="return-int"),
        pytest.param(lambda: warplay.games(1, rules="pairs"), "rules", id="rules-str"),
        pytest.param(lambda: warplay.games(1, shard="1/2"), "shard", id="shard-str"),
        pytest.param(lambda: warplay.games(1, shard=(1, 2, 3)), "shard", id="shard-triple"),
        pytest.param(lambda: warplay.all_deals(3, 2, layout=2), "layout", id="layout-int"),
        pytest.param(lambda: warplay.games(1, deck=[2, 3]), "deck", id="deck-of-ints"),
        pytest.param(lambda: warplay.games(1, deck=52), "deck", id="deck-int"),
        pytest.param(lambda: warplay.games(1, progress=3), "progress", id="progress"),
    ],
)
def test_wrong_types_raise_type_error_naming_the_argument(call, name):
    with pytest.raises(TypeError, match=name):
        call()


@pytest.mark.parametrize(
    "call, name",
    [
        pytest.param(lambda: warplay.games(True), "n", id="n"),
        pytest.param(lambda: warplay.games(1, seed=False), "seed", id="seed"),
        pytest.param(lambda: warplay.games(1, first=True), "first", id="first"),
        pytest.param(lambda: warplay.games(1, jobs=True), "jobs", id="jobs"),
        pytest.param(lambda: warplay.games(1, shard=(True, 2)), "an item of shard", id="shard"),
        pytest.param(lambda: warplay.games(1, ranks=True), "ranks", id="ranks"),
        pytest.param(lambda: warplay.all_deals(3, True), "suits", id="suits"),
        pytest.param(lambda: warplay.all_deals(3, 2, count=True), "count", id="count"),
        pytest.param(lambda: warplay.Rules(war_cards=True), "war_cards", id="war-cards"),
        pytest.param(lambda: warplay.result(seed=True), "seed", id="result-seed"),
        pytest.param(lambda: warplay.shuffled_deck(True), "seed", id="shuffled-deck-seed"),
        pytest.param(lambda: warplay.games(10).battles_percentile(True), "percent", id="percent"),
    ],
)
def test_a_bool_is_not_a_number(call, name):
    with pytest.raises(TypeError) as caught:
        call()
    assert str(caught.value) == f"{name} must be an int, not bool"


def test_a_numpy_bool_is_not_a_number():
    import numpy as np

    with pytest.raises(TypeError, match="^n must be an int, not bool_$"):
        warplay.games(np.bool_(True))


# Every call that takes a deck refuses one without cards, listed or in a
# file, in the words of warplay --result of an empty deck file.
@pytest.mark.parametrize(
    "call",
    [
        pytest.param(lambda deck: warplay.result(deck), id="result"),
        pytest.param(lambda deck: warplay.game_log(deck), id="game_log"),
        pytest.param(lambda deck: warplay.shuffled_deck(deck=deck), id="shuffled_deck"),
        pytest.param(lambda deck: warplay.games(1, deck=deck), id="games"),
        pytest.param(lambda deck: warplay.all_deals(deck=deck), id="all_deals"),
    ],
)
def test_a_deck_without_cards_is_refused(call, tmp_path, refusal):
    empty = tmp_path / "empty.deck"
    empty.write_text("")
    words = refusal("--result", empty)
    for deck in ([], empty):
        with pytest.raises(ValueError) as caught:
            call(deck)
        assert str(caught.value) == words, deck


def test_numpy_integers_are_counts():
    import numpy as np

    run = warplay.games(np.uint64(5), seed=np.int64(3), jobs=np.int32(2))
    assert run.played == 5 and run.seed == 3


@pytest.mark.parametrize("card", ["XY", "10", "H10", "10HH", ""])
def test_a_deck_list_takes_card_texts_only(card):
    with pytest.raises(ValueError, match=f"deck: '{card}' is not a card text"):
        warplay.games(1, deck=["2C", card])


@pytest.mark.parametrize(
    "make, error",
    [
        pytest.param(lambda folder: folder / "missing.deck", FileNotFoundError, id="missing"),
        pytest.param(lambda folder: folder, IsADirectoryError, id="folder"),
    ],
)
def test_an_unreadable_deck_file_raises_its_oserror(tmp_path, make, error):
    path = make(tmp_path)
    for call in (
        lambda: warplay.games(1, deck=path),
        lambda: warplay.all_deals(deck=path),
        lambda: warplay.result(path),
        lambda: warplay.game_log(path),
    ):
        with pytest.raises(error) as caught:
            call()
        assert caught.value.filename == str(path)


def test_a_file_too_large_for_a_deck_or_a_result_is_refused_in_warplays_words(tmp_path, refusal):
    big = tmp_path / "big"
    with open(big, "wb") as f:
        f.truncate((256 << 20) + 1)  # sparse: one byte over the bound
    with pytest.raises(ValueError) as caught:
        warplay.games(1, deck=big)
    assert str(caught.value) == refusal("--games", 1, "--deck", big)
    with pytest.raises(ValueError) as caught:
        warplay.load_json(big)
    assert str(caught.value) == refusal("merge", big)


def test_tokens_that_are_not_card_texts_warn_as_warplay_does(tmp_path, cli):
    deck = tmp_path / "odd.deck"
    deck.write_text("2C 3D x 4H\n5S 6H\n")
    warning = cli("--games", 1, "--deck", deck).stderr.decode().splitlines()[0]
    with pytest.warns(UserWarning) as caught:
        run = warplay.games(1, deck=deck)
    assert [str(w.message) for w in caught] == [warning.removeprefix("warplay: ")]
    assert len(run.deck) == 6


def test_load_json_refuses_what_warplay_merge_refuses(tmp_path, refusal):
    bad = tmp_path / "bad.json"
    bad.write_text('{"format": "something else"}\n')
    with pytest.raises(ValueError) as caught:
        warplay.load_json(bad)
    assert str(caught.value) == refusal("merge", bad)
    with pytest.raises(FileNotFoundError):
        warplay.load_json(tmp_path / "missing.json")


def test_merge_refuses_what_warplay_merge_refuses(tmp_path, refusal):
    paths = []
    for seed in (1, 2):
        path = tmp_path / f"seed{seed}.json"
        path.write_text(warplay.games(10, seed=seed).to_json())
        paths.append(path)
    with pytest.raises(ValueError) as caught:
        warplay.merge([warplay.load_json(p) for p in paths])
    assert str(caught.value) == refusal("merge", *paths)
    assert str(caught.value).startswith("cannot merge: ")


@pytest.mark.parametrize(
    "call, message",
    [
        pytest.param(lambda: warplay.merge([]), "merge needs the results of a run", id="nothing"),
        pytest.param(
            lambda: warplay.merge([warplay.games(1)], names=["a", "b"]),
            "merge: 1 results but 2 names",
            id="names",
        ),
        pytest.param(
            lambda: warplay.games(10).battles_percentile(0), "is not from 1 to 100", id="percent-0"
        ),
        pytest.param(
            lambda: warplay.games(10).battles_percentile(101), "is not from 1 to 100", id="percent-101"
        ),
    ],
)
def test_other_refusals(call, message):
    with pytest.raises(ValueError, match=message):
        call()



def test_the_records_cannot_be_made_writable():
    # They are the run's facts, and write_csv trusts them: neither an array
    # nor any array that it views can be made writable through NumPy.
    import numpy as np

    arrays = [*warplay.games(5).records.values(), *warplay.all_deals(3, 2).records.values()]
    arrays += warplay.games(50).battle_counts()
    for array in arrays:
        while isinstance(array, np.ndarray):
            with pytest.raises(ValueError, match="WRITEABLE"):
                array.setflags(write=True)
            array = array.base


# The calls that play each mode of warplay's option table, and the call that
# takes its rule options.
MODE_CALLS = {
    "games": warplay.games,
    "all-deals": warplay.all_deals,
    "result": warplay.result,
    "print-deck": warplay.shuffled_deck,
    "seeded-game": warplay.game_log,
    "search": warplay.search,
}
RULE_OPTIONS = {"--war-cards", "--return", "--short"}


def keywords_of(call):
    """The keyword arguments of a call, read from its signature line."""
    signature = call.__doc__.splitlines()[0]
    inside = signature[signature.index("(") + 1 : signature.rindex(")")]
    return {part.split(":")[0].strip() for part in inside.split(",") if ":" in part}


def test_every_option_with_a_keyword_is_taken_where_its_modes_are():
    # warplay's own table names, for each option, the keyword that stands for
    # it: every call of a mode that the option may be used in takes it.
    table = run_cli("--list-options").stdout.decode().splitlines()
    assert len(table) >= 20
    seen = 0
    for line in table:
        name, _, _, modes, _, keyword = line.split("\t")
        if keyword == "-":
            continue
        seen += 1
        if name in RULE_OPTIONS:
            assert keyword in keywords_of(warplay.Rules.__init__), name
            continue
        calls = [MODE_CALLS[m] for m in modes.split(",") if m in MODE_CALLS]
        assert calls, f"{name}: no call plays any of its modes {modes}"
        for call in calls:
            # A run's records are kept or not (records=); elsewhere a game has
            # no records to keep.
            if name == "--records" and call not in (warplay.games, warplay.all_deals):
                continue
            assert keyword in keywords_of(call), f"{call.__name__} does not take {keyword} ({name})"
    assert seen >= 10
