// The docstrings of the module's calls, classes and members, which help()
// shows: each is named by what it documents, and the bindings of module.cpp
// give them in their rows.
#pragma once

namespace warplay_py::docs {

inline constexpr const char* kModule =
    R"doc(The War laboratory from Python.

Runs of many shuffled games (games) or of every distinct deal of a small
deck (all_deals) play over threads in C++, exactly as the warplay program
plays them, and give a Result: the summary figures as attributes, the
summary text, the JSON result, and the per-game records as NumPy arrays
(no Python object per game), which to_pandas() makes a DataFrame and
write_csv() writes as warplay --records does, byte for byte.

One game: result() plays it without a log, game_log() gives its log.

Outcomes: a record's winner is a small int code, its index in OUTCOMES:
)doc";

namespace rules {

// The defaults 3, loser-first and play-all are set a second time, as the py::arg defaults in
// define_rules; both places must agree.
inline constexpr const char* kClass =
    R"doc(A rule set of the game, as warplay's --war-cards, --return and --short give it.

war_cards: the cards each player adds in a war, the last compared
    (1 to 1000000; default 3).
return_order: how the winner puts a battle's cards under its hand, one of
    RETURN_ORDERS: "loser-first" (default), "winner-first", "pairs" or
    "shuffled" (drawn from the game's seed; such games never repeat, and
    one that reaches 10^9 battles is "unfinished").
short: a hand with fewer than war_cards cards for a war, one of
    SHORT_RULES: "play-all" (default: it adds what it has), "discard" (the
    cards on the table leave the game) or "loses" (that player loses; both
    short is a draw).

A value that warplay would refuse raises ValueError in warplay's words,
which name the option: Rules(war_cards=0) raises
"--war-cards: '0' is too small (at least 1)".
)doc";
inline constexpr const char* kOptions =
    "The warplay options that give these rules, each after a blank; \"\" for the "
    "default rules.";

}  // namespace rules

namespace game {

inline constexpr const char* kClass = "One game's result: its winner, battles, wars and period.";
inline constexpr const char* kWinner = "The outcome's word, one of OUTCOMES.";
// A static_assert in module.cpp holds every enumerator to its row in kOutcomes, so
// OUTCOMES[winner_code] is winner.
inline constexpr const char* kWinnerCode =
    "The outcome's index in OUTCOMES, as the records' winner column holds it.";
inline constexpr const char* kBattles =
    "Battles played; for a game that never ends, the battle after which the repeat was "
    "seen.";
inline constexpr const char* kWars = "Wars in which cards were added.";
// game_of sets this 0 whatever period the engine reported, while the records' period column has
// NaN for the same games.
inline constexpr const char* kPeriod =
    "Battles per cycle of a game that never ends; 0 for any other.";
inline constexpr const char* kNumber =
    "Its game or deal number in a run; 0 for a game played alone.";
inline constexpr const char* kSeed =
    "The seed its deck was shuffled from in a run of games; None otherwise.";
inline constexpr const char* kClosingLine =
    "The line that warplay --result prints for it, newline included.";

}  // namespace game

namespace result {

// Results read from JSON or merged are built with a null records pointer. Then the records
// property gives None, but to_pandas and write_csv go through recorded(), which raises ValueError.
inline constexpr const char* kClass =
    R"doc(The result of a run, or of a shard of one, or of a merge.

The records (records, to_pandas(), write_csv()) are those of a run played
here; a result read from JSON or merged has the summary figures only.)doc";
inline constexpr const char* kKind =
    "\"games\" for a run of shuffled games, \"all_deals\" for one of every deal.";
// A game takes 41 bytes: 8 each for number, seed, battles, wars and period, and 1 for the winner.
// The arrays are made for the whole run before its first game and cut to the rows taken: a run of
// 1000 games stopped after 700 gives columns of 700. A last number of 2^63 - 1 still passes; 2^63
// is refused. The arrays keep their memory alive even when the Result is gone.
inline constexpr const char* kRecords =
    R"doc(The per-game records, a dict of read-only NumPy arrays in the order of the CSV columns:
game (int64), seed (uint64: seeds are full 64-bit values, which int64
would make negative for half of them) for a run of games, or deal (int64),
faces (2-D: a row of faces per deal; uint8, or int32 for faces outside
0..255) for a run of every deal; then winner (uint8: the index of the
outcome's word in OUTCOMES), battles and wars (int64), and period (float64:
the period of a game that never ends, exact, NaN for any other). Arrays
over the run's own memory, not copies. None for a result without records.
records=True refuses (ValueError) a run whose numbers go past 2^63 - 1.)doc";
// pandas is imported inside this call, not when the module loads. The winner codes serve as
// category codes unchanged, as the categories are given in the order of OUTCOMES; a deal of 4
// cards gives face1 to face4.
inline constexpr const char* kToPandas =
    R"doc(The records as a pandas DataFrame, a row per game: the columns of records, with
