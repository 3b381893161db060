# warplay.compare and warplay compare against SciPy and NumPy: every figure
# of a comparison is computed here again, from the same records, by the
# method that the comparison names for it, and must agree to 1e-9.
import json

import numpy as np
import pytest
from scipy import stats

import warplay
from conftest import refusal_of, run_cli

SHARES = {"player1": 0, "player2": 1, "drawn": 2, "never_ending": 3}
ENDS = (0, 1, 2)  # the winner codes of games that end
Z975 = stats.norm.ppf(0.975)


def close(value, reference, scale=1.0):
    """Agreement to 1e-9 of the reference, or of scale for a reference near 0
    (an interval's bound near 0, a difference of 0)."""
    if reference is None or (isinstance(reference, float) and np.isnan(reference)):
        return value is None
    return value is not None and abs(value - reference) <= 1e-9 * max(abs(reference), scale)


def check(measure, **expected):
    """Each figure of measure against its reference, with what differs."""
    wrong = {}
    for key, reference in expected.items():
        got = measure[key]
        if key == "ci95":
            half = abs(reference[1] - reference[0]) / 2 or 1.0
            if not (close(got[0], reference[0], half) and close(got[1], reference[1], half)):
                wrong[key] = (got, reference)
        elif isinstance(reference, (str, int)) and not isinstance(reference, bool):
            if got != reference:
                wrong[key] = (got, reference)
        elif not close(got, reference, 1e-12):
            wrong[key] = (got, reference)
    assert not wrong, wrong


def records(result):
    r = result.records
    return r["winner"].astype(np.int64), r["battles"].astype(float), r["wars"].astype(float)


def paired_share(a, b, code):
    in_a, in_b = a == code, b == code
    n = len(a)
    a_only = int(np.sum(in_a & ~in_b))
    b_only = int(np.sum(~in_a & in_b))
    differing = a_only + b_only
    if differing < 25:
        method = "mcnemar-exact"
        p = stats.binomtest(a_only, differing, 0.5).pvalue if differing else 1.0
    else:
        method = "mcnemar-chi-square"
        p = stats.chi2.sf((b_only - a_only) ** 2 / differing, 1)
    per_game = in_b.astype(float) - in_a.astype(float)
    difference = per_game.mean()
    se = per_game.std(ddof=0) / np.sqrt(n)
    return dict(
        method=method, a=in_a.mean(), b=in_b.mean(), difference=difference,
        ci95=(difference - Z975 * se, difference + Z975 * se), p_value=p,
        a_only=a_only, b_only=b_only, both=int(np.sum(in_a & in_b)), games_a=n,
    )


def paired_mean(xa, xb, ended):
    da, db = xa[ended], xb[ended]
    test = stats.ttest_rel(db, da)
    n = len(da)
    d = db - da
    half = stats.t.ppf(0.975, n - 1) * d.std(ddof=1) / np.sqrt(n)
    return dict(
        method="paired-t", a=da.mean(), b=db.mean(), difference=d.mean(),
        ci95=(d.mean() - half, d.mean() + half), p_value=test.pvalue,
        statistic=test.statistic, df=float(n - 1), games_a=n,
    )


def unpaired_share(a, b, code):
    ka, kb, na, nb = int(np.sum(a == code)), int(np.sum(b == code)), len(a), len(b)
    pa, pb = ka / na, kb / nb
    se = np.sqrt(pa * (1 - pa) / na + pb * (1 - pb) / nb)
    pooled = (ka + kb) / (na + nb)
    se0 = np.sqrt(pooled * (1 - pooled) * (1 / na + 1 / nb))
    p = 2 * stats.norm.sf(abs(pb - pa) / se0) if se0 > 0 else 1.0
    return dict(
        method="two-proportion-z", a=pa, b=pb, difference=pb - pa,
        ci95=(pb - pa - Z975 * se, pb - pa + Z975 * se), p_value=p, games_a=na, games_b=nb,
    )


def welch(xa, xb):
    test = stats.ttest_ind(xb, xa, equal_var=False)
    va, vb = xa.var(ddof=1) / len(xa), xb.var(ddof=1) / len(xb)
    df = (va + vb) ** 2 / (va**2 / (len(xa) - 1) + vb**2 / (len(xb) - 1))
    difference = xb.mean() - xa.mean()
    half = stats.t.ppf(0.975, df) * np.sqrt(va + vb)
    return dict(
        method="welch-t", a=xa.mean(), b=xb.mean(), difference=difference,
        ci95=(difference - half, difference + half), p_value=test.pvalue,
        statistic=test.statistic, df=df, games_a=len(xa), games_b=len(xb),
    )


def games_pair(n, ranks, suits, rules_a, rules_b):
    run = dict(seed=11, ranks=ranks, suits=suits, jobs=2)
    return (warplay.games(n, rules=warplay.Rules(**rules_a), **run),
            warplay.games(n, rules=warplay.Rules(**rules_b), **run))


