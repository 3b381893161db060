#include "options.h"

#include "run_setup.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace warplay {

namespace {

constexpr unsigned kMaxJobs = 1024;
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

const char* const kUsage = "Usage: warplay [OPTIONS] [DECK...]\n\n";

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
    "game,seed,winner,battles,wars,period; winner is 1, 2 or draw, and period is\n"
    "set only for a game that never ends.\n\n"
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
    "finished: the summary, records and log cover games --first to K, the summary\n"
    "says how to resume, and the exit status is 130 (143 for SIGTERM).\n\n"
    "Exit status: 0 on success, 1 when output could not be written, 2 for bad\n"
    "usage, a deck file that cannot be read or an output file that cannot be made.";

// Reads a decimal count in [min, max]: digits only, no sign, no base
// prefix. Returns the empty text, or why the text was refused.
std::string parse_number(const std::string& text, std::uint64_t min, std::uint64_t max,
                         std::uint64_t& value) {
  if (text.empty()) return "a number is needed";
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return "'" + text + "' is not a whole number (digits 0-9 only)";
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (n > (max - digit) / 10)
      return "'" + text + "' is too large (at most " + std::to_string(max) + ")";
    n = n * 10 + digit;
  }
  if (n < min) return "'" + text + "' is too small (at least " + std::to_string(min) + ")";
  value = n;
  return "";
}

// A CLI11 check that the text is a count in [min, max].
CLI::Validator count_in(std::uint64_t min, std::uint64_t max) {
  return CLI::Validator(
      [min, max](std::string& text) {
        std::uint64_t ignored = 0;
        return parse_number(text, min, max, ignored);
      },
      "");
}

std::uint64_t number_of(const std::string& text) {
  std::uint64_t value = 0;
  parse_number(text, 0, kMax, value);
  return value;
}

Command usage_error(const std::string& what) {
  Command command;
  command.status = 2;
  command.err = "warplay: " + what + "\nRun 'warplay --help' for the usage.\n";
  return command;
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

// A CLI11 check that the text is one of the words.
CLI::Validator one_of(std::vector<std::string> words) {
  return CLI::Validator(
      [words](std::string& text) {
        if (std::find(words.begin(), words.end(), text) != words.end()) return std::string();
        std::string list;
        for (const std::string& w : words) list += (list.empty() ? "" : ", ") + w;
        return "'" + text + "' is not one of " + list;
      },
      "");
}

// Reads "I/N" with 1 <= I <= N.
std::string parse_shard(const std::string& text, std::uint64_t& i, std::uint64_t& n) {
  const std::size_t slash = text.find('/');
  const std::string bad = "'" + text + "' is not a shard I/N with 1 <= I <= N";
  if (slash == std::string::npos) return bad;
  if (!parse_number(text.substr(0, slash), 1, kMax, i).empty()) return bad;
  if (!parse_number(text.substr(slash + 1), 1, kMax, n).empty()) return bad;
  return i <= n ? "" : bad;
}

// Which options were given, for deciding the mode.
struct Given {
  bool seed, games, deals, first, jobs, print_deck, result, all_deals, log, records, json, plot,
      shard, rules, shape, deck_file, merge;
};

// Decides the mode, or says which options do not go together.
std::string decide_mode(Options& o, const Given& g) {
  const bool decks = !o.decks.empty();
  if (g.merge) {
    if (o.merge_inputs.empty()) return "merge needs the JSON files of a run";
    o.mode = Mode::merge;
    return "";
  }
  if (decks && g.seed && !g.result) return "--seed cannot be used with deck files";
  if (decks && (g.games || g.all_deals))
    return std::string(g.games ? "--games" : "--all-deals") + " cannot be used with deck files";
  if (decks && g.print_deck) return "--print-deck cannot be used with deck files";
  if (decks && (g.shape || g.deck_file))
    return "--ranks, --suits and --deck cannot be used with deck files";
  if (g.games && g.all_deals) return "--games cannot be used with --all-deals";
  if (g.games && g.print_deck) return "--games cannot be used with --print-deck";
  if (g.games && g.result) return "--games cannot be used with --result";
  if (g.all_deals && (g.print_deck || g.result))
    return "--all-deals cannot be used with --print-deck or --result";
  if (g.result && g.print_deck) return "--result cannot be used with --print-deck";
  if (g.log && g.print_deck) return "--log cannot be used with --print-deck";
  if (g.log && g.result) return "--log cannot be used with --result";
  if (g.log && g.all_deals) return "--log cannot be used with --all-deals";
  if (g.shape && g.deck_file) return "--deck cannot be used with --ranks or --suits";
  const bool run = g.games || g.all_deals;
  if (g.jobs && !run) return "--jobs requires --games or --all-deals";
  if (g.first && !run) return "--first requires --games or --all-deals";
  for (const auto& [given, name] : {std::pair{g.records, "--records"}, std::pair{g.json, "--json"},
                                    std::pair{g.plot, "--plot"}, std::pair{g.shard, "--shard"}}) {
    if (given && !run) return std::string(name) + " requires --games or --all-deals";
  }
  if (g.deals && !g.all_deals) return "--deals requires --all-deals";
  if (g.seed && g.all_deals) return "--seed cannot be used with --all-deals";
  if (g.rules && !(g.result || run))
    return "--war-cards, --return and --short need --result, --games or --all-deals";
  if (g.rules && g.log)
    return "--log plays the engine's own rules only: leave out --war-cards, --return and --short";
  if (g.all_deals && !g.shape && !g.deck_file)
    return "--all-deals needs a small deck: --ranks R --suits S, or --deck FILE";
  if (g.games && o.games - 1 > kMax - o.first)
    return "--first and --games go past the last game number";
  std::vector<std::pair<std::string, const char*>> outputs;
  if (o.log) outputs.emplace_back(*o.log, "--log");
  if (o.records) outputs.emplace_back(*o.records, "--records");
  if (o.json) outputs.emplace_back(*o.json, "--json");
  if (o.plot) outputs.emplace_back(*o.plot, "--plot");
  for (std::size_t a = 0; a < outputs.size(); ++a) {
    for (std::size_t b = a + 1; b < outputs.size(); ++b) {
      if (outputs[a].first == outputs[b].first && outputs[a].first != "/dev/null") {
        return std::string(outputs[a].second) + " and " + outputs[b].second +
               " cannot be the same file";
      }
    }
  }
  o.mode = g.games        ? Mode::games
           : g.all_deals  ? Mode::all_deals
           : g.result     ? Mode::result
           : g.print_deck ? Mode::print_deck
           : decks        ? Mode::deck_game
                          : Mode::seeded_game;
  return "";
}

}  // namespace

