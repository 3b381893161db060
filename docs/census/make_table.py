#!/usr/bin/python3
"""The table of every rule set of 4 ranks x 4 suits, from the JSON results in
4x4/ (one per rule set, as `warplay --all-deals --json` writes them).

    make_table.py          print the table (Markdown)
    make_table.py --check  check that README.md holds the table as printed,
                           between its two marker lines; exit 1 if not
"""
import json
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
BEGIN = "<!-- table of 4x4 rule sets: made by make_table.py -->"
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


def table():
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


def main():
    text = table()
    if sys.argv[1:] == ["--check"]:
        page = (HERE / "README.md").read_text()
        held = page.split(BEGIN + "\n", 1)[-1].split(END, 1)[0] if BEGIN in page else None
        if held != text:
            print("docs/census/README.md does not hold the table that the results give;"
                  " run docs/census/make_table.py and paste it between the markers",
                  file=sys.stderr)
            return 1
        print("the census page holds the table of its 36 results")
        return 0
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
