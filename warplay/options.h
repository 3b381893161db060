// The command line of warplay.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace warplay {

struct Options {
  std::vector<std::string> decks;  // deck files, joined in order; empty: a shuffled deck
  std::uint64_t seed = 1;          // the shuffled deck's seed, or the run's
  std::uint64_t games = 0;         // 0: one game; else a run of that many games
  unsigned jobs = 1;               // threads for a run
  std::optional<std::string> log;  // --log FILE
  bool print_deck = false;         // write the shuffled deck instead of playing it
};

// What to do after reading the command line: either run with options, or
// write out and err (to standard output and error) and end with status.
struct Command {
  bool run = false;
  Options options;
  int status = 0;   // 0 after --help or --version, 2 for bad usage
  std::string out;  // the help or version text
  std::string err;  // the usage error, ended by a newline
};

Command parse_command_line(int argc, const char* const* argv);

}  // namespace warplay
