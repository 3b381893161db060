#!/usr/bin/python3
"""The tables of the census page: every rule set of 4 ranks x 4 suits, from
the JSON results in 4x4/ (one per rule set, as `warplay --all-deals --json`
writes them), and every deal of 5 ranks x 4 suits under the default rules,
from 5x4.json (the merge of the shards in 5x4/), and under one war card, the
pairs order and discard, from 5x4-w1-pairs-discard.json (the merge of the
shards in 5x4-w1-pairs-discard/), or a line saying it is being played; and
the atlas, every small deck RxS/ that holds the results of all 36 rule sets
(RxS/wW-ORDER-SHORT.json), one table a deck.

    make_table.py          print the tables (Markdown), each after its marker
    make_table.py --check  check that README.md holds the tables as printed,
                           each between its two marker lines; exit 1 if not
    make_table.py --write  put the tables into README.md between the markers
    make_table.py --help   print this and exit

Any other argument is refused with exit status 2.
"""
import json
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
BEGIN_4X4 = "<!-- table of 4x4 rule sets: made by make_table.py -->"
BEGIN_5X4 = "<!-- table of 5x4: made by make_table.py -->"
BEGIN_5X4_W1 = "<!-- table of 5x4-w1-pairs-discard: made by make_table.py -->"
BEGIN_ATLAS = "<!-- tables of the atlas: made by make_table.py -->"
END = "<!-- end of table -->"
ORDERS = ["loser-first", "winner-first", "pairs"]
SHORTS = ["play-all", "discard", "loses"]


def share(n, total):
    """A share in percent with the decimals that a nonzero count needs."""
    if n == 0:
        return "0"
    percent = 100 * n / total
    decimals = 2
    while round(percent, decimals) == 0 and decimals < 9:
        decimals += 1
    return f"{percent:.{decimals}f}"


def row(war_cards, order, short):
    name = f"w{war_cards}-{order}-{short}.json"
    doc = json.loads((HERE / "4x4" / name).read_text())
    rules = doc["run"]["rules"]
    assert (rules["war_cards"], rules["return"], rules["short"]) == (war_cards, order, short), name
    assert doc["covered"] == [[1, 63063000]] and "partial" not in doc, name
    o = doc["outcomes"]
    deals = sum(o.values())
    ended = o["player1"] + o["player2"] + o["drawn"]
    battles = doc["battles"]
    mean = battles["total"] / ended if ended else 0
    longest = doc["longest"]["battles"] if doc["longest"] else 0
    cells = [str(war_cards), order, short]
    for key in ("player1", "player2", "drawn", "never_ending"):
        cells.append(f"{o[key]} ({share(o[key], deals)}%)")
    cells += [f"{mean:.2f}", str(longest), str(len(doc["cycles"]))]
    return "| " + " | ".join(cells) + " |"


def table_4x4():
    lines = [
        "| war cards | return | short hand | player 1 wins | player 2 wins | drawn "
        "| never ending | mean battles | longest | cycles |",
        "|---|---|---|---|---|---|---|---|---|---|",
    ]
    for war_cards in (1, 2, 3, 4):
        for order in ORDERS:
            for short in SHORTS:
                lines.append(row(war_cards, order, short))
    return "\n".join(lines) + "\n"


def median(counts, total):
    """The median of a histogram of [value, count] pairs (the lower middle)."""
    seen = 0
    for value, count in counts:
        seen += count
        if 2 * seen >= total:
            return value
    return 0


def table_census(name):
    """The tables of the census NAME.json, the merge of the shards in NAME/."""
    path = HERE / f"{name}.json"
    if not path.exists():
        return (f"This census is being played; its shards are added to `{name}/` as they "
                "are done.\n")
    doc = json.loads(path.read_text())
    assert doc["covered"] == [[1, doc["run"]["last"]]] and "partial" not in doc
    o = doc["outcomes"]
    deals = sum(o.values())
    ended = o["player1"] + o["player2"] + o["drawn"]
    battles, wars = doc["battles"], doc["wars"]
    lines = ["| deals | player 1 wins | player 2 wins | drawn | never ending "
             "| mean battles | median | longest | mean wars | cycles |",
             "|---|---|---|---|---|---|---|---|---|---|"]
    cells = [f"{deals:,}"]
    for key in ("player1", "player2", "drawn", "never_ending"):
        cells.append(f"{o[key]:,} ({share(o[key], deals)}%)")
    cells += [f"{battles['total'] / ended:.2f}", str(median(battles["counts"], ended)),
              str(doc["longest"]["battles"]), f"{wars['total'] / ended:.2f}",
              f"{len(doc['cycles']):,}"]
    lines.append("| " + " | ".join(cells) + " |")
    if doc["cycles"]:
        lines += ["", "| period | cycles | deals that fall into them |", "|---|---|---|"]
        periods = {}
        for cycle in doc["cycles"]:
            entry = periods.setdefault(cycle["period"], [0, 0])
            entry[0] += 1
            entry[1] += cycle["games"]
        for period in sorted(periods):
            lines.append(f"| {period} | {periods[period][0]:,} | {periods[period][1]:,} |")
    else:
        lines += ["", "No deal never ends: there are no cycles."]
    lines += ["", "| longest deals | faces (hand 1 takes the 1st, 3rd, ... card) "
              "| battles | wars | winner |", "|---|---|---|---|---|"]
    for game in doc["longest_games"]:
        faces = " ".join(str(f) for f in game["faces"])
        lines.append(f"| {game['number']:,} | {faces} | {game['battles']} | {game['wars']} "
                     f"| {game['outcome']} |")
    return "\n".join(lines) + "\n"