# Pairs of runs of the same games, named by what they exercise.
PAIRS = {
    # War cards 3 against 2 on the standard deck: no draws, no never-ending games.
    "standard deck, war cards": lambda: games_pair(6000, None, None, {"war_cards": 3}, {"war_cards": 2}),
    # Draws (many discordant: chi-square) and a few never-ending games (exact).
    "draws and a few never-ending games": lambda: games_pair(
        3000, 6, 2, {"war_cards": 3, "short": "discard", "return_order": "winner-first"}, {}),
    # Endless games under both, in different numbers.
    "never-ending games under both": lambda: games_pair(3000, 5, 2, {}, {"war_cards": 1}),
    # Every deal of a small deck, paired by deal number.
    "every deal": lambda: (warplay.all_deals(3, 3, jobs=2),
                           warplay.all_deals(3, 3, rules=warplay.Rules(war_cards=1), jobs=2)),
}


@pytest.fixture(scope="module", params=sorted(PAIRS))
def pair(request):
    return PAIRS[request.param]()


def test_paired_figures_are_scipys(pair):
    a, b = pair
    c = warplay.compare(a, b)
    assert c.paired
    wa, ba, xa = records(a)
    wb, bb, xb = records(b)
    for key, code in SHARES.items():
        check(c.measures[key], **paired_share(wa, wb, code))
    ended = np.isin(wa, ENDS) & np.isin(wb, ENDS)
    assert c.ended_in_both == int(ended.sum())
    check(c.measures["battles_mean"], **paired_mean(ba, bb, ended))
    check(c.measures["wars_mean"], **paired_mean(xa, xb, ended))
    words = warplay.OUTCOMES
    joint = {words[i]: {words[j]: int(np.sum((wa == i) & (wb == j))) for j in range(5)}
             for i in range(5)}
    assert c.joint == joint


def test_unpaired_figures_are_scipys(pair):
    a, b = pair
    c = warplay.compare(a, b, paired=False)
    assert not c.paired and c.joint is None
    wa, ba, xa = records(a)
    wb, bb, xb = records(b)
    for key, code in SHARES.items():
        check(c.measures[key], **unpaired_share(wa, wb, code))
    ends_a, ends_b = np.isin(wa, ENDS), np.isin(wb, ENDS)
    check(c.measures["battles_mean"], **welch(ba[ends_a], bb[ends_b]))
    check(c.measures["wars_mean"], **welch(xa[ends_a], xb[ends_b]))


def test_the_program_compares_files_as_the_module_compares_results(pair, tmp_path):
    a, b = pair
    for name, result in (("a", a), ("b", b)):
        result.write_csv(tmp_path / f"{name}.csv")
        (tmp_path / f"{name}.json").write_text(result.to_json())
    for suffix, paired in ((".csv", True), (".json", False)):
        names = (str(tmp_path / f"a{suffix}"), str(tmp_path / f"b{suffix}"))
        done = run_cli("compare", *names, "--json", "-", "--quiet")
        module = warplay.compare(a, b, paired=paired, names=names).to_json()
        if not paired:  # two results: the program knows all that the module knows
            assert done.stdout.decode() == module
            continue
        # A records file does not say what was run; the module's results do.
        program, ours = json.loads(done.stdout), json.loads(module)
        for side, result, name in zip("ab", (a, b), names):
            assert program[side] == {"name": name, "games": len(result.records["winner"])}
            assert ours[side]["rules"] == result.rules.options.strip()
            ours[side] = program[side]
        assert program == ours


def test_runs_of_other_games_are_refused(tmp_path):
    a = warplay.games(200, seed=1, jobs=1)
    other = {
        "seed": (warplay.games(200, seed=2, jobs=1), "the seeds differ"),
        "numbers": (warplay.games(200, seed=1, first=2, jobs=1), "the numbers played differ"),
        "deck": (warplay.games(200, seed=1, ranks=12, jobs=1), "the decks differ"),
    }
    a.write_csv(tmp_path / "a.csv")
    for name, (b, why) in other.items():
        with pytest.raises(ValueError, match="not the same games: " + why):
            warplay.compare(a, b)
        b.write_csv(tmp_path / f"{name}.csv")
    # The records files of games name no deck: the program sees the seeds
    # and the numbers.
    assert "seed" in refusal_of("compare", tmp_path / "a.csv", tmp_path / "seed.csv")
    assert "A has game 1 where B has game 2" in refusal_of(
        "compare", tmp_path / "a.csv", tmp_path / "numbers.csv")
    with pytest.raises(ValueError, match="paired=True needs the records"):
        warplay.compare(a, warplay.from_json(a.to_json()), paired=True)
    # Without records, the comparison is of the tallies.
    assert not warplay.compare(a, warplay.from_json(a.to_json())).paired
    with pytest.raises(TypeError):
        warplay.compare(a, "b.json")
