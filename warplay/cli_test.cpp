/*
 * Starts the program under test as a child process and reads figures back from the text it wrote.
 * The two launchers put the program path in front of the arguments; output_of adds the check for
 * success to one of them, and run_json builds on output_of. The text helpers work on the captured
 * strings alone, so they serve logs, summaries and files alike.
 */
#include "cli_test.h"

#include <cstdio>
#include <sstream>

#include <gtest/gtest.h>

#include "random.h"

namespace cli_test {

const std::string& worked_example_log() {
  // Read once, at the first call; later calls return the same string.
  static const std::string log = testsupport::read_file(kDecks + "/worked-example.log");
  return log;
}

Outcome warplay(std::vector<std::string> args) {
  args.insert(args.begin(), kWarplay);
  return testsupport::run_program(args);
}

Outcome warplay_to(const std::string& stdout_path, std::vector<std::string> args) {
  testsupport::Run run;
  run.argv = std::move(args);
  run.argv.insert(run.argv.begin(), kWarplay);
  run.stdout_path = stdout_path;
  return testsupport::run_program(run);
}

std::string output_of(const std::vector<std::string>& args) {
  const Outcome o = warplay(args);
  // EXPECT and not ASSERT, which cannot be used in a function that returns a value: after a
  // failure the output is still returned and the test goes on.
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  return o.out;
}

std::string last_line(const std::string& text) {
  // For "a\nb\n" end is 3, the search back from 2 finds the newline at 1, and the result is "b".
  // For empty text end - 1 wraps to npos, nothing is found and the result is empty.
  const std::size_t end = text.size() - (text.ends_with('\n') ? 1 : 0);
  const std::size_t start = text.rfind('\n', end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1));
}

std::string field(const std::string& text, const std::string& prefix) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // With position 0 rfind can match only at the start of the line. An empty prefix matches the
    // first line, which is then returned whole.
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  }
  ADD_FAILURE() << "no line starting with '" << prefix << "' in:\n" << text;
  return "";
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string random_deck(int cards, std::uint64_t seed) {
  std::string deck;
  fastwar::SplitMix64 rng(seed);
  for (int i = 0; i < cards; ++i) deck += std::to_string(2 + rng() % 13) + "CDHS"[rng() % 4] + " ";
  return deck;
}

Played closing_line(const std::string& log) {
  Played p;
  const std::string line = last_line(log);
  // Only a line that fills all three fields is a win; a draw line fails at its first letter and is
  // read below.
  if (std::sscanf(line.c_str(), "P%d wins %d battles %d wars", &p.winner, &p.battles, &p.wars) == 3)
    return p;
  int period = 0;
  p.winner = 0;
  EXPECT_EQ(
      std::sscanf(line.c_str(), "Draw after %d battles %d wars: the game repeats every %d battles",
                  &p.battles, &p.wars, &period),
      3)
      << line;
  return p;
}

std::string winner_word(const Played& p) {
  return p.winner == 0 ? "never_ending" : "player" + std::to_string(p.winner);
}

std::pair<std::string, std::string> run_json(const TempDir& dir, std::vector<std::string> args,
                                             const std::string& name) {
  args.insert(args.end(), {"--json", dir.path(name)});
  const std::string summary = output_of(args);
  return {summary, testsupport::read_file(dir.path(name))};
}

}  // namespace cli_test
