/*
 * Turns the command line of a game, a run or a merge into a Command that holds options to act on,
 * text to print, or a refusal with status 2. A table of rows drives most of it: a row says how an
 * option is registered with CLI11, how its value is checked, in which modes it may be used and how
 * its text is stored. The raw arguments are first looked over for faults of shape, then CLI11
 * parses them and checks the values, then the rows given are filled in table order. Only after
 * that is the mode chosen and are conflicting options refused. The fill functions rely on the
 * earlier checks, so this order must stay.
 */
#include "options.h"

#include "decks/deck.h"
#include "runs/cpus.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace warplay {

namespace {

// The upper bound for counts without a limit of their own, and also the highest game number that
// --first and --games may reach together.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Both usage texts contain "Usage: " themselves, so help_of starts its search for the library's
// own usage line behind them.
const char* const kUsage = "Usage: warplay [OPTIONS] [DECK...]\n\n";
const char* const kMergeUsage = "Usage: warplay merge [OPTIONS] FILE...\n\n";
const char* const kMergeDescription =
    "Merges the JSON results (--json) of the shards or resumed parts of one run\n"
    "into the result of the whole run, and prints its summary.\n";
const char* const kMergeFooter =
    "The parts must be of the same run (kind, rules, deck, seed) and format\n"
    "version, may not overlap, and must together cover the run, unless --partial\n"
    "is given: then the summary and the result say which numbers are missing.\n"
    "When --json or --plot is -, the summary goes to standard error.\n\n"
    "Exit status: 0 on success, 1 when output could not be written, 2 for bad\n"
    "usage or parts that cannot be merged.";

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
    "  warplay merge FILE...    the JSON results of the shards of one run, merged\n";

// This text is typed by hand, not built from the rows: a changed default, option name or exit
// status has to be changed here as well as in kRows or usage_error.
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
    "Rules (for --result, --games and --all-deals; the defaults are the engine's):\n"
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
    "Exit status: 0 on success, 1 when output could not be written, 2 for bad\n"
    "usage, a deck file that cannot be read or an output file that cannot be made.";

// Reads a decimal count in [min, max]: digits only, no sign, no base
// prefix. Returns the empty text, or why the text was refused.
std::string parse_number(const std::string& text, std::uint64_t min, std::uint64_t max,
                         std::uint64_t& value) {
  // Without this test the loop would not run at all, and an empty text would count as 0 wherever
  // min is 0.
  if (text.empty()) return "a number is needed";
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return "'" + text + "' is not a whole number (digits 0-9 only)";
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (n > (max - digit) / 10)
      return "'" + text + "' is too large (at most " + std::to_string(max) + ")";
    // For "42", n goes from 0 to 4 to 42. Leading zeros add nothing, so "007" reads as 7.
    n = n * 10 + digit;
  }
  if (n < min) return "'" + text + "' is too small (at least " + std::to_string(min) + ")";
  // Written only on success: after a refusal the caller's variable still holds what it held
  // before.
  value = n;
  return "";
}

// The value of a text that parse_number has accepted.
std::uint64_t number_of(const std::string& text) {
  // The refusal is dropped here, because the row's own, narrower range has been tested by its
  // validator during the parse. The starting 0 is what a refused text would yield.
  std::uint64_t value = 0;
  parse_number(text, 0, kMax, value);
  return value;
}

// Reads "I/N" with 1 <= I <= N.
std::string parse_shard(const std::string& text, std::uint64_t& i, std::uint64_t& n) {
  // The first slash splits the text: "3/8" gives 3 and 8, while "1/2/3" leaves "2/3" as the second
  // number, which parse_number refuses for its slash.
  const std::size_t slash = text.find('/');
  const std::string bad = "'" + text + "' is not a shard I/N with 1 <= I <= N";
  if (slash == std::string::npos) return bad;
  // Both numbers share one message, so the reason from parse_number is dropped. i may already be
  // stored when n is refused; the caller then gives up the whole command line.
  if (!parse_number(text.substr(0, slash), 1, kMax, i).empty()) return bad;
  if (!parse_number(text.substr(slash + 1), 1, kMax, n).empty()) return bad;
  // "5/4" passes both number checks and is refused only here, while "4/4", the last part, is
  // accepted.
  return i <= n ? "" : bad;
}

