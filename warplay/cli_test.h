// Helpers of the tests that run the warplay program as a user runs it: the
// program started with arguments, its output, and the lines and figures read
// back from what it wrote.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "files.h"
#include "process.h"

namespace cli_test {

using testsupport::Outcome;
using testsupport::TempDir;

// The program under test, and the folder of the suite's deck files.
inline const std::string kWarplay = WARPLAY_PATH;
inline const std::string kDecks = DECK_DIR;

// The engine's whole log of the worked-example deck, kept beside it.
const std::string& worked_example_log();

// Runs warplay with args and captures everything it writes.
Outcome warplay(std::vector<std::string> args);
// The same, with standard output into the file stdout_path.
Outcome warplay_to(const std::string& stdout_path, std::vector<std::string> args);

// Expects a clean success and returns standard output.
std::string output_of(const std::vector<std::string>& args);

// The last line of text, without its newline.
std::string last_line(const std::string& text);

// The first line of text that starts with prefix, without the prefix; fails
// the test when there is none.
std::string field(const std::string& text, const std::string& prefix);

// The lines of text, without their newlines.
std::vector<std::string> lines_of(const std::string& text);

// A deck file of cards of random faces 2 to 14 and suits, from seed.
std::string random_deck(int cards, std::uint64_t seed);

// How a game went, read from its closing line.
struct Played {
  int winner = 0;  // 0 for a draw
  int battles = 0;
  int wars = 0;
};
// Reads the closing line of a game's log (its last line).
Played closing_line(const std::string& log);
// The records' word for the winner of a game that closing_line read.
std::string winner_word(const Played& p);

// Runs warplay with args plus --json, and returns the summary and the JSON.
std::pair<std::string, std::string> run_json(const TempDir& dir, std::vector<std::string> args,
                                             const std::string& name);

}  // namespace cli_test
