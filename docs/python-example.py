"""A million games of War in pandas, and two plots of them.

Plays a million shuffled games (in a second or so, over every CPU), takes
their records into a pandas DataFrame, and draws:

  battles.png  how long games last, for each winner, with the median and
               the 99th percentile that the summary gives;
  share.png    player 1's share of the wins as the games add up, settling
               inside the 95% interval of the whole run.

Run it with the package on the path, for instance from a build tree:

  PYTHONPATH=build/dev/python/site /usr/bin/python3 docs/python-example.py [FOLDER]

The plots are written into FOLDER (default: the current folder).
"""

import pathlib
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no display
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import warplay  # noqa: E402

folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
run = warplay.games(1_000_000, seed=1)
games = run.to_pandas()
print(run.summary(), end="")
print(games.groupby("winner", observed=True).battles.describe())

# How long games last, by winner.
fig, ax = plt.subplots(figsize=(8, 4.5))
bins = np.arange(0, run.battles_p99 + 25, 25)
for winner, group in games.groupby("winner", observed=True):
    ax.hist(group.battles.clip(upper=bins[-1]), bins=bins, histtype="step", linewidth=1.5, label=winner)
ax.axvline(run.battles_median, color="black", linestyle="--", label=f"median {run.battles_median}")
ax.axvline(run.battles_p99, color="grey", linestyle=":", label=f"99th percentile {run.battles_p99}")
ax.set_xlabel("battles per game (longer games in the last bar)")
ax.set_ylabel("games")
ax.set_title(f"{run.played:,} games of War")
ax.legend()
fig.tight_layout()
fig.savefig(folder / "battles.png", dpi=100)

# Player 1's share of the wins over the first n games.
won = (games.winner == "player1").to_numpy()
n = np.arange(1, len(won) + 1)
share, low, high = run.shares["player1"]
fig, ax = plt.subplots(figsize=(8, 4.5))
ax.plot(n, np.cumsum(won) / n, label="player 1's share of the first n games")
ax.axhspan(low, high, color="orange", alpha=0.3, label=f"95% interval of all: {low:.4f}-{high:.4f}")
ax.set_xscale("log")
ax.set_ylim(0.4, 0.6)
ax.set_xlabel("games n")
ax.set_ylabel("share won by player 1")
ax.legend()
fig.tight_layout()
fig.savefig(folder / "share.png", dpi=100)
print(f"wrote {folder / 'battles.png'} and {folder / 'share.png'}")