// ---- The options table ------------------------------------------------------

using Modes = unsigned;
// A mode's enum value is its bit position, so a set of modes is an or of bits and membership is a
// single and. The enum's values must stay below the width of unsigned.
constexpr Modes mode_bit(Mode m) { return 1u << static_cast<unsigned>(m); }
constexpr Modes kDeckGame = mode_bit(Mode::deck_game);
constexpr Modes kSeededGame = mode_bit(Mode::seeded_game);
constexpr Modes kPrintDeck = mode_bit(Mode::print_deck);
constexpr Modes kResult = mode_bit(Mode::result);
constexpr Modes kGames = mode_bit(Mode::games);
constexpr Modes kAllDeals = mode_bit(Mode::all_deals);
constexpr Modes kRuns = kGames | kAllDeals;
constexpr Modes kShuffled = kSeededGame | kPrintDeck | kResult | kGames;  // a deck from a seed
constexpr Modes kDecks = kShuffled | kAllDeals;  // a deck from --ranks, --suits or --deck
// Mode::merge has no bit here, since a merge takes its options from kMergeRows and returns before
// the rows are filled.
constexpr Modes kAll = kDeckGame | kDecks;

// How an option's value is checked.
struct Check {
  // With none, no validator is attached and the text reaches the fill function unchecked, as for
  // file names and --shard. The other kinds are handled in validator_of.
  enum Kind { none, count, return_orders, short_rules } kind = none;
  std::uint64_t min = 0, max = 0;  // count: the range
};

// One option. The option that selects a mode (a mode's "selector") may be
// used only in modes that allow it; any other option used in a mode that
// does not allow it is refused with "WHAT cannot be used with MODE", or
// with "WHAT OUTSIDE" when the row says what it needs.
// The order of the fields is that of the table's rows, for reading; the few
// bytes of padding do not matter in a table of twenty rows.
struct Row {          // NOLINT(clang-analyzer-optin.performance.Padding)
  // Also the name registered with CLI11 and the key in the map of given options, so no two rows
  // may share it.
  const char* name;   // "--seed"; "DECK" for the deck files
  const char* value;  // the value's name in the help ("S"), or null for a flag
  const char* help;
  Modes modes;          // the modes it may be used in
  const char* what;     // how refusals name it (null: its name)
  const char* outside;  // what refusals say it needs, or null
  Check check;
  const char* shown_default;  // the default the help shows, or null
  // Fills its field of the options from the checked text; returns the
  // empty text, or a refusal.
  std::string (*fill)(Options&, const Row&, const std::string&);
  // For an output: makes it.
  decltype(OutputChoice::make) output = nullptr;
};

// Used where nothing has to be stored from the text: flags are read from the map of given options,
// and CLI11 puts the deck files straight into o.decks.
std::string no_fill(Options&, const Row&, const std::string&) { return ""; }

// Adds the row's output to the options.
std::string fill_output(Options& o, const Row& row, const std::string& file) {
  // Only the maker is stored; no file is opened here. Entries arrive in table order (--log,
  // --records, --json, --plot), which is also the order in which check_modes names two that clash.
  o.outputs.push_back(OutputChoice{row.name, file, row.output});
  return "";
}

// Whether a run resumes an interrupted one: its log and records are then
// added to the files of the part that was kept.
bool resuming(const warlab::Run* run) { return run != nullptr && run->plan().resume_after; }

