// The command line of warplay: one table of its options (options.cpp), each
// with its value, the modes it may be used in, its help text and the field
// it fills, read once into typed fields, with the mode decided while
// reading. Every usage error is found here, before any file is touched.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "outputs/outputs.h"
#include "rules/rules.h"
#include "runs/run.h"

namespace warplay {

enum class Mode {
  deck_game,    // one logged game of the deck files
  seeded_game,  // one logged game of the deck shuffled from --seed
  print_deck,   // write the shuffled deck as a deck file
  result,       // one game without a log: only its closing line
  games,        // many shuffled games and their summary
  all_deals,    // every distinct deal of a small deck, and their summary
  merge,        // the results of the shards of a run, merged
};

// An output that the options ask for.
struct OutputChoice {
  const char* option;  // "--records"
  std::string file;    // its file, "-" for standard output
  // Makes the output, writing to file ("-": standard); run is the run it
  // takes the games of, or null for a merged result.
  std::unique_ptr<warlab::RunOutput> (*make)(const std::string& file, warlab::OutputFile& standard,
                                             const warlab::Run* run);
};

struct Options {
  Mode mode = Mode::seeded_game;
  std::vector<std::string> decks;     // deck files, joined in order ("-": standard input)
  std::uint64_t seed = 1;             // the shuffled deck's seed, or the run's
  std::uint64_t games = 0;            // --games N
  std::uint64_t deals = 0;            // --deals N of --all-deals (0: every deal from --first)
  std::uint64_t first = 1;            // number of a run's first game or deal
  unsigned jobs = 1;                  // threads for a run
  std::optional<std::string> log;     // --log FILE ("-": standard output)
  std::vector<OutputChoice> outputs;  // of a run or a merge, in the order of the options table
  warlab::Rules rules;                // --war-cards, --return, --short
  // The deck of a run or of a seeded game: the standard deck, or ranks
  // faces in suits suits, or the cards of deck_file.
  int ranks = 13;
  int suits = 4;
  bool shaped = false;                   // --ranks or --suits was given
  std::optional<std::string> deck_file;  // --deck FILE
  std::uint64_t shard = 1;               // --shard I/N: play part I of N
  std::uint64_t shards = 1;
  std::vector<std::string> merge_inputs;  // warplay merge FILE...
  bool check = false;                     // --check: check everything, play nothing
  bool quiet = false;                     // --quiet: no summary
  bool resume = false;                    // --resume: finish an interrupted run
  std::vector<std::string> args;          // the command line as given, program name left out
  bool partial = false;                   // merge --partial: the shards that are there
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

// default_jobs is what --jobs is when not given.
Command parse_command_line(int argc, const char* const* argv, unsigned default_jobs);

}  // namespace warplay