their dtypes (int64 numbers, seed uint64, period float64 with NaN), as
pandas.read_csv reads write_csv's file, but winner, a Categorical of the
words of OUTCOMES and, for a run of every deal, the faces as the columns
face1, face2, ... ValueError for a result without records.)doc";
// The rows go through warlab's RecordsOutput, not through pandas, which keeps the bytes equal.
// Lack of memory raises MemoryError, not OSError.
inline constexpr const char* kWriteCsv =
    R"doc(Writes the records to path as warplay --records writes them, byte for byte ("-"
is standard output): a period NaN is an empty field. The file appears
whole or not at all. ValueError for a result without records; OSError
when the file cannot be written.)doc";
inline constexpr const char* kSummary =
    "The summary text that warplay prints for the run (or for the merge).";
// compare() reads both of its results through this text, so a figure left out of it would be lost
// to a comparison.
inline constexpr const char* kToJson =
    "The result as warplay --json writes it; load_json() and warplay merge read it.";
inline constexpr const char* kPlayed = "Games (or deals) played.";
inline constexpr const char* kEnded =
    "Games that end: won by a player, or drawn with both hands empty.";
inline constexpr const char* kCounts =
    "Games of each outcome, a dict keyed by the words of OUTCOMES.";
// 30 games of 100 give about (0.3, 0.219, 0.396): the interval is not centred on the share.
// Without games the share is nan.
inline constexpr const char* kShares =
    "Each outcome's share of the games played and its 95% Wilson score interval, a dict "
    "of (share, low, high) keyed by the words of OUTCOMES.";
inline constexpr const char* kBattlesMean =
    "Mean battles per game that ends (nan when none ended).";
// Nearest rank picks a count that occurred: for four games of 10, 20, 30 and 40 battles it is 20,
// not 25.
inline constexpr const char* kBattlesMedian =
    "Median battles per game that ends (nearest rank; 0 when none ended).";
inline constexpr const char* kBattlesP99 =
    "99th percentile of the battles per game that ends (nearest rank).";
inline constexpr const char* kBattlesMax = "Battles of the longest game that ends.";
inline constexpr const char* kWarsMean = "Mean wars per game that ends (nan when none ended).";
inline constexpr const char* kWarsMax = "Most wars of a game that ends.";
inline constexpr const char* kBattlesPercentile =
    "The least battle count that at least percent % (1 to 100) of the games that end "
    "have or stay below.";
// The two arrays go by index: lengths [20, 31] with games [5, 2] mean five games of 20 battles and
// two of 31.
inline constexpr const char* kBattleCounts =
    "The exact distribution of battles per game that ends: (lengths, games), two uint64 "
    "arrays, the lengths increasing.";
inline constexpr const char* kWarCounts =
    "The exact distribution of wars per game that ends: (wars, games).";
inline constexpr const char* kLongest =
    "The first of the games that end with the most battles, a Game (None when none "
    "ended).";
// Games can enter the same cycle at different positions; naming it by the least one puts them in
// one entry.
inline constexpr const char* kCycles =
    R"doc(The cycles that the games that never end fall into: a list of
(period, games, hand1, hand2), each cycle named by its least position (the
faces of hand 1 and of hand 2, tuples of ints), in increasing order.)doc";
inline constexpr const char* kInterrupted =
    "Whether a stop (Ctrl-C, or an exception of progress) ended the run early.";
inline constexpr const char* kComplete = "Whether every number of the run's range was played.";
// Both ends belong to a range: (1, 500) is 500 numbers.
inline constexpr const char* kCovered = "The numbers played, as a list of (first, last) ranges.";
// first and last describe the whole run, also in the result of a shard; covered tells which
// numbers were played.
inline constexpr const char* kFirst = "The number of the run's first game or deal.";
inline constexpr const char* kLast = "The number of the run's last game or deal.";
inline constexpr const char* kSeed = "The run's seed; None for a run of every deal.";
inline constexpr const char* kRules = "The run's Rules.";
inline constexpr const char* kDeck =
    "The run's deck as card texts (in their starting order for a run of games).";
inline constexpr const char* kDeckOptions =
    "How the deck was given, as the summary names it (\"\" for the standard deck).";

}  // namespace result