// The outputs a row can make.
template <class T>
std::unique_ptr<warlab::RunOutput> make_file_output(const std::string& file,
                                                    warlab::OutputFile& standard,
                                                    const warlab::Run*) {
  // The run is ignored, so unlike the log and the records these outputs are set up the same way
  // whether or not a run is resumed.
  return std::make_unique<T>(warlab::Destination(file, standard));
}
std::unique_ptr<warlab::RunOutput> make_log(const std::string& file, warlab::OutputFile& standard,
                                            const warlab::Run* run) {
  return std::make_unique<warlab::LogOutput>(warlab::Destination(file, standard, resuming(run)));
}
std::unique_ptr<warlab::RunOutput> make_records(const std::string& file,
                                                warlab::OutputFile& standard,
                                                const warlab::Run* run) {
  // The two resuming flags are opposites: a resumed run continues the records of the kept part, a
  // fresh one starts them. The deals are null when there is no run.
  return std::make_unique<warlab::RecordsOutput>(warlab::Destination(file, standard, resuming(run)),
                                                 run != nullptr ? run->deals() : nullptr,
                                                 !resuming(run));
}

// These texts are joined behind an option's name by check_modes, giving for instance "--jobs
// requires --games or --all-deals".
constexpr const char* kRunsNeeded = "requires --games or --all-deals";
// A plural subject, so the text joined to it must have a plural verb: "--war-cards, --return and
// --short need --result, --games or --all-deals". Giving any one of the three produces this same
// refusal.
constexpr const char* kRuleOptions = "--war-cards, --return and --short";
constexpr const char* kRulesNeeded = "need --result, --games or --all-deals";
constexpr const char* kDeckOptions = "--ranks, --suits and --deck";

