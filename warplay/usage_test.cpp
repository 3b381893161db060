// warplay's command line refused, its help and version, and its outputs
// that cannot be written.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_test.h"

namespace cli_test {
namespace {

// ---- Usage ------------------------------------------------------------------

TEST(Usage, BadCommandLinesExitTwoWithAMessage) {
  // The same deck path serves every row that mixes a deck operand with options, so those rows turn
  // on the combination of arguments.
  const std::string deck = kDecks + "/worked-example.deck";
  struct Row {
    std::vector<std::string> args;
    // Only that first line is held here, since the closing hint is the same for all rows and is
    // checked once in the loop.
    std::string message;  // the first line of standard error
  };
  // Several rows sit one step past a limit: 1025 jobs against 1024, 27 suits against 26, and
  // 18446744073709551616, which is 2^64 and so one more than an unsigned 64-bit number can hold.
  // Others break a rule only in combination. 1000000 ranks times 26 suits makes 26000000 cards,
  // over the 10000000 allowed, and two games starting at number 18446744073709551615 would need a
  // second number that does not exist. A new refusal needs its exact wording here, because the
  // loop compares whole lines.
  const Row rows[] = {
      {{"--games", "0"}, "warplay: --games: '0' is too small (at least 1)"},
      {{"--games", "abc"}, "warplay: --games: 'abc' is not a whole number (digits 0-9 only)"},
      {{"--games", "-3"}, "warplay: --games: '-3' is not a whole number (digits 0-9 only)"},
      {{"--games", "1e3"}, "warplay: --games: '1e3' is not a whole number (digits 0-9 only)"},
      {{"--games", "18446744073709551616"},
       "warplay: --games: '18446744073709551616' is too large (at most 18446744073709551615)"},
      {{"--games", "5", "--jobs", "0"}, "warplay: --jobs: '0' is too small (at least 1)"},
      {{"--games", "5", "--jobs", "1025"}, "warplay: --jobs: '1025' is too large (at most 1024)"},
      {{"--seed", "0x10"}, "warplay: --seed: '0x10' is not a whole number (digits 0-9 only)"},
      {{"--seed", " 5"}, "warplay: --seed: ' 5' is not a whole number (digits 0-9 only)"},
      {{"--jobs", "2"}, "warplay: --jobs requires --games, --all-deals or search"},
      {{deck, "--games", "5"}, "warplay: --games cannot be used with deck files"},
      {{"--games", "5", "--print-deck"}, "warplay: --games cannot be used with --print-deck"},
      {{"--print-deck", deck}, "warplay: --print-deck cannot be used with deck files"},
      {{"--seed", "4", deck}, "warplay: --seed cannot be used with deck files"},
      {{"--print-deck", "--log", "x"}, "warplay: --log cannot be used with --print-deck"},
      {{"--bogus"}, "warplay: unknown option '--bogus'"},
      {{"-x", "3"}, "warplay: unknown option '-x'"},
      {{"--games"}, "warplay: --games needs a value (N)"},
      {{"--games", "5", "--games", "6"}, "warplay: --games is given more than once"},
      {{"--seed=1", "--seed", "2"}, "warplay: --seed is given more than once"},
      {{"--print-deck=yes"}, "warplay: --print-deck takes no value"},
      {{"--first", "3"}, "warplay: --first requires --games or --all-deals"},
      {{"--records", "r.csv"}, "warplay: --records requires --games or --all-deals"},
      {{"--json", "r.json", deck}, "warplay: --json requires --games, --all-deals or search"},
      {{"--games", "3", "--shard", "3/2"},
       "warplay: --shard: '3/2' is not a shard I/N with 1 <= I <= N"},
      {{"--games", "3", "--shard", "0/2"},
       "warplay: --shard: '0/2' is not a shard I/N with 1 <= I <= N"},
      {{"--games", "3", "--return", "sideways"},
       "warplay: --return: 'sideways' is not one of loser-first, winner-first, pairs, shuffled"},
      {{"--games", "3", "--short", "x"},
       "warplay: --short: 'x' is not one of play-all, discard, loses"},
      {{"--games", "3", "--war-cards", "0"}, "warplay: --war-cards: '0' is too small (at least 1)"},
      {{"--games", "3", "--suits", "27"}, "warplay: --suits: '27' is too large (at most 26)"},
      {{"--games", "3", "--ranks", "1000000", "--suits", "26"},
       "warplay: --ranks times --suits is more than 10000000 cards"},
      {{"--all-deals"},
       "warplay: --all-deals needs a small deck: --ranks R --suits S, or --deck FILE"},
      {{"--all-deals", "--ranks", "2", "--deck", deck},
       "warplay: --deck cannot be used with --ranks or --suits"},
      {{"--deals", "4"}, "warplay: --deals requires --all-deals"},
      {{"--war-cards", "2", deck},
       "warplay: --war-cards, --return and --short need --result, --games or --all-deals"},
      {{"merge"}, "warplay: merge needs the JSON files of a run"},
      {{"merge", "a.json", "--bogus"}, "warplay: unknown option '--bogus'"},
      {{"--result", "--games", "3"}, "warplay: --games cannot be used with --result"},
      {{"--result", "--log", "x", deck}, "warplay: --log cannot be used with --result"},
      {{"--games", "2", "--first", "18446744073709551615"},
       "warplay: --first and --games go past the last game number"},
      {{"--games", "2", "--log", "-", "--records", "-"},
       "warplay: --log and --records cannot be the same file"},
  };
  for (const Row& r : rows) {
    const Outcome o = warplay(r.args);
    std::string what;
    // The arguments are joined into a label for the checks below, which would otherwise not say
    // which row failed.
    for (const std::string& a : r.args) what += a + " ";
    EXPECT_EQ(o.status, 2) << what;
    // Standard output must stay empty, so that a script reading results never takes an error text
    // for one.
    EXPECT_EQ(o.out, "") << what;
    // If the message has no newline, find gives npos and substr takes the whole text, so the
    // comparison still works. Lines between the first and the last are not compared.
    EXPECT_EQ(o.err.substr(0, o.err.find('\n')), r.message) << what;
    EXPECT_EQ(last_line(o.err), "Run 'warplay --help' for the usage.") << what;
  }
}

TEST(Usage, HelpAndVersion) {
  // Adjacent string literals are joined at compile time, so WARPLAY_VERSION has to be a macro that
  // expands to a quoted string.
  EXPECT_EQ(output_of({"--version"}), "warplay " WARPLAY_VERSION "\n");
  const std::string help = output_of({"--help"});
  EXPECT_TRUE(help.starts_with("Usage: warplay [OPTIONS] [DECK...]\n\n")) << help;
  // The search starts at index 1 to step over the heading at index 0, so a hit means that the
  // usage heading was printed a second time.
  EXPECT_EQ(help.find("Usage:", 1), std::string::npos) << help;
  // These are plain substring checks: the help may be reworded or reordered freely as long as each
  // of these pieces still occurs somewhere in it.
  for (const char* part : {"--games N", "--jobs J", "--log FILE", "--print-deck", "--seed S",
                           "--first K", "--records FILE", "--result", "130", "SplitMix64",
                           "0x9E3779B97F4A7C15", "Lemire", "Fisher-Yates"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  // The short option must give the same text as the long one, byte for byte.
  EXPECT_EQ(output_of({"-h"}), help);
}

// ---- OutputFile that cannot be written -----------------------------------------

// A logged game stops at the first failed write: a game of a deck this
// large would otherwise write gigabytes of log first.
TEST(WriteErrors, ALoggedGameStopsAtTheFirstFailedWrite) {
  TempDir dir;
  const std::string deck = dir.write("big.deck", random_deck(40000, 7));
  // The same deck fails by two routes: first the log file is the full device, then standard output
  // is.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{deck, "--log", "/dev/full"}, {deck}}) {
    // The number of arguments picks the route. The lone deck has size 1 and gets /dev/full as its
    // standard output, while the three arguments with --log run normally and fail on the log.
    const Outcome o = args.size() == 1 ? warplay_to("/dev/full", args) : warplay(args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    // Comparing the whole of standard error also proves that the failure is reported once, however
    // many writes were still to come.
    EXPECT_EQ(o.err, "warplay: write error: No space left on device\n");
  }
}

TEST(WriteErrors, ExitOneWithOneLine) {
  // Each run here has standard output as its failing destination, from a plain game to the help
  // text. Status 1 keeps a failed write apart from the status 2 of a refused command line.
  const std::vector<std::vector<std::string>> runs = {
      {},
      {kDecks + "/worked-example.deck"},
      {"--print-deck"},
      {"--games", "50"},
      {"--games", "50", "--jobs", "1"},
      {"--help"},
      {"--version"},
  };
  // Linux's /dev/full opens normally but fails writes with "no space left", which gives a full
  // disk without filling one.
  for (const auto& args : runs) {
    const Outcome o = warplay_to("/dev/full", args);
    EXPECT_EQ(o.status, 1) << args.size();
    EXPECT_EQ(o.err, "warplay: write error: No space left on device\n") << args.size();
  }
  // Now standard output works and a file named by an option fails, both with a single game and
  // with a run of 300 games on 4 jobs.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--log", "/dev/full"},
           {"--games", "300", "--jobs", "4", "--log", "/dev/full"},
           {"--games", "300", "--records", "/dev/full"}}) {
    const Outcome o = warplay(args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");  // no summary for a run whose log was lost
    EXPECT_EQ(o.err, "warplay: write error: No space left on device\n");
  }
}

// A run or a merge one of whose outputs cannot be written (a plot or
// standard output on a full disk) fails, and leaves every file at its name
// as it was: the JSON and the records that were whole are not put in place
// either.
TEST(WriteErrors, AFailedOutputLeavesEveryFileAsItWas) {
  TempDir dir;
  const std::string part = dir.path("part.json");
  // The merge rows read this file, so a failure here ends the test at once instead of making those
  // rows fail for another reason.
  ASSERT_EQ(warplay({"--games", "50", "--json", part}).status, 0);
  const std::string json = dir.path("j.json");
  const std::string records = dir.path("r.csv");
  struct Row {
    const char* what;
    std::vector<std::string> args;
    const char* stdout_path;
  };
  // Two commands, a run and a merge, are each tried with two failing outputs, the plot and
  // standard output. The JSON path can be written in all four rows, so only the other output's
  // failure can keep it from being replaced.
  const Row rows[] = {
      {"a plot",
       {"--games", "300", "--records", records, "--json", json, "--plot", "/dev/full"},
       ""},
      {"standard output", {"--games", "300", "--records", records, "--json", json}, "/dev/full"},
      {"a merge's plot", {"merge", part, "--json", json, "--plot", "/dev/full"}, ""},
      {"a merge's standard output", {"merge", part, "--json", json}, "/dev/full"},
  };
  for (const Row& r : rows) {
    // The trace adds the row's name to any failure until the end of this pass of the loop.
    SCOPED_TRACE(r.what);
    // Both files are reset for each row, so a row that wrongly replaced one cannot affect the
    // next. Known old contents also show up a file that was emptied or removed, not just one that
    // was rewritten.
    dir.write("j.json", "before\n");
    dir.write("r.csv", "before\n");
    const Outcome o = warplay_to(r.stdout_path, r.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "warplay: write error: No space left on device\n");
    EXPECT_EQ(testsupport::read_file(json), "before\n");
    // The merge rows name no records file, so for them this shows only that the merge left an
    // unrelated file alone.
    EXPECT_EQ(testsupport::read_file(records), "before\n");
  }
}

}  // namespace
}  // namespace cli_test