Command parse_command_line(int argc, const char* const* argv, unsigned default_jobs) {
  CLI::App app(kDescription, "warplay");
  app.footer(kFooter);
  app.set_version_flag("--version", "warplay " WARPLAY_VERSION, "Print the version and exit");

  Command command;
  Options& o = command.options;
  std::string seed_text = "1", games_text, deals_text, first_text = "1", war_cards_text = "3";
  std::string jobs_text = std::to_string(std::clamp(default_jobs, 1u, kMaxJobs));
  std::string ranks_text = "13", suits_text = "4", order_text = "loser-first",
              short_text = "play-all";
  std::string log, records, json, plot, deck_file, shard_text;
  bool print_deck = false, result = false, all_deals = false;

  app.add_option("DECK", o.decks, "Deck files: card texts such as 10H, blank-separated")
      ->type_name("FILE");
  auto* seed = app.add_option("--seed", seed_text, "Seed of the shuffled deck, or of a --games run")
                   ->check(count_in(0, kMax))
                   ->type_name("S")
                   ->capture_default_str();
  auto* games = app.add_option("--games", games_text, "Play N shuffled games and print a summary")
                    ->check(count_in(1, kMax))
                    ->type_name("N");
  auto* all = app.add_flag("--all-deals", all_deals, "Play every distinct deal of the deck once");
  auto* deals =
      app.add_option("--deals", deals_text, "Play only N deals of --all-deals, from --first on")
          ->check(count_in(1, kMax))
          ->type_name("N");
  auto* first = app.add_option("--first", first_text,
                               "Number of the run's first game or deal, to resume or split")
                    ->check(count_in(1, kMax))
                    ->type_name("K")
                    ->capture_default_str();
  auto* shard =
      app.add_option("--shard", shard_text, "Play the I-th of N nearly equal parts of the run")
          ->type_name("I/N");
  auto* jobs = app.add_option("--jobs", jobs_text,
                              "Threads for a run (default: the CPUs this process may use)")
                   ->check(count_in(1, kMaxJobs))
                   ->type_name("J");
  auto* log_option =
      app.add_option("--log", log, "Write the game logs to FILE (- for standard output)")
          ->type_name("FILE");
  auto* records_option =
      app.add_option("--records", records,
                     "Write one CSV line per game or deal to FILE (- for standard output)")
          ->type_name("FILE");
  auto* json_option =
      app.add_option("--json", json, "Write the whole result of the run as JSON to FILE")
          ->type_name("FILE");
  auto* plot_option =
      app.add_option("--plot", plot, "Draw the distribution of battles per game as SVG to FILE")
          ->type_name("FILE");
  app.add_flag("--print-deck", print_deck, "Write the shuffled deck as a deck file");
  app.add_flag("--result", result, "Play without a log and print only the game's closing line");
  auto* war_cards =
      app.add_option("--war-cards", war_cards_text, "Cards each player adds in a war (default 3)")
          ->check(count_in(1, 1000000))
          ->type_name("W");
  auto* order = app.add_option("--return", order_text,
                               "Order of the cards the winner takes (default loser-first)")
                    ->check(one_of({"loser-first", "winner-first", "pairs", "shuffled"}))
                    ->type_name("ORDER");
  auto* when_short =
      app.add_option("--short", short_text, "A hand short of cards for a war (default play-all)")
          ->check(one_of({"play-all", "discard", "loses"}))
          ->type_name("RULE");
  auto* ranks = app.add_option("--ranks", ranks_text, "Faces 2 upwards of the deck (default 13)")
                    ->check(count_in(1, 1000000))
                    ->type_name("R");
  auto* suits = app.add_option("--suits", suits_text, "Suits of the deck (default 4)")
                    ->check(count_in(1, 26))
                    ->type_name("S");
  auto* deck_option = app.add_option("--deck", deck_file,
                                     "The deck to shuffle, or whose deals to play: a deck file")
                          ->type_name("FILE");

  CLI::App* merge = app.add_subcommand("merge", "Merge the JSON results of the shards of one run");
  std::string merge_json, merge_plot;
  merge->add_option("FILE", o.merge_inputs, "JSON results of --json")->type_name("FILE");
  auto* merge_json_option =
      merge->add_option("--json", merge_json, "Write the merged result as JSON")->type_name("FILE");
  auto* merge_plot_option =
      merge->add_option("--plot", merge_plot, "Draw the merged distribution as SVG")
          ->type_name("FILE");

  const bool merging = argc > 1 && std::string(argv[1]) == "merge";
  if (const std::string problem =
          shape_problem(merging ? *merge : app, argc - (merging ? 1 : 0), argv + (merging ? 1 : 0));
      !problem.empty()) {
    return usage_error(problem);
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    command.out = kUsage + (merging ? merge->help("", CLI::AppFormatMode::Normal)
                                    : app.help("", CLI::AppFormatMode::Normal));
    // The option library opens its help with a usage line of its own; ours
    // comes first, so that one goes.
    const std::size_t own = command.out.find("Usage: ", std::char_traits<char>::length(kUsage));
    if (own != std::string::npos) command.out.erase(own, command.out.find('\n', own) + 1 - own);
    return command;
  } catch (const CLI::CallForVersion& e) {
    command.out = std::string(e.what()) + "\n";
    return command;
  } catch (const CLI::ParseError& e) {
    return usage_error(e.what());
  }

  o.seed = number_of(seed_text);
  o.games =
      games_text.empty() ? (deals_text.empty() ? 0 : number_of(deals_text)) : number_of(games_text);
  o.first = number_of(first_text);
  o.jobs = static_cast<unsigned>(number_of(jobs_text));
  o.rules.war_cards = static_cast<int>(number_of(war_cards_text));
  o.rules.order = *order_of(order_text);
  o.rules.when_short = *short_rule_of(short_text);
  o.ranks = static_cast<int>(number_of(ranks_text));
  o.suits = static_cast<int>(number_of(suits_text));
  o.shaped = ranks->count() > 0 || suits->count() > 0;
  if (o.shaped &&
      static_cast<std::uint64_t>(o.ranks) * static_cast<std::uint64_t>(o.suits) > 10'000'000) {
    return usage_error("--ranks times --suits is more than 10000000 cards");
  }
  if (deck_option->count() > 0) o.deck_file = deck_file;
  if (shard->count() > 0) {
    if (const std::string why = parse_shard(shard_text, o.shard, o.shards); !why.empty()) {
      return usage_error("--shard: " + why);
    }
  }
  if (log_option->count() > 0) o.log = log;
  if (records_option->count() > 0) o.records = records;
  if (json_option->count() > 0) o.json = json;
  if (plot_option->count() > 0) o.plot = plot;
  if (merging) {
    if (merge_json_option->count() > 0) o.json = merge_json;
    if (merge_plot_option->count() > 0) o.plot = merge_plot;
  }
  const Given given{seed->count() > 0,
                    games->count() > 0,
                    deals->count() > 0,
                    first->count() > 0,
                    jobs->count() > 0,
                    print_deck,
                    result,
                    all->count() > 0,
                    log_option->count() > 0,
                    records_option->count() > 0,
                    json_option->count() > 0,
                    plot_option->count() > 0,
                    shard->count() > 0,
                    war_cards->count() + order->count() + when_short->count() > 0,
                    o.shaped,
                    deck_option->count() > 0,
                    merging};
  if (const std::string conflict = decide_mode(o, given); !conflict.empty())
    return usage_error(conflict);
  command.run = true;
  return command;
}

}  // namespace warplay