// Every option of a run or a game, in the order of the help. A row: name,
// value, help, modes, what, outside, check, shown default, fill, output.
// clang-format off
constexpr Row kRows[] = {
    {"DECK", "FILE", "Deck files: card texts such as 10H, blank-separated",
     kDeckGame | kResult, "deck files", nullptr, {}, nullptr, no_fill},
    {"--seed", "S", "Seed of the shuffled deck, or of a --games run",
     kShuffled, nullptr, nullptr, {Check::count, 0, kMax}, "1",
     [](Options& o, const Row&, const std::string& t) { return o.seed = number_of(t), std::string(); }},
    {"--games", "N", "Play N shuffled games and print a summary",
     kGames, nullptr, nullptr, {Check::count, 1, kMax}, nullptr,
     [](Options& o, const Row&, const std::string& t) { return o.games = number_of(t), std::string(); }},
    {"--all-deals", nullptr, "Play every distinct deal of the deck once",
     kAllDeals, nullptr, nullptr, {}, nullptr, no_fill},
    {"--deals", "N", "Play only N deals of --all-deals, from --first on",
     kAllDeals, nullptr, "requires --all-deals", {Check::count, 1, kMax}, nullptr,
     [](Options& o, const Row&, const std::string& t) { return o.deals = number_of(t), std::string(); }},
    {"--first", "K", "Number of the run's first game or deal, to resume or split",
     kRuns, nullptr, kRunsNeeded, {Check::count, 1, kMax}, "1",
     [](Options& o, const Row&, const std::string& t) { return o.first = number_of(t), std::string(); }},
    {"--shard", "I/N", "Play the I-th of N nearly equal parts of the run",
     kRuns, nullptr, kRunsNeeded, {}, nullptr,
     [](Options& o, const Row&, const std::string& t) {
       // This row has no validator, so the text is judged only here, and the option's name has to
       // be put before the message by hand.
       const std::string why = parse_shard(t, o.shard, o.shards);
       return why.empty() ? why : "--shard: " + why;
     }},
    {"--jobs", "J", "Threads for a run (default: the CPUs this process may use)",
     kRuns, nullptr, kRunsNeeded, {Check::count, 1, warlab::kMaxJobs}, nullptr,
     [](Options& o, const Row&, const std::string& t) {
       // The cast keeps the value, because the row's check has held it between 1 and kMaxJobs.
       return o.jobs = static_cast<unsigned>(number_of(t)), std::string();
     }},
    {"--log", "FILE", "Write the game logs to FILE (- for standard output)",
     kDeckGame | kSeededGame | kGames, nullptr, nullptr, {}, nullptr,
     [](Options& o, const Row& row, const std::string& t) {
       // Kept in o.log besides the entry in the outputs, because check_modes needs to know that
       // there is a log when it compares the rules.
       o.log = t;
       return fill_output(o, row, t);
     },
     make_log},
    {"--records", "FILE", "Write one CSV line per game or deal to FILE (- for standard output)",
     kRuns, nullptr, kRunsNeeded, {}, nullptr, fill_output, make_records},
    {"--json", "FILE", "Write the whole result of the run as JSON to FILE",
     kRuns, nullptr, kRunsNeeded, {}, nullptr, fill_output, make_file_output<warlab::JsonOutput>},
    {"--plot", "FILE", "Draw the distribution of battles per game as SVG to FILE",
     kRuns, nullptr, kRunsNeeded, {}, nullptr, fill_output, make_file_output<warlab::PlotOutput>},
    {"--print-deck", nullptr, "Write the shuffled deck as a deck file",
     kPrintDeck, nullptr, nullptr, {}, nullptr, no_fill},
    {"--result", nullptr, "Play without a log and print only the game's closing line",
     kResult, nullptr, nullptr, {}, nullptr, no_fill},
    {"--war-cards", "W", "Cards each player adds in a war (default 3)",
     kResult | kRuns, kRuleOptions, kRulesNeeded,
     {Check::count, 1, static_cast<std::uint64_t>(warlab::kMaxWarCards)}, nullptr,
     [](Options& o, const Row&, const std::string& t) {
       return o.rules.war_cards = static_cast<int>(number_of(t)), std::string();
     }},
    {"--return", "ORDER", "Order of the cards the winner takes (default loser-first)",
     kResult | kRuns, kRuleOptions, kRulesNeeded, {Check::return_orders}, nullptr,
     [](Options& o, const Row&, const std::string& t) {
       // The dereference relies on the return_orders check, which lets only the words of
       // kReturnOrders through. A word added there must be known to order_of too.
       return o.rules.order = *warlab::order_of(t), std::string();
     }},
    {"--short", "RULE", "A hand short of cards for a war (default play-all)",
     kResult | kRuns, kRuleOptions, kRulesNeeded, {Check::short_rules}, nullptr,
     [](Options& o, const Row&, const std::string& t) {
       // Relies on the short_rules check in the same way.
       return o.rules.when_short = *warlab::short_rule_of(t), std::string();
     }},
    {"--ranks", "R", "Faces 2 upwards of the deck (default 13)",
     kDecks, kDeckOptions, nullptr, {Check::count, 1, warlab::kMaxRanks}, nullptr,
     [](Options& o, const Row&, const std::string& t) {
       // Records that a shape was asked for, even one equal to the default: --deck is refused
       // beside it, and --all-deals needs either it or a deck file.
       o.shaped = true;
       return o.ranks = static_cast<int>(number_of(t)), std::string();
     }},
    {"--suits", "S", "Suits of the deck (default 4)",
     kDecks, kDeckOptions, nullptr, {Check::count, 1, warlab::kMaxSuits}, nullptr,
     [](Options& o, const Row&, const std::string& t) {
       // Either of the two options sets the mark alone; the other number then keeps the value that
       // Options started with.
       o.shaped = true;
       return o.suits = static_cast<int>(number_of(t)), std::string();
     }},
    {"--deck", "FILE", "The deck to shuffle, or whose deals to play: a deck file",
     kDecks, kDeckOptions, nullptr, {}, nullptr,
     [](Options& o, const Row&, const std::string& t) { return o.deck_file = t, std::string(); }},
    {"--quiet", nullptr, "Leave out the summary of a run",
     kRuns, nullptr, kRunsNeeded, {}, nullptr, no_fill},
    {"--resume", nullptr, "Finish an interrupted run: the command its summary shows",
     kRuns, nullptr, kRunsNeeded, {}, nullptr, no_fill},
    {"--check", nullptr, "Check the options, decks and output folders; play nothing",
     kAll, nullptr, nullptr, {}, nullptr, no_fill},
};
// clang-format on