// The module's functions.
namespace call {

// The checks run in a fixed order: n, seed and first, then shard, jobs and rules, and the deck
// last because it may be a file. The records' arrays are made before the first game, so a refusal
// for memory comes before any play. The pace of progress is kCallbackPeriod, 250 ms; the closing
// call is left out when the one before it already told the final count. play sets the result
// attribute on the exception just before raising it again.
inline constexpr const char* kGames =
    R"doc(Plays n shuffled games, as warplay --games N does, and returns their Result.

Game i (from first on) plays the deck shuffled from the i-th output of
SplitMix64 seeded with seed; its seed is in the records, and
warplay --seed SEED replays it.

n: how many games (at least 1).
seed: the run's seed (0 to 2^64 - 1).
first: the number of the first game (to resume a run, or split one).
shard: (i, n) to play only the i-th of n nearly equal parts of the
    games; the result still belongs to the whole run, and merge() joins the
    parts' results.
jobs: worker threads (default: the CPUs this process may use, at most
    1024). The records and the figures never depend on it.
rules: a Rules (default: the engine's own rules).
ranks, suits: a deck of ranks faces (2 upwards) in suits suits
    (default 13 and 4, the standard deck) ...
deck: ... or the deck to shuffle: a deck file's path (str or os.PathLike)
    or a sequence of card texts such as ["10H", "2C"].
records: keep every game's record (41 bytes a game; its numbers are
    int64, so a run past number 2^63 - 1 needs False); False keeps only
    the summary figures, for runs too long to hold.
progress: None, or a callable progress(done, total) called on this thread
    with the games delivered so far, at most four times a second while the
    run plays and once at its end.

The run plays with the GIL released. Ctrl-C (SIGINT) stops it within a
second (called on the main thread, where Python handles signals):
KeyboardInterrupt is raised, and its attribute result holds the
Result of the games played before it (games first to K, all of them in
the records), as does that of an exception raised by progress, which
stops the run too.

Refusals raise ValueError in warplay's words, naming its options ("--games:
'0' is too small (at least 1)"); a deck file that cannot be read raises
OSError; MemoryError when the records cannot be held.
)doc";
// Two ranks in two suits have 4!/(2! 2!) = 6 deals, from 2 2 3 3 as number 1 to 3 3 2 2 as number
// 6. Dealt alternately, deal 2 (2 3 2 3) and deal 5 (3 2 3 2) exchange the hands, so they are a
// mirror pair. A count of None is passed on as 0, which stands for up to the last deal.
inline constexpr const char* kAllDeals =
    R"doc(Plays every distinct deal of a small deck once, as warplay --all-deals does, and returns their Result.

The deals are the distinct sequences of the deck's faces (suits never
decide), numbered from 1 in lexicographic order; the records' faces column
is a 2-D array, a row of the deal's faces per deal (uint8, or int32 for a
deck with a face outside 0..255).

ranks, suits: the deck of ranks faces in suits suits (either given; the
    other defaults to 13 or 4) ...
deck: ... or a deck file's path or a sequence of card texts. One of them
    must be given.
rules, shard, jobs, records, progress: as for games().
first: the number of the first deal; count: how many deals from first on
    (default: every deal up to the last).
layout: how shard splits the deals, as warplay --layout: "ranges" (parts
    of the deals' numbers) or "mirrors" (each deal with its mirror, the
    hands exchanged, played once: shards together cost about one run;
    an even number of cards, an order other than shuffled, records=False).

Refusals raise ValueError in warplay's words: a deck with more than
2^64 - 1 deals, or first and count past the last deal.
)doc";
// The seed is checked even when a deck is given, but the Game then has None as its seed, for the
// cards did not come from it. Its number is 0.
inline constexpr const char* kResult =
    R"doc(Plays one game without its log, as warplay --result does, and returns a Game.

deck: the cards in the order dealt (dealt alternately, player 1 first): a
    deck file's path or a sequence of card texts. None plays the deck of
    ranks and suits (default: the standard deck) shuffled from seed.
seed: the shuffle's seed, which also seeds the "shuffled" return order.
rules: a Rules (default: the engine's own rules).
)doc";
// surrogateescape lets bytes that are not UTF-8 through: 0xFF becomes U+DCFF and is turned back
// when encoded the same way.
inline constexpr const char* kGameLog =
    R"doc(The log of one game, as warplay prints it: every battle, then the closing line.

deck: the cards in the order dealt, a deck file's path or a sequence of
    card texts, as warplay DECKFILE plays them; None plays the deck of ranks
    and suits (default: the standard deck) shuffled from seed, as
    warplay --seed SEED does. The logged game plays the engine's own rules.

