#include "request/options.h"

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

namespace warlab {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// The value of a text that parse_count has accepted.
std::uint64_t number_of(const std::string& text) {
  std::uint64_t value = 0;
  parse_count(text, 0, kMax, value);
  return value;
}

// Reads "I/N" with 1 <= I <= N.
std::string parse_shard(const std::string& text, std::uint64_t& i, std::uint64_t& n) {
  const std::size_t slash = text.find('/');
  const std::string bad = "'" + text + "' is not a shard I/N with 1 <= I <= N";
  if (slash == std::string::npos) return bad;
  if (!parse_count(text.substr(0, slash), 1, kMax, i).empty()) return bad;
  if (!parse_count(text.substr(slash + 1), 1, kMax, n).empty()) return bad;
  return i <= n ? "" : bad;
}

// ---- The options table ------------------------------------------------------

using Modes = unsigned;
constexpr Modes mode_bit(Mode m) { return 1u << static_cast<unsigned>(m); }
constexpr Modes kDeckGame = mode_bit(Mode::deck_game);
constexpr Modes kSeededGame = mode_bit(Mode::seeded_game);
constexpr Modes kPrintDeck = mode_bit(Mode::print_deck);
constexpr Modes kResult = mode_bit(Mode::result);
constexpr Modes kGames = mode_bit(Mode::games);
constexpr Modes kAllDeals = mode_bit(Mode::all_deals);
constexpr Modes kRuns = kGames | kAllDeals;
constexpr Modes kSearch = mode_bit(Mode::search);
constexpr Modes kShuffled = kSeededGame | kPrintDeck | kResult | kGames;  // a deck from a seed
constexpr Modes kDecks = kShuffled | kAllDeals | kSearch;  // a deck from --ranks, --suits or --deck
constexpr Modes kAll = kDeckGame | kDecks;

// How an option's value is checked.
struct Check {
  ValueKind kind = ValueKind::flag;
  std::uint64_t min = 0, max = 0;                 // count: the range
  std::vector<std::string> (*words)() = nullptr;  // words: the values allowed
};

template <class Row, std::size_t N>
std::vector<std::string> words_of(const Row (&rows)[N]) {
  std::vector<std::string> words;
  for (const Row& row : rows) words.emplace_back(row.word);
  return words;
}
std::vector<std::string> return_words() { return words_of(kReturnOrders); }
std::vector<std::string> short_words() { return words_of(kShortRules); }
std::vector<std::string> objective_words() { return words_of(kObjectives); }
std::vector<std::string> layout_words() {
  return {std::begin(kLayoutWords), std::end(kLayoutWords)};
}

constexpr Check kFile{ValueKind::file};
constexpr Check kFlag{ValueKind::flag};
constexpr Check count(std::uint64_t min, std::uint64_t max) { return {ValueKind::count, min, max}; }

// One option. The option that selects a mode (a mode's "selector") may be
// used only in modes that allow it; any other option used in a mode that
// does not allow it is refused with "WHAT cannot be used with MODE", or
// with "WHAT OUTSIDE" when the row says what it needs.
// The order of the fields is that of the table's rows, for reading; the few
// bytes of padding do not matter in a table of twenty rows.
struct Row {         // NOLINT(clang-analyzer-optin.performance.Padding)
  const char* name;  // "--seed"; "DECK" for the deck files
  // The keyword argument that stands for it in the Python module's calls,
  // or null when none does.
  const char* python;
  const char* value;  // the value's name in the help ("S"), or null for a flag
  const char* help;
  Modes modes;          // the modes it may be used in
  const char* what;     // how refusals name it (null: its name)
  const char* outside;  // what refusals say it needs, or null
  Check check;
  const char* shown_default;  // the default the help shows, or null
  // Fills its field of the options from the checked text; returns the
  // empty text, or a refusal.
  std::string (*fill)(Request&, const Row&, const std::string&);
  // For an output: makes it, and whether it takes the games as they are
  // played.
  decltype(OutputChoice::make) output = nullptr;
  bool streams = false;
};

std::string no_fill(Request&, const Row&, const std::string&) { return ""; }

// Adds the row's output to the options.
std::string fill_output(Request& o, const Row& row, const std::string& file) {
  o.outputs.push_back(OutputChoice{row.name, file, row.streams, row.output});
  return "";
}

// Whether a run resumes an interrupted one: its log and records are then
// added to the files of the part that was kept.
bool resuming(const Run* run) { return run != nullptr && run->plan().resume_after; }

// The outputs a row can make.
std::unique_ptr<RunOutput> make_json(const std::string& file, OutputFile& standard, const Run*,
                                     const std::string& program) {
  return std::make_unique<JsonOutput>(Destination(file, standard), program);
}
std::unique_ptr<RunOutput> make_plot(const std::string& file, OutputFile& standard, const Run*,
                                     const std::string&) {
  return std::make_unique<PlotOutput>(Destination(file, standard));
}
std::unique_ptr<RunOutput> make_log(const std::string& file, OutputFile& standard, const Run* run,
                                    const std::string&) {
  return std::make_unique<LogOutput>(Destination(file, standard, resuming(run)));
}
std::unique_ptr<RunOutput> make_records(const std::string& file, OutputFile& standard,
                                        const Run* run, const std::string&) {
  return std::make_unique<RecordsOutput>(Destination(file, standard, resuming(run)),
                                         run != nullptr ? run->deals() : nullptr, !resuming(run));
}

constexpr const char* kRunsNeeded = "requires --games or --all-deals";
constexpr const char* kRunsOrSearchNeeded = "requires --games, --all-deals or search";
constexpr const char* kRuleOptions = "--war-cards, --return and --short";
constexpr const char* kRulesNeeded = "need --result, --games or --all-deals";
constexpr const char* kDeckOptions = "--ranks, --suits and --deck";
constexpr const char* kSearchNeeded = "requires search";
constexpr std::uint64_t kMaxSeconds = 100'000'000;

// Every option of a run or a game, in the order of the help. A row: name,
// Python keyword, value, help, modes, what, outside, check, shown default, fill, output
// and whether it streams.
// clang-format off
constexpr Row kRows[] = {
    {"DECK", nullptr, "FILE", "Deck files: card texts such as 10H, blank-separated",
     kDeckGame | kResult, "deck files", nullptr, kFile, nullptr, no_fill},
    {"--seed", "seed", "S", "Seed of the shuffled deck, of a --games run or of a search",
     kShuffled | kSearch, nullptr, nullptr, count(0, kMax), "1",
     [](Request& o, const Row&, const std::string& t) { return o.seed = number_of(t), std::string(); }},
    {"--games", "n", "N", "Play N shuffled games and print a summary",
     kGames, nullptr, nullptr, count(1, kMax), nullptr,
     [](Request& o, const Row&, const std::string& t) { return o.games = number_of(t), std::string(); }},
    {"--all-deals", nullptr, nullptr, "Play every distinct deal of the deck once",
     kAllDeals, nullptr, nullptr, kFlag, nullptr, no_fill},
    {"--deals", "count", "N", "Play only N deals of --all-deals, from --first on",
     kAllDeals, nullptr, "requires --all-deals", count(1, kMax), nullptr,
     [](Request& o, const Row&, const std::string& t) { return o.deals = number_of(t), std::string(); }},
    {"--first", "first", "K", "Number of the run's first game or deal, to resume or split",
     kRuns, nullptr, kRunsNeeded, count(1, kMax), "1",
     [](Request& o, const Row&, const std::string& t) { return o.first = number_of(t), std::string(); }},
    {"--shard", "shard", "I/N", "Play the I-th of N nearly equal parts of the run",
     kRuns, nullptr, kRunsNeeded, {ValueKind::shard}, nullptr,
     [](Request& o, const Row&, const std::string& t) {
       const std::string why = parse_shard(t, o.shard, o.shards);
       return why.empty() ? why : "--shard: " + why;
     }},
    {"--layout", "layout", "LAYOUT", "How --shard splits every deal: ranges of numbers, or mirror pairs kept together (default ranges)",
     kAllDeals, nullptr, "requires --all-deals", {ValueKind::words, 0, 0, layout_words}, nullptr,
     [](Request& o, const Row&, const std::string& t) {
       o.layout = t == layout_word(Layout::mirrors) ? Layout::mirrors : Layout::ranges;
       return std::string();
     }},
    {"--jobs", "jobs", "J", "Threads for a run or a search (default: the CPUs this process may use)",
     kRuns | kSearch, nullptr, kRunsOrSearchNeeded, count(1, kMaxJobs), nullptr,
     [](Request& o, const Row&, const std::string& t) {
       return o.jobs = static_cast<unsigned>(number_of(t)), std::string();
     }},
    {"--log", nullptr, "FILE", "Write the game logs to FILE (- for standard output)",
     kDeckGame | kSeededGame | kGames, nullptr, nullptr, kFile, nullptr,
     [](Request& o, const Row& row, const std::string& t) {
       o.log = t;
       return fill_output(o, row, t);
     },
     make_log, true},
    {"--records", "records", "FILE", "Write one CSV line per game or deal to FILE (- for standard output)",
     kRuns, nullptr, kRunsNeeded, kFile, nullptr, fill_output, make_records, true},
    {"--json", nullptr, "FILE", "Write the whole result of the run or search as JSON to FILE",
     kRuns | kSearch, nullptr, kRunsOrSearchNeeded, kFile, nullptr, fill_output, make_json},
    {"--plot", nullptr, "FILE", "Draw the distribution of battles per game as SVG to FILE",
     kRuns, nullptr, kRunsNeeded, kFile, nullptr, fill_output, make_plot},
    {"--print-deck", nullptr, nullptr, "Write the shuffled deck as a deck file",
     kPrintDeck, nullptr, nullptr, kFlag, nullptr, no_fill},
    {"--result", nullptr, nullptr, "Play without a log and print only the game's closing line",
     kResult, nullptr, nullptr, kFlag, nullptr, no_fill},
    {"--war-cards", "war_cards", "W", "Cards each player adds in a war (default 3)",
     kResult | kRuns | kSearch, kRuleOptions, kRulesNeeded,
     count(1, static_cast<std::uint64_t>(kMaxWarCards)), nullptr,
     [](Request& o, const Row&, const std::string& t) {
       return o.rules.war_cards = static_cast<int>(number_of(t)), std::string();
     }},
    {"--return", "return_order", "ORDER", "Order of the cards the winner takes (default loser-first)",
     kResult | kRuns | kSearch, kRuleOptions, kRulesNeeded, {ValueKind::words, 0, 0, return_words}, nullptr,
     [](Request& o, const Row&, const std::string& t) {
       return o.rules.order = *order_of(t), std::string();
     }},
    {"--short", "short", "RULE", "A hand short of cards for a war (default play-all)",
     kResult | kRuns | kSearch, kRuleOptions, kRulesNeeded, {ValueKind::words, 0, 0, short_words}, nullptr,
     [](Request& o, const Row&, const std::string& t) {
       return o.rules.when_short = *short_rule_of(t), std::string();
     }},
    {"--ranks", "ranks", "R", "Faces 2 upwards of the deck (default 13)",
     kDecks, kDeckOptions, nullptr, count(1, kMaxRanks), nullptr,
     [](Request& o, const Row&, const std::string& t) {
       o.shaped = true;
       return o.ranks = static_cast<int>(number_of(t)), std::string();
     }},
    {"--suits", "suits", "S", "Suits of the deck (default 4)",
     kDecks, kDeckOptions, nullptr, count(1, kMaxSuits), nullptr,
     [](Request& o, const Row&, const std::string& t) {
       o.shaped = true;
       return o.suits = static_cast<int>(number_of(t)), std::string();
     }},
    {"--deck", "deck", "FILE", "The deck to shuffle, or whose deals to play: a deck file",
     kDecks, kDeckOptions, nullptr, kFile, nullptr,
     [](Request& o, const Row&, const std::string& t) { return o.deck_file = t, std::string(); }},
    {"--quiet", nullptr, nullptr, "Leave out the summary of a run or search",
     kRuns | kSearch, nullptr, kRunsOrSearchNeeded, kFlag, nullptr, no_fill},
    {"--resume", nullptr, nullptr, "Finish an interrupted run, or go on with a search: the command its summary shows",
     kRuns | kSearch, nullptr, kRunsOrSearchNeeded, kFlag, nullptr, no_fill},
    {"--objective", "objective", "WHAT", "What a search maximises (default battles)",
     kSearch, nullptr, kSearchNeeded, {ValueKind::words, 0, 0, objective_words}, nullptr,
     [](Request& o, const Row&, const std::string& t) {
       return o.objective = *objective_of(t), std::string();
     }},
    {"--evaluations", "evaluations", "N", "Games a search plays, over all its jobs",
     kSearch, nullptr, kSearchNeeded, count(1, kMax), "1000000",
     [](Request& o, const Row&, const std::string& t) { return o.evaluations = number_of(t), std::string(); }},
    {"--walk-width", "walk_width", "W", "Positions kept at each step of the walk back that lengthens a search's best game (default 64; wider finds longer games, slower)",
     kSearch, nullptr, kSearchNeeded, count(1, kMaxWalkWidth), nullptr,
     [](Request& o, const Row&, const std::string& t) {
       return o.walk_width = static_cast<unsigned>(number_of(t)), std::string();
     }},
    {"--seconds", "seconds", "S", "End a search after S seconds, whatever its evaluations (not reproducible)",
     kSearch, nullptr, kSearchNeeded, count(1, kMaxSeconds), nullptr,
     [](Request& o, const Row&, const std::string& t) { return o.seconds = number_of(t), std::string(); }},
    {"--best", nullptr, "FILE", "Write the best deal of a search as a deck file to FILE",
     kSearch, nullptr, kSearchNeeded, kFile, nullptr,
     [](Request& o, const Row& row, const std::string& t) {
       o.best_deck = t;
       o.outputs.push_back(OutputChoice{row.name, t, false, nullptr});
       return std::string();
     }},
    {"--check", nullptr, nullptr, "Check the options, decks and output folders; play nothing",
     kAll, nullptr, nullptr, kFlag, nullptr, no_fill},
};
// clang-format on

// The modes that options select, the strongest first, and how refusals
// name each. The flags of weaker modes that a mode refuses are named
// together by `flags` when it is set.
struct ModeRow {
  Mode mode;
  const char* selector;  // the row that selects it
  const char* name;
  const char* flags;
};
constexpr ModeRow kModes[] = {
    {Mode::games, "--games", "--games", nullptr},
    {Mode::all_deals, "--all-deals", "--all-deals", "--print-deck or --result"},
    {Mode::result, "--result", "--result", nullptr},
    {Mode::print_deck, "--print-deck", "--print-deck", nullptr},
    {Mode::deck_game, "DECK", "deck files", nullptr},
};

bool is_selector(const Row& row) {
  return std::any_of(std::begin(kModes), std::end(kModes),
                     [&row](const ModeRow& m) { return std::string(m.selector) == row.name; });
}

// The merge subcommand's own options, all outputs of the merged result.
struct MergeRow {
  const char* name;
  const char* help;
  decltype(OutputChoice::make) output;
};
constexpr MergeRow kMergeRows[] = {
    {"--json", "Write the merged result as JSON", make_json},
    {"--plot", "Draw the merged distribution as SVG", make_plot},
};

// The compare subcommand's own options, the outputs of the comparison
// (made when the request is performed: they take a comparison, not a run's
// result).
struct CompareRow {
  const char* name;
  const char* help;
};
constexpr CompareRow kCompareRows[] = {
    {"--json", "Write the comparison as JSON"},
    {"--plot", "Draw the two distributions of battles over each other as SVG"},
};

// ---- Reading the command line -------------------------------------------------

Command usage_error(const CommandTexts& texts, const std::string& what) {
  Command command;
  command.status = 2;
  command.err =
      texts.program + ": " + what + "\nRun '" + texts.program + " --help' for the usage.\n";
  return command;
}

// Why text is not a value of the row, or the empty text.
std::string value_problem(const Check& check, const std::string& text) {
  if (check.kind == ValueKind::count) {
    std::uint64_t ignored = 0;
    return parse_count(text, check.min, check.max, ignored);
  }
  if (check.kind != ValueKind::words) return "";
  const std::vector<std::string> words = check.words();
  if (std::find(words.begin(), words.end(), text) != words.end()) return "";
  std::string list;
  for (const std::string& w : words) list += (list.empty() ? "" : ", ") + w;
  return "'" + text + "' is not one of " + list;
}

// A CLI11 check of a row's value.
CLI::Validator validator_of(const Check& check) {
  return CLI::Validator([check](std::string& text) { return value_problem(check, text); }, "");
}

// The problems of the command line that the option library would report in
// its own words: an unknown option, an option without its value, and an
// option given twice. Returns the message, or the empty text.
std::string shape_problem(const CLI::App& app, int argc, const char* const* argv) {
  std::map<std::string, int> seen;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") break;
    if (arg.size() < 2 || arg[0] != '-') continue;  // a deck file, or "-"
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const CLI::Option* option = app.get_option_no_throw(name);
    if (option == nullptr || option->get_positional()) return "unknown option '" + name + "'";
    if (++seen[option->get_name()] > 1) return name + " is given more than once";
    const bool takes_value = option->get_items_expected_max() != 0;
    if (!takes_value && equals != std::string::npos) return name + " takes no value";
    if (takes_value && equals == std::string::npos) {
      if (i + 1 >= argc) return name + " needs a value (" + option->get_type_name() + ")";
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
std::string check_modes(const Request& o, const std::map<std::string, bool>& given) {
  const Mode mode = o.mode;
  const ModeRow* mode_row = nullptr;
  for (const ModeRow& m : kModes) {
    if (m.mode == mode) mode_row = &m;
  }
  const char* mode_name = mode_row != nullptr    ? mode_row->name
                          : mode == Mode::search ? "search"
                                                 : "this mode";
  for (const Row& row : kRows) {
    if (!given.at(row.name) || (row.modes & mode_bit(mode)) != 0) continue;
    const std::string what = row.what != nullptr ? row.what : row.name;
    if (is_selector(row) && mode_row != nullptr) {
      const bool flag = row.value == nullptr;
      return std::string(mode_row->name) + " cannot be used with " +
             (flag && mode_row->flags != nullptr ? mode_row->flags : what);
    }
    if (row.outside != nullptr) return what + " " + row.outside;
    return what + " cannot be used with " + mode_name;
  }
  if (mode == Mode::search && o.resume &&
      std::none_of(o.outputs.begin(), o.outputs.end(),
                   [](const OutputChoice& c) { return std::string(c.option) == "--json"; }))
    return "--resume of a search needs the JSON it goes on from: --json FILE";
  if (o.shaped && o.deck_file) return "--deck cannot be used with --ranks or --suits";
  if (o.log && !(o.rules == Rules{}))
    return "--log plays the engine's own rules only: leave out --war-cards, --return and --short";
  if (mode == Mode::all_deals && !o.shaped && !o.deck_file)
    return "--all-deals needs a small deck: --ranks R --suits S, or --deck FILE";
  if (mode == Mode::games && o.games - 1 > kMax - o.first)
    return "--first and --games go past the last game number";
  // One output named twice is a usage error; two names of one file on
  // disk are found when the request is performed.
  const std::vector<OutputChoice>& outputs = o.outputs;
  for (std::size_t a = 0; a < outputs.size(); ++a) {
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
std::string help_of(const CLI::App& app, const std::string& usage) {
  std::string text = usage + app.help("", CLI::AppFormatMode::Normal);
  const std::size_t own = text.find("Usage: ", usage.size());
  if (own != std::string::npos) text.erase(own, text.find('\n', own) + 1 - own);
  return text;
}

}  // namespace

Command parse_command_line(const std::vector<std::string>& args, unsigned default_jobs,
                           const CommandTexts& texts) {
  // The option library reads a C command line.
  std::vector<const char*> argv_words{texts.program.c_str()};
  for (const std::string& a : args) argv_words.push_back(a.c_str());
  const int argc = static_cast<int>(argv_words.size());
  const char* const* argv = argv_words.data();

  CLI::App app(texts.description, texts.program);
  app.footer(texts.footer);
  app.set_version_flag("--version", texts.version, "Print the version and exit");

  Command command;
  // The table for scripts and completion, which the help leaves out.
  if (args.size() == 1 && args[0] == "--list-options") {
    command.out = options_listing();
    return command;
  }
  Request& o = command.request;
  o.args = args;
  o.jobs = std::clamp(default_jobs, 1u, kMaxJobs);
  std::array<std::string, std::size(kRows)> values;
  std::array<CLI::Option*, std::size(kRows)> options{};
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    const Row& row = kRows[i];
    if (std::string(row.name) == "DECK") {
      options[i] = app.add_option(row.name, o.decks, row.help)->type_name(row.value);
      continue;
    }
    if (row.value == nullptr) {
      options[i] = app.add_flag(row.name, row.help);
      continue;
    }
    if (row.shown_default != nullptr) values[i] = row.shown_default;
    options[i] = app.add_option(row.name, values[i], row.help)->type_name(row.value);
    if (row.check.kind == ValueKind::count || row.check.kind == ValueKind::words)
      options[i]->check(validator_of(row.check));
    if (row.shown_default != nullptr) options[i]->capture_default_str();
  }

  CLI::App* merge = app.add_subcommand("merge", "Merge the JSON results of the shards of one run");
  merge->description(texts.merge_description);
  merge->footer(texts.merge_footer);
  bool partial = false, merge_quiet = false;
  merge->add_flag("--partial", partial, "Merge the parts that are there and say which are missing");
  merge->add_flag("--quiet", merge_quiet, "Leave out the summary");
  merge->add_option("FILE", o.merge_inputs, "JSON results of --json")->type_name("FILE");
  std::array<std::string, std::size(kMergeRows)> merge_values;
  std::array<CLI::Option*, std::size(kMergeRows)> merge_options{};
  for (std::size_t i = 0; i < std::size(kMergeRows); ++i) {
    merge_options[i] = merge->add_option(kMergeRows[i].name, merge_values[i], kMergeRows[i].help)
                           ->type_name("FILE");
  }

  CLI::App* compare =
      app.add_subcommand("compare", "Compare two results, or the records of the same games");
  compare->description(texts.compare_description);
  compare->footer(texts.compare_footer);
  bool compare_quiet = false;
  compare->add_flag("--quiet", compare_quiet, "Leave out the text");
  compare->add_option("FILE", o.compare_inputs, "A and B: two JSON results, or two records files")
      ->type_name("FILE");
  std::array<std::string, std::size(kCompareRows)> compare_values;
  std::array<CLI::Option*, std::size(kCompareRows)> compare_options{};
  for (std::size_t i = 0; i < std::size(kCompareRows); ++i) {
    compare_options[i] =
        compare->add_option(kCompareRows[i].name, compare_values[i], kCompareRows[i].help)
            ->type_name("FILE");
  }

  const bool merging = !args.empty() && args[0] == "merge";
  const bool comparing = !args.empty() && args[0] == "compare";
  // search is a mode of the table's options, named by a first word: the
  // command line is read from the word on, which stands for the program.
  const bool searching = !args.empty() && args[0] == "search";
  CLI::App* const sub = merging ? merge : comparing ? compare : &app;
  const int skipped = sub == &app && !searching ? 0 : 1;
  if (const std::string problem = shape_problem(*sub, argc - skipped, argv + skipped);
      !problem.empty()) {
    return usage_error(texts, problem);
  }
  try {
    if (searching) {
      app.parse(argc - 1, argv + 1);
    } else {
      app.parse(argc, argv);
    }
  } catch (const CLI::CallForHelp&) {
    command.out = merging     ? help_of(*merge, texts.merge_usage)
                  : comparing ? help_of(*compare, texts.compare_usage)
                              : help_of(app, texts.usage);
    return command;
  } catch (const CLI::CallForVersion& e) {
    command.out = std::string(e.what()) + "\n";
    return command;
  } catch (const CLI::ParseError& e) {
    return usage_error(texts, e.what());
  }
  if (merging) {
    if (o.merge_inputs.empty()) return usage_error(texts, "merge needs the JSON files of a run");
    for (std::size_t i = 0; i < std::size(kMergeRows); ++i) {
      if (merge_options[i]->count() > 0)
        o.outputs.push_back(
            OutputChoice{kMergeRows[i].name, merge_values[i], false, kMergeRows[i].output});
    }
    o.mode = Mode::merge;
    o.partial = partial;
    o.quiet = merge_quiet;
    command.run = true;
    return command;
  }
  if (comparing) {
    if (o.compare_inputs.size() != 2)
      return usage_error(texts,
                         "compare needs two files, A and B: two JSON results, or two "
                         "records files of the same games");
    if (o.compare_inputs[0] == "-" && o.compare_inputs[1] == "-")
      return usage_error(texts, "A and B cannot both be standard input");
    for (std::size_t i = 0; i < std::size(kCompareRows); ++i) {
      if (compare_options[i]->count() > 0)
        o.outputs.push_back(OutputChoice{kCompareRows[i].name, compare_values[i], false, nullptr});
    }
    if (o.outputs.size() == 2 && o.outputs[0].file == o.outputs[1].file &&
        o.outputs[0].file != "/dev/null")
      return usage_error(texts, "--json and --plot cannot be the same file");
    o.mode = Mode::compare;
    o.quiet = compare_quiet;
    command.run = true;
    return command;
  }
  std::map<std::string, bool> given;
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    given[kRows[i].name] = options[i]->count() > 0;
    if (options[i]->count() > 0 && kRows[i].value != nullptr) {
      if (const std::string why = kRows[i].fill(o, kRows[i], values[i]); !why.empty())
        return usage_error(texts, why);
    }
  }
  if (o.shaped &&
      static_cast<std::uint64_t>(o.ranks) * static_cast<std::uint64_t>(o.suits) > kMaxCards) {
    return usage_error(
        texts, "--ranks times --suits is more than " + std::to_string(kMaxCards) + " cards");
  }
  o.mode = searching ? Mode::search : mode_of(given);
  o.check = given.at("--check");
  o.quiet = given.at("--quiet");
  o.resume = given.at("--resume");
  if (const std::string conflict = check_modes(o, given); !conflict.empty())
    return usage_error(texts, conflict);
  command.run = true;
  return command;
}

const std::vector<OptionInfo>& option_table() {
  static const std::vector<OptionInfo> table = [] {
    std::vector<OptionInfo> rows;
    for (const Row& row : kRows) {
      OptionInfo info{row.name,      row.value, row.help, row.check.kind,        row.check.min,
                      row.check.max, {},        {},       row.output != nullptr, row.python};
      if (row.check.words != nullptr) info.words = row.check.words();
      for (unsigned m = 0; m <= static_cast<unsigned>(Mode::search); ++m) {
        if ((row.modes & (1u << m)) != 0) info.modes.push_back(static_cast<Mode>(m));
      }
      rows.push_back(std::move(info));
    }
    return rows;
  }();
  return table;
}

const OptionInfo* option_of(const std::string& name) {
  for (const OptionInfo& info : option_table()) {
    if (name == info.name) return &info;
  }
  return nullptr;
}

std::string count_problem(const OptionInfo& option, const std::string& text) {
  std::uint64_t ignored = 0;
  const std::string why = parse_count(text, option.min, option.max, ignored);
  return why.empty() ? why : std::string(option.name) + ": " + why;
}

std::string options_listing() {
  static constexpr const char* kKinds[] = {"flag", "count", "words", "file", "shard"};
  static constexpr const char* kModeWords[] = {"deck-game", "seeded-game", "print-deck",
                                               "result",    "games",       "all-deals",
                                               "merge",     "compare",     "search"};
  const auto joined = [](const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : ",") + w;
    return text.empty() ? std::string("-") : text;
  };
  std::string text;
  for (const OptionInfo& info : option_table()) {
    std::vector<std::string> modes;
    for (const Mode m : info.modes) modes.emplace_back(kModeWords[static_cast<unsigned>(m)]);
    text += std::string(info.name) + '\t' + (info.value != nullptr ? info.value : "-") + '\t' +
            kKinds[static_cast<unsigned>(info.kind)] + '\t' + joined(modes) + '\t' +
            joined(info.words) + '\t' + (info.python != nullptr ? info.python : "-") + '\n';
  }
  return text;
}

}  // namespace warlab