// The modes that options select, the strongest first, and how refusals
// name each. The flags of weaker modes that a mode refuses are named
// together by `flags` when it is set.
struct ModeRow {
  Mode mode;
  // Must be the name of a row in kRows, since mode_of looks it up with at(), which throws for a
  // missing key.
  const char* selector;  // the row that selects it
  const char* name;
  const char* flags;
};
// The order decides which mode wins. With "--games 5 --result" the mode is games, and --result is
// then refused as "--games cannot be used with --result". A seeded game has no entry, because no
// option selects it.
constexpr ModeRow kModes[] = {
    {Mode::games, "--games", "--games", nullptr},
    {Mode::all_deals, "--all-deals", "--all-deals", "--print-deck or --result"},
    {Mode::result, "--result", "--result", nullptr},
    {Mode::print_deck, "--print-deck", "--print-deck", nullptr},
    {Mode::deck_game, "DECK", "deck files", nullptr},
};

bool is_selector(const Row& row) {
  // One side is made a std::string so that the characters are compared; == on two char pointers
  // would compare addresses.
  return std::any_of(std::begin(kModes), std::end(kModes),
                     [&row](const ModeRow& m) { return std::string(m.selector) == row.name; });
}

// The merge subcommand's own options, all outputs of the merged result.
struct MergeRow {
  const char* name;
  const char* help;
  decltype(OutputChoice::make) output;
};
// The makers are those of the rows of the same names in kRows, so a merged result is written by
// the same output classes as a run's.
constexpr MergeRow kMergeRows[] = {
    {"--json", "Write the merged result as JSON", make_file_output<warlab::JsonOutput>},
    {"--plot", "Draw the merged distribution as SVG", make_file_output<warlab::PlotOutput>},
};

// ---- Reading the command line -------------------------------------------------

Command usage_error(const std::string& what) {
  // Starts from a fresh Command, so none of the options gathered so far travel with the refusal.
  Command command;
  command.status = 2;
  command.err = "warplay: " + what + "\nRun 'warplay --help' for the usage.\n";
  return command;
}

// A CLI11 check of a row's value.
CLI::Validator validator_of(const Check& check) {
  // The check is captured by value, because the validator is kept by the option and used after
  // this function has returned.
  return CLI::Validator(
      [check](std::string& text) -> std::string {
        if (check.kind == Check::count) {
          // The validator only judges the text. The number is thrown away here and read again by
          // number_of when the row is filled.
          std::uint64_t ignored = 0;
          return parse_number(text, check.min, check.max, ignored);
        }
        std::vector<std::string> words;
        // A kind that is neither count nor return_orders is taken as short_rules;
        // parse_command_line attaches no validator for none.
        if (check.kind == Check::return_orders) {
          for (const auto& w : warlab::kReturnOrders) words.emplace_back(w.word);
        } else {
          for (const auto& w : warlab::kShortRules) words.emplace_back(w.word);
        }
        if (std::find(words.begin(), words.end(), text) != words.end()) return "";
        std::string list;
        // The comma goes before each word but the first, so that the refusal lists the accepted
        // words without a trailing one.
        for (const std::string& w : words) list += (list.empty() ? "" : ", ") + w;
        return "'" + text + "' is not one of " + list;
      },
      "");
}

