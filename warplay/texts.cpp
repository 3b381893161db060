// warplay's own words on its command line: the usage lines, the text
// around the option table's in --help, and its version line.
#include "texts.h"

namespace warplay {

namespace {

// The usage texts end with an empty line, the descriptions with one newline and the footers with
// none. Keep these endings when editing, since they set the spacing wherever the texts are joined.
const char* const kUsage = "Usage: warplay [OPTIONS] [DECK...]\n\n";
const char* const kMergeUsage = "Usage: warplay merge [OPTIONS] FILE...\n\n";
// Adjacent literals join into one string without a separator, so each line needs its own newline
// or it runs into the next.
const char* const kMergeDescription =
    "Merges the JSON results (--json) of the shards or resumed parts of one run\n"
    "into the result of the whole run, and prints its summary.\n";
// The gaps, overlaps and mismatched runs named here are the refusals that the shard tests check,
// with exit status 2. A change to what merge accepts has to be made here too.
const char* const kMergeFooter =
    "The parts must be of the same run (kind, rules, deck, seed) and format\n"
    "version, may not overlap, and must together cover the run, unless --partial\n"
    "is given: then the summary and the result say which numbers are missing.\n"
    "When --json or --plot is -, the summary goes to standard error.\n\n"
    "Exit status: 0 on success, 1 when output could not be written, 2 for bad\n"
    "usage or parts that cannot be merged.";

// The order of A and B matters, because the differences are given as B - A: means of 280 for A and
// 300 for B give 20, and swapping the files gives -20.
const char* const kCompareUsage = "Usage: warplay compare [OPTIONS] A B\n\n";
const char* const kCompareDescription =
    "Compares two runs: two JSON results (unpaired), or the records files of the\n"
    "same games under two rule sets (paired, game by game).\n";
// Matching by game number is sound because a game's deck follows from the seed and the number, not
// from the rules. By this text, 24 differing games get the exact test and 25 the chi-square one.
// Three rule sets make three pairs, so Bonferroni would multiply each p-value by 3. The figures
// are plain text, so they must be kept in step with the statistics by hand.
const char* const kCompareFooter =
    "For each outcome's share and for the mean battles and wars of the games that\n"
    "end: A's and B's value, B - A, its 95% interval, a two-sided p-value and the\n"
    "method. Two JSON results (--json of two runs) are compared unpaired: Welch's\n"
    "t for the means, the two-proportion z test with the Wald interval for the\n"
    "shares. Two records files (--records) of the same games are compared\n"
    "paired: equal seeds deal the same decks under every rule set (and deal\n"
    "numbers are the same deals), so each game of A is matched with B's.\n"
    "Files of other games (another seed, other numbers, other faces for a\n"
    "deal, fewer lines) are refused; the records of games do not name their\n"
    "deck. Means: the paired t over the games that end under both; shares:\n"
    "McNemar's test (exact binomial below 25 differing games, else chi-square)\n"
    "with the Wald interval; and the joint table of outcomes. The records are\n"
    "read a line at a time, in bounded memory. Comparing more than two rule\n"
    "sets, adjust the p-values of the pairs yourself (Holm or Bonferroni).\n"
    "When --json or --plot is -, the text goes to standard error.\n\n"
    "Exit status: 0 on success, 1 when output could not be written, 2 for bad\n"
    "usage or files that cannot be compared.";

// Explanations start at column 28, after 27 characters. The form with --result and DECK fills 26
// of them and leaves a single blank, so a longer form would need the whole column moved.
const char* const kDescription =
    "Plays the card game War and shows every battle.\n\n"
    "  warplay DECK...          one game of the deck files, joined in order (- reads\n"
    "                           standard input)\n"
    "  warplay [--seed S]       one game of a standard 52-card deck shuffled from S\n"
    "  warplay --print-deck     write that shuffled deck as a deck file instead\n"
    "  warplay --result DECK... only the closing line of the game, without its log\n"
    "  warplay --games N        N shuffled games, and a summary of their results\n"
    "  warplay --all-deals      every distinct deal of a small deck (--ranks R\n"
    "                           --suits S, or --deck FILE), and their summary\n"
    "  warplay merge FILE...    the JSON results of the shards of one run, merged\n"
    "  warplay compare A B      two results, or the records of the same games under\n"
    "                           two rule sets, compared\n"
    "  warplay search           a search of the deals of a deck for the longest\n"
    "                           game (--objective battles), the most wars, or games\n"
    "                           that never end (endless); --best FILE writes the\n"
    "                           best deal as a deck file that --result replays\n";

// After i steps from S the generator's state is S + i * 0x9E3779B97F4A7C15, modulo 2^64, so the
// seed of game i needs none of the earlier ones. That lets a shard or a resumed run start at any
// game. The card order, constants and draw method together fix which deck a seed gives, so
// changing one of them changes this text and old results. The defaults are written out here and do
// not follow the engine by themselves. The exit statuses are 128 plus the signal number: 2 for
// SIGINT gives 130, 15 for SIGTERM gives 143.
const char* const kFooter =
    "Shuffling: a SplitMix64 generator seeded with S (each step adds\n"
    "0x9E3779B97F4A7C15 to the state and returns it mixed by\n"
    "z = (z ^ z>>30) * 0xBF58476D1CE4E5B9, z = (z ^ z>>27) * 0x94D049BB133111EB,\n"
    "z ^ z>>31), a Fisher-Yates shuffle of 2C..14C 2D..14D 2H..14H 2S..14S from\n"
    "the last card down, and draws below a bound by Lemire's method with\n"
    "rejection on the upper 32 bits of each output. Game i of --games N is\n"
    "shuffled from seed mix(S + i * 0x9E3779B97F4A7C15), the i-th output of\n"
    "SplitMix64 seeded with S, so `warplay --seed` with the seed that the\n"
    "summary names replays that game alone.\n\n"
    "Records (--records): one CSV line per game, in game order, under the header\n"
    "game,seed,winner,battles,wars,period (deal,faces,... for --all-deals);\n"
    "winner is player1, player2, drawn (both hands empty), never_ending (the\n"
    "game repeats; period is set only then) or unfinished, the words of --json.\n\n"
    "Outputs: each file is made before the first game and written under a\n"
    "temporary name beside it, renamed into place when whole, so that a failed\n"
    "or killed run never leaves a partial file at its name. When an output is -\n"
    "(standard output), the summary goes to standard error; --quiet drops it.\n"
    "Deck files and JSON results larger than 256 MiB are refused; a FIFO\n"
    "without a writer is waited for.\n\n"
    "Rules (for --result, --games, --all-deals and search; the defaults are the\n"
    "engine's):\n"
    "--war-cards W: each player adds up to W cards in a war, the last compared\n"
    "(default 3). --return ORDER: how the winner puts a battle's cards under its\n"
    "hand: loser-first (default: the loser's stack, then its own, each top down),\n"
    "winner-first, pairs (one card of each stack at a time, the higher first), or\n"
    "shuffled (drawn from the game's seed; no game is then called never ending,\n"
    "and one that reaches 10^9 battles is unfinished). --short RULE: a hand with\n"
    "fewer than W cards for a war: play-all (default: it adds what it has),\n"
    "discard (the cards on the table leave the game), or loses (that player\n"
    "loses; both short is a draw).\n\n"
    "Interrupting a run (SIGINT, SIGTERM) ends it after the games that have all\n"
    "finished: the summary, records, log and JSON cover games --first to K and\n"
    "the exit status is 130 (143 for SIGTERM). The summary shows the command\n"
    "that finishes the run: the same options and --resume, which plays the rest\n"
    "and adds it to the same files, so that they end as an uninterrupted run's.\n"
    "Without --json, the kept result waits in FILE.resume.json beside the first\n"
    "output FILE until then.\n\n"
    "Search: one chain of simulated annealing over swaps of two cards for each of\n"
    "--jobs, each on its own share of --evaluations, so that the same --seed,\n"
    "--evaluations and --jobs give the same result (--seconds ends it by the\n"
    "clock, which does not repeat). Interrupted, it writes the best deals so far\n"
    "and where each chain is to --json, exits 130, and goes on with --resume.\n\n"
    "Exit status: 0 on success, 1 when output could not be written, 2 for bad\n"
    "usage, a deck file that cannot be read or an output file that cannot be made.";

}  // namespace

// The values are matched by position: name, version line, then usage, description and footer for
// the main command, merge and compare in turn. The texts share one pointer type, so swapping two
// of them still compiles and shows up just in the help. WARPLAY_VERSION has to be a string
// literal, since it is joined to the word before it at compile time. The pointers stay valid after
// the return because literals last as long as the program.
warlab::CommandTexts command_texts() {
  return {
      "warplay",     "warplay " WARPLAY_VERSION, kUsage,       kDescription,  kFooter,
      kMergeUsage,   kMergeDescription,          kMergeFooter, kCompareUsage, kCompareDescription,
      kCompareFooter};
}

}  // namespace warplay
