#!/usr/bin/python3
"""The tables of the census page: every rule set of 4 ranks x 4 suits, from
the JSON results in 4x4/ (one per rule set, as `warplay --all-deals --json`
writes them), and every deal of 5 ranks x 4 suits under the default rules,
from 5x4.json (the merge of the shards in 5x4/), and under one war card, the
pairs order and discard, from 5x4-w1-pairs-discard.json (the merge of the
shards in 5x4-w1-pairs-discard/), or a line saying it is being played; and
the atlas, every small deck RxS/ that holds the results of all 36 rule sets
(RxS/wW-ORDER-SHORT.json, or .json.xz where the JSON is too large to keep
as it is), one table a deck, and one heat map a return
order (atlas-ORDER.svg: decks down, war cards and short-hand rules across,
coloured by the share of deals that never end and by player 1's share of the
deals won).

    make_table.py          print the tables (Markdown), each after its marker
    make_table.py --check  check that README.md holds the tables as printed,
                           each between its two marker lines, and that every
                           heat map is well-formed XML and as made; exit 1 if not
    make_table.py --write  put the tables into README.md between the markers
                           and write the heat maps
    make_table.py --help   print this and exit

Any other argument is refused with exit status 2.
"""
import functools
import json
import lzma
import math
import pathlib
import sys
import xml.etree.ElementTree
from xml.sax.saxutils import escape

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


def atlas_result(folder, w, order, short):
    """The path of a result of the atlas: RxS/wW-ORDER-SHORT.json, or the same
    compressed with xz (.json.xz) for a deck whose results are too large to keep
    as they are."""
    path = folder / f"w{w}-{order}-{short}.json"
    packed = path.with_name(path.name + ".xz")
    return packed if packed.exists() and not path.exists() else path


@functools.lru_cache(maxsize=None)
def atlas_summary(path):
    """What the page shows of a result of the atlas: its run, outcomes,
    battles and longest game (not its catalogue of cycles, which may be large)."""
    text = lzma.decompress(path.read_bytes()).decode() if path.suffix == ".xz" else path.read_text()
    doc = json.loads(text)
    assert doc["covered"] == [[1, doc["run"]["last"]]] and "partial" not in doc, path
    return {k: doc[k] for k in ("run", "outcomes", "battles", "longest")}


def atlas_decks():
    """The folders RxS/ that hold a result of every rule set, fewest deals first."""
    decks = []
    for folder in HERE.iterdir():
        parts = folder.name.split("x")
        if not (folder.is_dir() and len(parts) == 2 and all(p.isdigit() for p in parts)):
            continue
        files = [atlas_result(folder, w, o, s) for w in (1, 2, 3, 4) for o in ORDERS
                 for s in SHORTS]
        if all(f.exists() for f in files):
            first = atlas_summary(files[0])
            decks.append((first["run"]["last"], int(parts[0]), int(parts[1]), folder))
    return sorted(decks)


def atlas_cell(path):
    """Player 1's share, the never-ending share, the mean and the longest game."""
    doc = atlas_summary(path)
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
            cells = [atlas_cell(atlas_result(folder, w, o, s)) for o in ORDERS for s in SHORTS]
            lines.append(f"| {w} | " + " | ".join(cells) + " |")
        lines.append("")
    return "\n".join(lines)


def atlas_figures(path):
    """The never-ending share and player 1's share of the deals won, in percent
    (None when no deal is won), and the counts they come from."""
    o = atlas_summary(path)["outcomes"]
    deals = sum(o.values())
    won = o["player1"] + o["player2"]
    return (100 * o["never_ending"] / deals, 100 * o["player1"] / won if won else None, o, deals)


def mix(stops, t):
    """The colour at t (0 to 1) of a scale through the RGB stops, as #rrggbb."""
    t = min(max(t, 0.0), 1.0) * (len(stops) - 1)
    i = min(int(t), len(stops) - 2)
    f = t - i
    rgb = [round(a + (b - a) * f) for a, b in zip(stops[i], stops[i + 1])]
    return "#" + "".join(f"{c:02x}" for c in rgb)


# Never ending: white at none, then yellow to dark red on a log scale from
# 10^-5 % to 100 % (the shares span seven decades). Player 1's share of the
# deals won: blue below half, white at half, red above, 30 % to 70 % at the ends.
WARM = [(255, 255, 204), (254, 217, 118), (253, 141, 60), (227, 26, 28), (128, 0, 38)]
DIVERGING = [(33, 102, 172), (146, 197, 222), (247, 247, 247), (244, 165, 130), (178, 24, 43)]
NO_DEAL = "#d9d9d9"


def never_colour(percent):
    if percent == 0:
        return "#ffffff"
    return mix(WARM, (math.log10(percent) + 5) / 7)


def player1_colour(percent):
    if percent is None:
        return NO_DEAL
    return mix(DIVERGING, (percent - 30) / 40)


CELL_W, CELL_H, LEFT, TOP, GAP = 20, 14, 56, 96, 36
PANEL_W = 4 * 3 * CELL_W + 3 * 4


def plural(n, word):
    return f"{n} {word}" if n == 1 else f"{n} {word}s"