// The problems of the command line that the option library would report in
// its own words: an unknown option, an option without its value, and an
// option given twice. Returns the message, or the empty text.
std::string shape_problem(const CLI::App& app, int argc, const char* const* argv) {
  // Counts how often each option was given, under the library's name for it.
  std::map<std::string, int> seen;
  // Starts at 1 to pass over the program's name, or the word merge when the caller has shifted the
  // arguments.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // By convention everything after "--" is positional, so nothing behind it can be an unknown or
    // repeated option.
    if (arg == "--") break;
    if (arg.size() < 2 || arg[0] != '-') continue;  // a deck file, or "-"
    const std::size_t equals = arg.find('=');
    // Without an equals sign find gives npos, and the substring is then the whole argument.
    // "--seed=7" gives "--seed".
    const std::string name = arg.substr(0, equals);
    const CLI::Option* option = app.get_option_no_throw(name);
    // Something like "-5" standing alone ends up here, since it starts with a dash and names no
    // option. A positional has no dashed name, so a match with one is refused too.
    if (option == nullptr || option->get_positional()) return "unknown option '" + name + "'";
    // Counting under get_name rather than the text typed makes two spellings of one option, such
    // as -h and --help, share a count.
    if (++seen[option->get_name()] > 1) return name + " is given more than once";
    // A flag expects no values, so its maximum is 0; this is what tells it from an option that
    // must be followed by one.
    const bool takes_value = option->get_items_expected_max() != 0;
    if (!takes_value && equals != std::string::npos) return name + " takes no value";
    if (takes_value && equals == std::string::npos) {
      // The type name is the value's name from the row, as in "--deck needs a value (FILE)".
      if (i + 1 >= argc) return name + " needs a value (" + option->get_type_name() + ")";
      // Without this step the value in "--seed -5" would be looked up as an option. Whether it is
      // a fitting value is left to the parse.
      ++i;  // the value, whatever it looks like
    }
  }
  return "";
}

// The strongest mode whose selector was given; a seeded game when none was.
Mode mode_of(const std::map<std::string, bool>& given) {
  for (const ModeRow& m : kModes) {
    if (given.at(m.selector)) return m.mode;
  }
  return Mode::seeded_game;
}

// Refuses the options given in a mode that does not allow them, then the
// combinations that no single mode decides.
std::string check_modes(const Options& o, const std::map<std::string, bool>& given) {
  const Mode mode = o.mode;
  // Stays null for a seeded game, which has no entry in kModes.
  const ModeRow* mode_row = nullptr;
  for (const ModeRow& m : kModes) {
    if (m.mode == mode) mode_row = &m;
  }
  for (const Row& row : kRows) {
    // Skips the options that were not given or that the mode allows, so the first misplaced one in
    // table order is the one reported.
    if (!given.at(row.name) || (row.modes & mode_bit(mode)) != 0) continue;
    const std::string what = row.what != nullptr ? row.what : row.name;
    // Two selectors clash: the message starts with the winning mode. For a flag beside --all-deals
    // it names both weaker flags at once, "--all-deals cannot be used with --print-deck or
    // --result"; for deck files, which are not a flag, it says "deck files".
    if (is_selector(row) && mode_row != nullptr) {
      const bool flag = row.value == nullptr;
      return std::string(mode_row->name) + " cannot be used with " +
             (flag && mode_row->flags != nullptr ? mode_row->flags : what);
    }
    // For example, --deals in a --games run gives "--deals requires --all-deals".
    if (row.outside != nullptr) return what + " " + row.outside;
    // For example, --seed beside deck files gives "--seed cannot be used with deck files".
    return what + " cannot be used with " + (mode_row != nullptr ? mode_row->name : "this mode");
  }
  if (o.shaped && o.deck_file) return "--deck cannot be used with --ranks or --suits";
  // Compares the rules themselves, not which options were given, so a rule option that merely
  // restates the default passes. Only --games allows both a log and rule options, so only there
  // can this refusal arise.
  if (o.log && !(o.rules == warlab::Rules{}))
    return "--log plays the engine's own rules only: leave out --war-cards, --return and --short";
  if (mode == Mode::all_deals && !o.shaped && !o.deck_file)
    return "--all-deals needs a small deck: --ranks R --suits S, or --deck FILE";
  // The last game is first + games - 1, a sum that could wrap, so the test subtracts instead. With
  // --first 2, --games may be at most kMax - 1, which ends exactly at kMax. The row's check keeps
  // games at 1 or more, so games - 1 does not wrap either.
  if (mode == Mode::games && o.games - 1 > kMax - o.first)
    return "--first and --games go past the last game number";
  const std::vector<OutputChoice>& outputs = o.outputs;
  for (std::size_t a = 0; a < outputs.size(); ++a) {
    // Starting at a + 1 compares each pair once. Names are compared as written, so two outputs to
    // "-" are refused as well, while /dev/null may be shared.
    for (std::size_t b = a + 1; b < outputs.size(); ++b) {
      if (outputs[a].file == outputs[b].file && outputs[a].file != "/dev/null") {
        return std::string(outputs[a].option) + " and " + outputs[b].option +
               " cannot be the same file";
      }
    }
  }
  return "";
}

