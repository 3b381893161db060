#!/usr/bin/env python3
"""Writes records.json and the tables of README.md from the searches that
search.sh keeps in searches/: for each search its best deal, with its deck,
rules, game and how it was found (objective, seed, jobs, evaluations).

  docs/records/make_records.py          write them
  docs/records/make_records.py --check  exit 1 when they are not what it writes
"""
import json
import pathlib
import re
import sys

HERE = pathlib.Path(__file__).resolve().parent
CENSUS = HERE.parent / "census" / "4x4"


def shape(deck):
    """(ranks, suits) of a deck of ranks faces from 2 in suits suits."""
    faces = sorted({int(re.match(r"-?\d+", c).group()) for c in deck})
    suits = sorted({c[len(str(int(re.match(r"-?\d+", c).group()))):] for c in deck})
    return len(faces), len(suits)


def record_of(name, search):
    # The longest game found: the best deal lengthened by walking its game
    # back, when the search did.
    best = search.get("lengthened", search["best"][0])
    ranks, suits = shape(search["deck"])
    record = {
        "name": name,
        "ranks": ranks,
        "suits": suits,
        "rules": {k: search["rules"][k] for k in ("war_cards", "return", "short")},
        "objective": search["objective"],
        "battles": best["battles"],
        "wars": best["wars"],
        "outcome": best["outcome"],
    }
    if "period" in best:
        record["period"] = best["period"]
    record["cards"] = best["cards"]
    record["search"] = {
        "seed": int(search["seed"]),
        "jobs": search["jobs"],
        "evaluations": int(search["evaluations"]),
    }
    if "lengthened" in search:
        record["search"]["lengthened_by"] = best["battles"] - search["best"][0]["battles"]
    return record


def rules_text(rules):
    return f"{rules['war_cards']} / {rules['return']} / {rules['short']}"


def table(records, census=False):
    head = "| rules (war cards / return / short) | battles | wars | winner | evaluations |"
    rule = "|---|---|---|---|---|"
    if census:
        head = "| rules (war cards / return / short) | search's longest | census's longest | evaluations |"
        rule = "|---|---|---|---|"
    lines = [head, rule]
    matched = 0
    for r in records:
        if census:
            name = "w{war_cards}-{return}-{short}.json".format(**r["rules"])
            exact = json.loads((CENSUS / name).read_text())["longest"]["battles"]
            matched += r["battles"] == exact
            lines.append(f"| {rules_text(r['rules'])} | {r['battles']:,} | {exact:,} | "
                         f"{r['search']['evaluations']:,} |")
        else:
            lines.append(f"| {rules_text(r['rules'])} | {r['battles']:,} | {r['wars']:,} | "
                         f"{r['outcome']} | {r['search']['evaluations']:,} |")
    if census:
        lines += ["", f"The search found the census's longest game under {matched} of the "
                      f"{len(records)} rule sets."]
    return "\n".join(lines)


def ranks_table(records):
    published = {6: 908, 7: 1488, 8: 1999, 9: 2610, 10: 3245, 11: 3860, 12: 4453, 13: 5506}
    lines = ["| deck | search's longest | of which walking back | wars | published longest | "
             "evaluations |",
             "|---|---|---|---|---|---|"]
    for r in sorted(records, key=lambda r: r["ranks"]):
        back = r["search"].get("lengthened_by", 0)
        lines.append(f"| {r['ranks']} x {r['suits']} | {r['battles']:,} | {back} | {r['wars']:,} | "
                     f"{published[r['ranks']]:,} | {r['search']['evaluations']:,} |")
    return "\n".join(lines)


def endless_text(records):
    if not records:
        return "(not searched yet)"
    r = records[0]
    n = r["search"]["evaluations"]
    if r["outcome"] == "never_ending":
        return (f"Found: a deal that never ends, after {r['battles']:,} battles it repeats "
                f"every {r['period']:,} battles ({n:,} evaluations).")
    return (f"None found in {n:,} evaluations (seed 1, 3 jobs); the longest game met on the "
            f"way lasted {r['battles']:,} battles.")


def main():
    searches = sorted((HERE / "searches").glob("*.json"))
    records = [record_of(p.stem, json.loads(p.read_text())) for p in searches]
    records_text = json.dumps(records, indent=1) + "\n"
    groups = {
        "standard": [r for r in records if r["name"].startswith("52-w")],
        "census": [r for r in records if r["name"].startswith("4x4-")],
        "ranks": [r for r in records if re.fullmatch(r"(6|7|8|9|10|11|12|13)x4-w1-pairs-discard", r["name"])],
        "endless": [r for r in records if r["name"] == "52-endless"],
    }
    texts = {
        "standard": table(groups["standard"]),
        "census": table(groups["census"], census=True),
        "ranks": ranks_table(groups["ranks"]),
        "endless": endless_text(groups["endless"]),
    }
    readme = HERE / "README.md"
    old = readme.read_text()
    text = old
    for key, made in texts.items():
        text = re.sub(rf"(<!-- {key}: made by make_records.py -->\n).*?(<!-- end of {key} -->)",
                      lambda m: m.group(1) + made + "\n" + m.group(2), text, flags=re.S)
    if sys.argv[1:] == ["--check"]:
        stale = [name for name, now, made in [("records.json", (HERE / "records.json").read_text(),
                                                records_text), ("README.md", old, text)]
                 if now != made]
        if stale:
            sys.exit(f"make_records.py: {', '.join(stale)} not what the searches give")
        return
    (HERE / "records.json").write_text(records_text)
    readme.write_text(text)


main()