def atlas_decks():
    """The folders RxS/ that hold a result of every rule set, fewest deals first."""
    decks = []
    for folder in HERE.iterdir():
        parts = folder.name.split("x")
        if not (folder.is_dir() and len(parts) == 2 and all(p.isdigit() for p in parts)):
            continue
        files = [folder / f"w{w}-{o}-{s}.json" for w in (1, 2, 3, 4) for o in ORDERS
                 for s in SHORTS]
        if all(f.exists() for f in files):
            first = json.loads(files[0].read_text())
            decks.append((first["run"]["last"], int(parts[0]), int(parts[1]), folder))
    return sorted(decks)


def atlas_cell(path):
    """Player 1's share, the never-ending share, the mean and the longest game."""
    doc = json.loads(path.read_text())
    assert doc["covered"] == [[1, doc["run"]["last"]]] and "partial" not in doc, path
    o = doc["outcomes"]
    deals = sum(o.values())
    ended = o["player1"] + o["player2"] + o["drawn"]
    mean = doc["battles"]["total"] / ended if ended else 0
    longest = doc["longest"]["battles"] if doc["longest"] else 0
    return (f"{share(o['player1'], deals)} / {share(o['never_ending'], deals)} / "
            f"{mean:.1f} / {longest}")


def table_atlas():
    lines = []
    for deals, ranks, suits, folder in atlas_decks():
        lines += [f"**{ranks} x {suits}** ({deals:,} deals)", "",
                  "| war cards | " + " | ".join(f"{o}, {s}" for o in ORDERS for s in SHORTS)
                  + " |", "|---" * (1 + len(ORDERS) * len(SHORTS)) + "|"]
        for w in (1, 2, 3, 4):
            cells = [atlas_cell(folder / f"w{w}-{o}-{s}.json") for o in ORDERS for s in SHORTS]
            lines.append(f"| {w} | " + " | ".join(cells) + " |")
        lines.append("")
    return "\n".join(lines)


TABLES = [(BEGIN_4X4, table_4x4), (BEGIN_5X4, lambda: table_census("5x4")),
          (BEGIN_5X4_W1, lambda: table_census("5x4-w1-pairs-discard")),
          (BEGIN_ATLAS, table_atlas)]


def held(page, begin):
    """The text between begin's line and the end marker after it, or None."""
    if begin not in page:
        return None
    return page.split(begin + "\n", 1)[1].split(END, 1)[0]


def main():
    args = sys.argv[1:]
    if args in (["-h"], ["--help"]):
        sys.stdout.write(__doc__.lstrip("\n"))
        return 0
    if args not in ([], ["--check"], ["--write"]):
        print(f"make_table.py: unknown arguments: {' '.join(args)}", file=sys.stderr)
        sys.stderr.write(__doc__.lstrip("\n"))
        return 2
    if args == ["--check"]:
        page = (HERE / "README.md").read_text()
        for begin, make in TABLES:
            if held(page, begin) != make():
                print("docs/census/README.md does not hold the tables that the results give;"
                      " run docs/census/make_table.py and paste each between its markers",
                      file=sys.stderr)
                return 1
        print("the census page holds the tables of its results")
        return 0
    if args == ["--write"]:
        page = (HERE / "README.md").read_text()
        for begin, make in TABLES:
            old = held(page, begin)
            if old is None:
                print(f"docs/census/README.md has no line '{begin}'", file=sys.stderr)
                return 1
            page = page.replace(begin + "\n" + old, begin + "\n" + make(), 1)
        (HERE / "README.md").write_text(page)
        return 0
    for begin, make in TABLES:
        sys.stdout.write(begin + "\n" + make() + END + "\n\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