The text is that of warplay's standard output, byte for byte, decoded as
UTF-8 with errors="surrogateescape" (encode it the same way for the bytes).
)doc";
// result shuffles by the same function, so passing it this list as deck, with the same seed and
// rules, plays the cards that the seed alone would.
inline constexpr const char* kShuffledDeck =
    R"doc(The deck shuffled from seed, as card texts, as warplay --print-deck writes it (the deck
that warplay --seed SEED plays): the deck of ranks and suits (default: the
standard deck), or deck, a deck file's path or a sequence of card texts.)doc";
// A file refused as too large (EFBIG) raises ValueError too. The file's name stays with the
// Result, and merge uses it to name the part.
inline constexpr const char* kLoadJson =
    R"doc(Reads the result in the file path that warplay --json (or Result.to_json()) wrote.
OSError when the file cannot be read; ValueError, naming the file, when it
is not such a result.)doc";
inline constexpr const char* kFromJson =
    "The result that a JSON text of warplay --json (or Result.to_json()) holds.";
// K counts from 1, so a second result without a file is "result 2". names must be as many as the
// results, and replace all the default names at once. An empty list is refused.
inline constexpr const char* kMerge =
    R"doc(Merges the results of the parts of one run (its shards, or runs resumed with first),
as warplay merge does: they must be of the same run, may not overlap, and
together must cover the run's range. names name the parts in the refusal
(default: the file a result was read from, or "result K"). The merged
result has no records. ValueError("cannot merge: ...") in warplay's words.)doc";
inline constexpr const char* kUsableCpus =
    "The CPUs this process may use (its affinity mask, lowered to its cgroup's CPU quota): "
    "the default jobs of a run.";

}  // namespace call

namespace compare {

// Three rule sets make 3 pairs, so by Bonferroni a p-value of 0.02 counts as 0.06.
inline constexpr const char* kCall =
    R"doc(Compares two results, as warplay compare does, and returns their Comparison.

a, b: warplay.Result objects, A and B: usually the same games under two
    rule sets (equal seeds deal the same decks under every rule set, and
    deal numbers are the same deals).
paired: True compares game by game, from the records of both, which must
    be of the same games (the same kind, deck, seed and numbers; the rules
    may differ): the paired t test of the mean difference over the games
    that end under both, and McNemar's test for the shares (exact binomial
    below 25 differing games, else chi-square without continuity
    correction), with the joint table of outcomes. False compares the
    tallies, unpaired: Welch's t for the means, the two-proportion z test
    with the Wald interval for the shares. None (default): paired when
    both results have their records.
names: how the text and the JSON name A and B (default: by their rules).

Refusals raise ValueError: results of other games for paired, paired=True
without records, a result without games. Comparing more than two rule
sets, adjust the p-values of the pairs (Holm or Bonferroni): compare does
not know how many comparisons there are.
)doc";

// The sign follows B: a share of 0.40 under A and 0.43 under B is a difference of 0.03. ci95
// becomes a tuple in measures only; to_json leaves it a list.
inline constexpr const char* kClass =
    R"doc(The comparison of two results, A and B (compare()).

Every figure as warplay compare --json writes it: measures, a dict keyed
player1, player2, drawn, never_ending, battles_mean and wars_mean, each a
dict of a, b, difference (B - A), ci95 (the 95% interval, a pair), p_value
(two-sided), method, statistic, df, games_a and games_b (and, when paired,
for the shares, a_only, b_only and both: games with the outcome under A
alone, B alone, both); a figure that cannot be had is None.)doc";

inline constexpr const char* kPaired = "Whether A and B were compared game by game.";
inline constexpr const char* kMethod = "The methods of the comparison, in words.";
inline constexpr const char* kMeasures =
    "The figures of each measure, a dict of dicts (see Comparison).";
// The outer key is A's outcome: joint[x][y] counts the games that gave x under A and y under B. A
// key missing from the JSON becomes None in figure().
inline constexpr const char* kJoint =
    "Paired: games of each outcome under A and under B, {A's: {B's: games}} keyed by the "
    "words of OUTCOMES; None when unpaired.";
inline constexpr const char* kEndedInBoth =
    "Paired: the games that end under both rule sets, which the means are over; None "
    "when unpaired.";
inline constexpr const char* kSummary = "The text that warplay compare prints.";
inline constexpr const char* kToJson = "The comparison as warplay compare --json writes it.";
inline constexpr const char* kPlot =
    "The SVG document that warplay compare --plot writes: the two distributions of "
    "battles per game that ends, over each other.";

}  // namespace compare

}  // namespace warplay_py::docs
