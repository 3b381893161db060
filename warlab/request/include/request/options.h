// A run's request: what a person or a program asks the laboratory to do,
// as one value (Request), and the one table of the options that fill it.
// Each option is one row of that table (options.cpp): its name, the type
// and range of its value, the modes it may be used in, its help text, the
// words of its refusals and the field it fills. The command line of a
// client (parse_command_line), its --help, the listing that scripts and
// completion read (options_listing) and the checks of the Python module's
// arguments (option_of, count_problem) all come from it, so that they
// cannot drift.
//
// Reading a command line touches no file: every usage error is found
// before anything is read or written (perform.h does the rest).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "outputs/outputs.h"
#include "rules/decimal.h"
#include "rules/rules.h"
#include "runs/run.h"
#include "search/search.h"

namespace warlab {

enum class Mode {
  deck_game,    // one logged game of the deck files
  seeded_game,  // one logged game of the deck shuffled from --seed
  print_deck,   // write the shuffled deck as a deck file
  result,       // one game without a log: only its closing line
  games,        // many shuffled games and their summary
  all_deals,    // every distinct deal of a small deck, and their summary
  merge,        // the results of the shards of a run, merged
  compare,      // two results, or the records of the same games, compared
  search,       // a search of the deals of a deck for the most extreme games
};

// An output that a request asks for.
struct OutputChoice {
  const char* option;  // "--records"
  std::string file;    // its file, "-" for standard output
  // Whether it takes the games while the run plays (records, log): its
  // file is then a prefix of the run's whenever the run stops.
  bool streams = false;
  // Makes the output, writing to file ("-": standard); run is the run it
  // takes the games of, or null for a merged result; program is what the
  // output names as having written it (the JSON's "program").
  std::unique_ptr<RunOutput> (*make)(const std::string& file, OutputFile& standard, const Run* run,
                                     const std::string& program) = nullptr;
};

// What to do, as a value: the mode and everything it plays and writes.
struct Request {
  Mode mode = Mode::seeded_game;
  unsigned jobs = 1;                  // threads for a run
  std::vector<std::string> decks;     // deck files, joined in order ("-": standard input)
  std::uint64_t seed = 1;             // the shuffled deck's seed, or the run's
  std::uint64_t games = 0;            // --games N
  std::uint64_t deals = 0;            // --deals N of --all-deals (0: every deal from --first)
  std::uint64_t first = 1;            // number of a run's first game or deal
  std::optional<std::string> log;     // --log FILE ("-": standard output)
  std::vector<OutputChoice> outputs;  // of a run or a merge, in the order of the options table
  Rules rules;                        // --war-cards, --return, --short
  // The deck of a run or of a seeded game: the standard deck, or ranks
  // faces in suits suits, or the cards of deck_file.
  int ranks = 13;
  int suits = 4;
  bool shaped = false;                   // --ranks or --suits was given
  bool check = false;                    // --check: check everything, play nothing
  bool quiet = false;                    // --quiet: no summary
  bool resume = false;                   // --resume: finish an interrupted run
  bool partial = false;                  // merge --partial: the shards that are there
  std::optional<std::string> deck_file;  // --deck FILE
  std::uint64_t shard = 1;               // --shard I/N: play part I of N
  std::uint64_t shards = 1;
  Layout layout = Layout::ranges;         // --layout: how the shards split every deal
  std::vector<std::string> merge_inputs;  // merge FILE...
  std::vector<std::string> args;          // the command line as given, program name left out
  // compare A B: two JSON results, or two records files. Its outputs
  // (--json, --plot) are in outputs, without a maker: they take the
  // comparison, not a run's result.
  std::vector<std::string> compare_inputs;
  // search: what it maximises, its budgets (seconds 0: none), and the file
  // that takes the best deal as a deck file. Its --json is in outputs,
  // without a maker, as the best deal's file is: they take the search's
  // result, not a run's.
  std::uint64_t evaluations = 1'000'000;
  std::uint64_t seconds = 0;
  std::optional<std::string> best_deck;
  Objective objective = Objective::battles;
  unsigned walk_width = kDefaultWalkWidth;
};

// How a client introduces itself on its command line: its name (in usage
// errors and the listing), its version line, and the texts around the
// table's own in --help.
struct CommandTexts {
  std::string program;      // "warplay"
  std::string version;      // "warplay 0.1.0"
  std::string usage;        // "Usage: warplay [OPTIONS] [DECK...]\n\n"
  std::string description;  // above the options
  std::string footer;       // below them
  std::string merge_usage;  // the same three for the merge subcommand
  std::string merge_description;
  std::string merge_footer;
  std::string compare_usage;  // the same three for the compare subcommand
  std::string compare_description;
  std::string compare_footer;
};

// What to do after reading a command line: either perform request, or
// write out and err (to standard output and error) and end with status.
struct Command {
  bool run = false;
  Request request;
  int status = 0;   // 0 after --help, --version or the listing, 2 for bad usage
  std::string out;  // the help, version or listing text
  std::string err;  // the usage error, ended by a newline
};

// Reads args (the program name left out); default_jobs is what --jobs is
// when not given.
Command parse_command_line(const std::vector<std::string>& args, unsigned default_jobs,
                           const CommandTexts& texts);

// ---- The table, for other clients -------------------------------------------

// How an option's value is read.
enum class ValueKind {
  flag,   // no value
  count,  // a whole number in [min, max]
  words,  // one of words
  file,   // a file name ("-": standard input or output)
  shard,  // I/N with 1 <= I <= N
};

// One option as other clients see it.
struct OptionInfo {
  const char* name;   // "--war-cards"; "DECK" for the deck files
  const char* value;  // its value's name in the help ("W"), or null for a flag
  const char* help;
  ValueKind kind;
  std::uint64_t min, max;          // count: the range
  std::vector<std::string> words;  // words: the values allowed
  std::vector<Mode> modes;         // the modes it may be used in
  bool output;                     // it names an output file
  // The keyword argument of the Python module's calls that stands for it
  // ("war_cards"), or null when none does.
  const char* python;
};

// Every option of a run or a game, in the order of the help.
const std::vector<OptionInfo>& option_table();

// The row of an option by its name; null when there is none.
const OptionInfo* option_of(const std::string& name);

// Why a whole number is not a value of the count option named (in the
// words of the command line: "--war-cards: '0' is too small (at least
// 1)"), or the empty text when it is one. text is how the number reads.
std::string count_problem(const OptionInfo& option, const std::string& text);

// The listing of the table that scripts and shell completion read: one
// line an option, its fields separated by tabs:
//   NAME  VALUE  KIND  MODES  WORDS  PYTHON
// VALUE is "-" for a flag; KIND is flag, count, words, file or shard;
// MODES and WORDS are comma-separated ("-" when there are none); PYTHON is
// the keyword argument that stands for it in the Python module ("-": none).
std::string options_listing();

}  // namespace warlab