// The help text: ours opens with a usage line, so the option library's own
// goes.
std::string help_of(const CLI::App& app, const char* usage) {
  std::string text = usage + app.help("", CLI::AppFormatMode::Normal);
  // The search begins behind our own usage line; from the start it would find that one and remove
  // it.
  const std::size_t own = text.find("Usage: ", std::char_traits<char>::length(usage));
  // Erases from the library's "Usage: " through the end of that line, and the + 1 takes the
  // newline along. When there is no such line the text is left as it is.
  if (own != std::string::npos) text.erase(own, text.find('\n', own) + 1 - own);
  return text;
}

}  // namespace

// Needs at least the program's name in argv, because the arguments are copied from argv + 1. The
// steps are registering the options, testing the shape, parsing, and then either the short merge
// branch or filling the rows and testing the combinations. Each refusal returns at once, so only
// the first problem is reported.
Command parse_command_line(int argc, const char* const* argv, unsigned default_jobs) {
  CLI::App app(kDescription, "warplay");
  app.footer(kFooter);
  app.set_version_flag("--version", "warplay " WARPLAY_VERSION, "Print the version and exit");

  Command command;
  Options& o = command.options;
  o.args.assign(argv + 1, argv + argc);
  // default_jobs is brought into the range that --jobs accepts, so 0 becomes 1. A given --jobs
  // replaces it when the rows are filled.
  o.jobs = std::clamp(default_jobs, 1u, warlab::kMaxJobs);
  // Both arrays run parallel to kRows by index. CLI11 holds references to the texts and writes
  // into them during the parse, so they must outlive it.
  std::array<std::string, std::size(kRows)> texts;
  std::array<CLI::Option*, std::size(kRows)> options{};
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    const Row& row = kRows[i];
    if (std::string(row.name) == "DECK") {
      // Bound to o.decks directly because there may be several files; texts[i] stays empty for
      // this row.
      options[i] = app.add_option(row.name, o.decks, row.help)->type_name(row.value);
      continue;
    }
    if (row.value == nullptr) {
      // Bound to no variable: whether the flag was given is asked later through count().
      options[i] = app.add_flag(row.name, row.help);
      continue;
    }
    // Must be set before capture_default_str, which reads the bound text for the help. The default
    // is only shown: rows that were not given are not filled, so it has to agree with the value
    // Options starts with.
    if (row.shown_default != nullptr) texts[i] = row.shown_default;
    options[i] = app.add_option(row.name, texts[i], row.help)->type_name(row.value);
    if (row.check.kind != Check::none) options[i]->check(validator_of(row.check));
    if (row.shown_default != nullptr) options[i]->capture_default_str();
  }

  CLI::App* merge = app.add_subcommand("merge", "Merge the JSON results of the shards of one run");
  merge->description(kMergeDescription);
  merge->footer(kMergeFooter);
  // Separate from the options so that the merge's own --quiet does not mix with the run's; copied
  // over only in the merge branch.
  bool partial = false, merge_quiet = false;
  merge->add_flag("--partial", partial, "Merge the parts that are there and say which are missing");
  merge->add_flag("--quiet", merge_quiet, "Leave out the summary");
  merge->add_option("FILE", o.merge_inputs, "JSON results of --json")->type_name("FILE");
  std::array<std::string, std::size(kMergeRows)> merge_texts;
  std::array<CLI::Option*, std::size(kMergeRows)> merge_options{};
  for (std::size_t i = 0; i < std::size(kMergeRows); ++i) {
    merge_options[i] = merge->add_option(kMergeRows[i].name, merge_texts[i], kMergeRows[i].help)
                           ->type_name("FILE");
  }

  // Picks which set of options the shape test uses and which help text is shown.
  const bool merging = argc > 1 && std::string(argv[1]) == "merge";
  if (const std::string problem =
          shape_problem(merging ? *merge : app, argc - (merging ? 1 : 0), argv + (merging ? 1 : 0));
      !problem.empty()) {
    return usage_error(problem);
  }
  // CLI11 reports requests for help and version as exceptions derived from ParseError, so their
  // handlers must come before the general one, or both would be taken for usage errors.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // Returns before run is set: the command then carries only text to print.
    command.out = merging ? help_of(*merge, kMergeUsage) : help_of(app, kUsage);
    return command;
  } catch (const CLI::CallForVersion& e) {
    command.out = std::string(e.what()) + "\n";
    return command;
  } catch (const CLI::ParseError& e) {
    return usage_error(e.what());
  }

  if (merging) {
    // The files are not marked as required for CLI11, so an empty list gets through the parse and
    // is refused here in our own words.
    if (o.merge_inputs.empty()) return usage_error("merge needs the JSON files of a run");
    for (std::size_t i = 0; i < std::size(kMergeRows); ++i) {
      if (merge_options[i]->count() > 0)
        o.outputs.push_back(OutputChoice{kMergeRows[i].name, merge_texts[i], kMergeRows[i].output});
    }
    o.mode = Mode::merge;
    o.partial = partial;
    o.quiet = merge_quiet;
    command.run = true;
    return command;
  }
  std::map<std::string, bool> given;
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    // Each row gets an entry, given or not, which the later lookups with at() depend on.
    given[kRows[i].name] = options[i]->count() > 0;
    if (options[i]->count() > 0 && kRows[i].value != nullptr) {
      // Only given options with a value are filled, in table order and not in the order typed. The
      // others leave the fields of Options at their initial values.
      if (const std::string why = kRows[i].fill(o, kRows[i], texts[i]); !why.empty())
        return usage_error(why);
    }
  }
  // Each number is within its own limit, yet the product may still be too large. Widening both
  // factors first keeps the product from overflowing an int; 13 ranks of 4 suits give 52 cards.
  if (o.shaped && static_cast<std::uint64_t>(o.ranks) * static_cast<std::uint64_t>(o.suits) >
                      warlab::kMaxCards) {
    return usage_error("--ranks times --suits is more than " + std::to_string(warlab::kMaxCards) +
                       " cards");
  }
  // Needs the complete map, so it comes after the loop; check_modes in turn reads the mode from
  // the options.
  o.mode = mode_of(given);
  o.check = given.at("--check");
  o.quiet = given.at("--quiet");
  o.resume = given.at("--resume");
  // Comes last because it looks at the filled fields, such as the rules and outputs, as well as at
  // which options were given.
  if (const std::string conflict = check_modes(o, given); !conflict.empty())
    return usage_error(conflict);
  // Set only once all refusals have been passed.
  command.run = true;
  return command;
}

}  // namespace warplay
