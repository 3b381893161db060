# warplay.search against warplay search: the same library call, so the same
# JSON for the same options; its best deals replay with warplay.result; a
# search goes on from its JSON exactly; and bad arguments are refused in
# warplay's words.
import json

import pytest

import warplay


def test_search_is_warplays_and_its_deals_replay(cli, tmp_path):
    rules = warplay.Rules(war_cards=1, return_order="pairs", short="discard")
    found = warplay.search(5, 4, rules=rules, objective="wars", evaluations=30000, seed=3, jobs=2)
    out = tmp_path / "s.json"
    cli("search", "--ranks", 5, "--suits", 4, "--war-cards", 1, "--return", "pairs", "--short",
        "discard", "--objective", "wars", "--evaluations", 30000, "--seed", 3, "--jobs", 2,
        "--json", out, "--quiet")
    assert found == json.loads(out.read_text())
    assert found["evaluations"] == "30000" and found["best"]
    for deal in found["best"]:
        game = warplay.result(deck=deal["cards"], rules=rules)
        assert (game.winner, game.battles, game.wars) == (deal["outcome"], deal["battles"], deal["wars"])
    assert found["best"][0]["wars"] >= found["best"][-1]["wars"]

    # Gone on with to a larger budget, it is the search of that budget.
    more = warplay.search(5, 4, rules=rules, objective="wars", evaluations=50000, seed=3, jobs=2,
                          resume=json.dumps(found))
    assert more == warplay.search(5, 4, rules=rules, objective="wars", evaluations=50000, seed=3,
                                  jobs=2)


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        ({"objective": "longest"}, ValueError,
         "--objective: 'longest' is not one of battles, wars, endless"),
        ({"evaluations": 0}, ValueError, "--evaluations: '0' is too small (at least 1)"),
        ({"evaluations": True}, TypeError, "evaluations must be an int, not bool"),
        ({"rules": warplay.Rules(return_order="shuffled")}, ValueError,
         "a search needs rules under which a deal decides its game: not --return shuffled"),
        ({"resume": "{}"}, ValueError, "resume: format is missing"),
        ({"seed": 2, "resume": "x"}, ValueError, "resume: not JSON"),
    ],
)
def test_search_refuses_bad_arguments(kwargs, error, message):
    with pytest.raises(error) as raised:
        warplay.search(4, 4, evaluations=kwargs.pop("evaluations", 100), jobs=1, **kwargs)
    assert str(raised.value) == message