def heat_map(order, decks):
    """The SVG of one return order: two panels (never ending, player 1's share
    of the deals won), a row a deck, a column a war-card count and short rule."""
    rows = len(decks)
    width = LEFT + 2 * PANEL_W + GAP + 16
    height = TOP + rows * CELL_H + 66
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'viewBox="0 0 {width} {height}" font-family="sans-serif" font-size="10">',
           f'<rect width="{width}" height="{height}" fill="#ffffff"/>',
           f'<text x="8" y="16" font-size="13">Every deal of every small deck, '
           f'return order {escape(order)}</text>']
    panels = [("deals that never end (%)", 0), ("player 1's share of the deals won (%)", 1)]
    for title, which in panels:
        x0 = LEFT + which * (PANEL_W + GAP)
        out.append(f'<text x="{x0}" y="36">{escape(title)}</text>')
        for w in (1, 2, 3, 4):
            gx = x0 + (w - 1) * (3 * CELL_W + 4)
            out.append(f'<text x="{gx + 3 * CELL_W / 2:g}" y="52" text-anchor="middle" '
                       f'font-size="9">{plural(w, "war card")}</text>')
            for k, short in enumerate(SHORTS):
                cx = gx + k * CELL_W + CELL_H / 2
                out.append(f'<text transform="translate({cx + 3:g},{TOP - 4}) rotate(-90)" '
                           f'font-size="8">{short}</text>')
        for r, (deals, ranks, suits, folder) in enumerate(decks):
            y = TOP + r * CELL_H
            if which == 0:
                out.append(f'<text x="{LEFT - 4}" y="{y + CELL_H - 3}" text-anchor="end">'
                           f'{ranks} x {suits}</text>')
            for w in (1, 2, 3, 4):
                for k, short in enumerate(SHORTS):
                    never, player1, o, total = atlas_figures(
                        atlas_result(folder, w, order, short))
                    x = x0 + (w - 1) * (3 * CELL_W + 4) + k * CELL_W
                    if which == 0:
                        fill = never_colour(never)
                        tip = f"{share(o['never_ending'], total)} % never end"
                    else:
                        fill = player1_colour(player1)
                        tip = ("no deal won" if player1 is None else
                               f"player 1 wins {share(o['player1'], o['player1'] + o['player2'])}"
                               " % of the deals won")
                    out.append(f'<rect x="{x}" y="{y}" width="{CELL_W}" height="{CELL_H}" '
                               f'fill="{fill}" stroke="#ffffff" stroke-width="0.5"><title>'
                               f'{ranks} x {suits}, {plural(w, "war card")}, {escape(order)}, '
                               f'{short}: '
                               f'{escape(tip)}</title></rect>')
    legend_y = TOP + rows * CELL_H + 16
    scales = [(["0", "0.0001", "0.01", "1", "100"],
               [never_colour(0), never_colour(1e-4), never_colour(1e-2), never_colour(1),
                never_colour(100)]),
              (["30", "40", "50", "60", "70"], [player1_colour(p) for p in (30, 40, 50, 60, 70)])]
    for which, (labels, fills) in enumerate(scales):
        x0 = LEFT + which * (PANEL_W + GAP)
        step = PANEL_W / len(labels)
        for i, (label, fill) in enumerate(zip(labels, fills)):
            x = x0 + i * step
            out.append(f'<rect x="{x:g}" y="{legend_y}" width="{step:g}" height="12" '
                       f'fill="{fill}" stroke="#999999" stroke-width="0.5"/>')
            out.append(f'<text x="{x + step / 2:g}" y="{legend_y + 26}" '
                       f'text-anchor="middle">{label}</text>')
    out.append(f'<text x="8" y="{legend_y + 44}" font-size="9">Never ending on a log scale, '
               'white: none; player 1: grey when no deal is won, the ends of the scale '
               'hold the shares beyond them.</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def heat_maps():
    """The heat maps as {file name: SVG text}, one a return order."""
    decks = atlas_decks()
    return {f"atlas-{order}.svg": heat_map(order, decks) for order in ORDERS}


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
        for name, svg in heat_maps().items():
            path = HERE / name
            try:
                text = path.read_text()
            except OSError as err:
                print(f"make_table.py: cannot read docs/census/{name}: {err.strerror}",
                      file=sys.stderr)
                return 1
            try:
                xml.etree.ElementTree.fromstring(text)
            except xml.etree.ElementTree.ParseError as err:
                print(f"docs/census/{name} is not a well-formed SVG: {err}", file=sys.stderr)
                return 1
            if text != svg:
                print(f"docs/census/{name} is not the heat map that the results give;"
                      " run docs/census/make_table.py --write", file=sys.stderr)
                return 1
        print("the census page holds the tables and heat maps of its results")
        return 0
    if args == ["--write"]:
        page = (HERE / "README.md").read_text()
        for begin, make in TABLES:
            old = held(page, begin)
            if old is None:
                print(f"docs/census/README.md has no line '{begin}'", file=sys.stderr)
                return 1
            page = page.replace(begin + "\n" + old, begin + "\n" + make(), 1)
        for name, svg in heat_maps().items():
            xml.etree.ElementTree.fromstring(svg)
            (HERE / name).write_text(svg)
        (HERE / "README.md").write_text(page)
        return 0
    for begin, make in TABLES:
        sys.stdout.write(begin + "\n" + make() + END + "\n\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
