#include "options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <limits>
#include <string>
#include <thread>

namespace warplay {

namespace {

constexpr unsigned kMaxJobs = 1024;

const char* const kDescription =
    "Plays the card game War and shows every battle.\n\n"
    "  warplay DECK...          one game of the deck files, joined in order\n"
    "  warplay [--seed S]       one game of a standard 52-card deck shuffled from S\n"
    "  warplay --print-deck     write that shuffled deck as a deck file instead\n"
    "  warplay --games N        N shuffled games, and a summary of their results\n";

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
    "Exit status: 0 on success, 1 when output could not be written, 2 for bad\n"
    "usage, a deck file that cannot be read or a log file that cannot be made.";

// Reads a decimal count in [min, max]: digits only, no sign, no base
// prefix. Returns the empty text, or why the text was refused.
std::string parse_number(const std::string& text, std::uint64_t min, std::uint64_t max,
                         std::uint64_t& value) {
  if (text.empty()) return "a number is needed";
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return "'" + text + "' is not a whole number (digits 0-9 only)";
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (n > (max - digit) / 10) return "'" + text + "' is too large (at most " + std::to_string(max) + ")";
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

// The first pair of options given together that do not go together, or null.
const char* conflict_of(bool seed, bool games, bool print_deck, bool log, bool decks) {
  if (decks && seed) return "--seed cannot be used with deck files";
  if (decks && games) return "--games cannot be used with deck files";
  if (decks && print_deck) return "--print-deck cannot be used with deck files";
  if (games && print_deck) return "--games cannot be used with --print-deck";
  if (log && print_deck) return "--log cannot be used with --print-deck";
  return nullptr;
}

Command usage_error(const std::string& what) {
  Command command;
  command.status = 2;
  command.err = "warplay: " + what + "\nRun 'warplay --help' for the usage.\n";
  return command;
}

std::uint64_t number_of(const std::string& text) {
  std::uint64_t value = 0;
  parse_number(text, 0, std::numeric_limits<std::uint64_t>::max(), value);
  return value;
}

}  // namespace

Command parse_command_line(int argc, const char* const* argv) {
  CLI::App app(kDescription, "warplay");
  app.footer(kFooter);
  app.set_version_flag("--version", "warplay " WARPLAY_VERSION, "Print the version and exit");

  Command command;
  Options& o = command.options;
  const unsigned cores = std::thread::hardware_concurrency();
  std::string seed_text = "1";
  std::string games_text;
  std::string jobs_text = std::to_string(std::clamp(cores, 1u, kMaxJobs));
  std::string log;

  app.add_option("DECK", o.decks, "Deck files: card texts such as 10H, blank-separated")->type_name("FILE");
  auto* seed = app.add_option("--seed", seed_text, "Seed of the shuffled deck, or of a --games run")
                   ->check(count_in(0, std::numeric_limits<std::uint64_t>::max()))
                   ->type_name("S")
                   ->capture_default_str();
  auto* games = app.add_option("--games", games_text, "Play N shuffled games and print a summary")
                    ->check(count_in(1, std::numeric_limits<std::uint64_t>::max()))
                    ->type_name("N");
  auto* jobs = app.add_option("--jobs", jobs_text, "Threads for --games (default: the cores)")
                   ->check(count_in(1, kMaxJobs))
                   ->type_name("J");
  auto* log_option = app.add_option("--log", log, "Write the game logs to FILE, not standard output")
                         ->type_name("FILE");
  app.add_flag("--print-deck", o.print_deck, "Write the shuffled deck as a deck file");

  jobs->needs(games);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    command.out = app.help();
    return command;
  } catch (const CLI::CallForVersion& e) {
    command.out = std::string(e.what()) + "\n";
    return command;
  } catch (const CLI::ParseError& e) {
    return usage_error(e.what());
  }
  if (const char* conflict = conflict_of(seed->count() > 0, games->count() > 0, o.print_deck,
                                          log_option->count() > 0, !o.decks.empty())) {
    return usage_error(conflict);
  }

  o.seed = number_of(seed_text);
  o.games = games_text.empty() ? 0 : number_of(games_text);
  o.jobs = static_cast<unsigned>(number_of(jobs_text));
  if (log_option->count() > 0) o.log = log;
  command.run = true;
  return command;
}

}  // namespace warplay
