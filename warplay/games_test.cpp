// warplay playing many seeded games, as a user runs it: the summary, the
// log of every game, the records, --first, and the rule options.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_test.h"
#include "random.h"

namespace cli_test {
namespace {

// ---- Many games -------------------------------------------------------------

TEST(Games, SummaryDoesNotDependOnJobs) {
  // The one-thread run is the reference. The whole text is compared, so any figure that depended
  // on the order in which threads finish their games would show.
  const std::string one = output_of({"--games", "200", "--seed", "77", "--jobs", "1"});
  EXPECT_EQ(field(one, ""), "200 games from seed 77");
  for (const char* jobs : {"2", "3", "8"}) {
    EXPECT_EQ(output_of({"--games", "200", "--seed", "77", "--jobs", jobs}), one) << jobs;
  }
  EXPECT_EQ(output_of({"--games", "200", "--seed", "77"}), one);  // the default jobs
  // Another seed must change the summary. Without this, a summary that ignored its games would
  // pass the comparisons above.
  EXPECT_NE(output_of({"--games", "200", "--seed", "78"}), one);
}

// The summary of a run, figure by figure, from the games played one by one
// with their derived seeds.
TEST(Games, SummaryAddsUpTheGamesPlayedAlone) {
  // Small enough to play each game in a process of its own, and even, which matters for the median
  // below.
  constexpr int kGames = 30;
  const std::string summary =
      output_of({"--games", std::to_string(kGames), "--seed", "9", "--jobs", "4"});
  std::vector<Played> games;
  int wins[3] = {0, 0, 0};
  long battles = 0, wars = 0;
  int max_wars = 0;
  // Games are numbered from 1, so i goes straight into game_seed, while games[i - 1] holds the
  // result.
  for (int i = 1; i <= kGames; ++i) {
    games.push_back(closing_line(output_of({"--seed", std::to_string(fastwar::game_seed(9, i))})));
    // winner doubles as the index: 1 and 2 for the players, 0 for a game that nobody won.
    ++wins[games.back().winner];
    battles += games.back().battles;
    wars += games.back().wars;
    max_wars = std::max(max_wars, games.back().wars);
  }
  // max_element returns the first of equal maxima, so when two games tie for the longest, the
  // summary is expected to name the earlier one.
  auto longest = std::max_element(games.begin(), games.end(), [](const Played& a, const Played& b) {
    return a.battles < b.battles;
  });
  std::vector<int> lengths;
  for (const Played& g : games) lengths.push_back(g.battles);
  std::sort(lengths.begin(), lengths.end());

  // The sums stay integers until this one division, so the mean does not depend on the order in
  // which the games were added.
  const double mean = static_cast<double>(battles) / kGames;
  double squares = 0;
  for (int b : lengths) squares += (b - mean) * (b - mean);
  char line[200];
  // The standard error is the sample variance (divisor n - 1) over n, under the root. With 30
  // sorted lengths the median is lengths[14], the lower of the two middle values. The 99th
  // percentile is the 30th value, since 0.99 * 30 = 29.7 rounds up to 30, and so equals the
  // maximum.
  std::snprintf(
      line, sizeof line,
      "battles per game: mean %.1f (standard error %.2f), median %d, 99th percentile %d, max %d",
      mean, std::sqrt(squares / (kGames - 1) / kGames), lengths[kGames / 2 - 1], lengths.back(),
      lengths.back());
  // The 18 characters cut off are the label "battles per game: ", which field leaves out of what
  // it returns.
  EXPECT_EQ(field(summary, "battles per game: "), std::string(line).substr(18));
  std::snprintf(line, sizeof line, "mean %.1f, max %d", static_cast<double>(wars) / kGames,
                max_wars);
  EXPECT_EQ(field(summary, "wars per game: "), line);
  // The iterator difference counts from 0 and game numbers from 1: if the first game is the
  // longest, the seed is game_seed(9, 1).
  EXPECT_EQ(field(summary, "longest game: warplay --seed "),
            std::to_string(fastwar::game_seed(9, longest - games.begin() + 1)));

  // sscanf reads the leading number and ignores the rest of the line. Each read is asserted
  // because the variables start at 0: a missing "drawn" line would otherwise pass for a true count
  // of zero.
  unsigned long long w1 = 0, w2 = 0, drawn = 0, never_ending = 0;
  ASSERT_EQ(std::sscanf(field(summary, "  player 1 wins").c_str(), "%llu", &w1), 1);
  ASSERT_EQ(std::sscanf(field(summary, "  player 2 wins").c_str(), "%llu", &w2), 1);
  ASSERT_EQ(std::sscanf(field(summary, "  drawn").c_str(), "%llu", &drawn), 1);
  ASSERT_EQ(std::sscanf(field(summary, "  never ending").c_str(), "%llu", &never_ending), 1);
  EXPECT_EQ(w1, static_cast<unsigned>(wins[1]));
  EXPECT_EQ(w2, static_cast<unsigned>(wins[2]));
  EXPECT_EQ(drawn, 0u);  // the standard rules never empty both hands
  // wins[0] counts every game without a winner. It can stand for the never-ending games alone only
  // because drawn has just been checked to be 0.
  EXPECT_EQ(never_ending, static_cast<unsigned>(wins[0]));
  EXPECT_EQ(w1 + w2 + never_ending, static_cast<unsigned>(kGames));
}

TEST(Games, CountsAddUpAndTheLongestGameReplays) {
  const std::string summary = output_of({"--games", "500"});
  unsigned long long w1 = 0, w2 = 0, drawn = 0, never_ending = 0;
  ASSERT_EQ(std::sscanf(field(summary, "  player 1 wins").c_str(), "%llu", &w1), 1);
  ASSERT_EQ(std::sscanf(field(summary, "  player 2 wins").c_str(), "%llu", &w2), 1);
  ASSERT_EQ(std::sscanf(field(summary, "  drawn").c_str(), "%llu", &drawn), 1);
  ASSERT_EQ(std::sscanf(field(summary, "  never ending").c_str(), "%llu", &never_ending), 1);
  EXPECT_EQ(w1 + w2 + drawn + never_ending, 500u);

  // The line ends in "max N", so the text after its last blank is the longest game's number of
  // battles.
  const std::string stats = field(summary, "battles per game: ");
  const int max = std::stoi(stats.substr(stats.rfind(' ') + 1));
  // Under the standard rules nothing follows the seed on this line, so the rest of it can be
  // passed to --seed unchanged.
  const std::string seed = field(summary, "longest game: warplay --seed ");
  EXPECT_EQ(closing_line(output_of({"--seed", seed})).battles, max);
}

TEST(Games, LogHoldsEveryGameInOrder) {
  TempDir dir;
  std::string expected;
  // The run's log should be the single games' logs joined with nothing between them, so plain
  // concatenation gives the expected bytes.
  for (int i = 1; i <= 7; ++i)
    expected += output_of({"--seed", std::to_string(fastwar::game_seed(3, i))});
  const std::string summary = output_of({"--games", "7", "--seed", "3"});
  // 16 jobs for 7 games also covers having more threads than games.
  for (const char* jobs : {"1", "3", "16"}) {
    // Each run gets a log file of its own, so a log left by an earlier pass cannot satisfy the
    // comparison.
    const std::string log = dir.path(std::string("run") + jobs + ".log");
    EXPECT_EQ(output_of({"--games", "7", "--seed", "3", "--jobs", jobs, "--log", log}), summary)
        << jobs;
    EXPECT_EQ(testsupport::read_file(log), expected) << jobs;
  }
}

// More games than the log's reorder window, on several threads.
TEST(Games, LongLogStaysInOrder) {
  TempDir dir;
  const std::string log = dir.path("run.log");
  output_of({"--games", "120", "--jobs", "6", "--log", log});
  const std::string text = testsupport::read_file(log);
  std::vector<std::string> closings;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Each game's log has one closing line in one of these three forms, so collecting them gives
    // one entry per game in the order written.
    if (line.starts_with("P1 wins ") || line.starts_with("P2 wins ") ||
        line.starts_with("Draw after ")) {
      closings.push_back(line);
    }
  }
  // Fatal, because the loop below indexes up to closings[119].
  ASSERT_EQ(closings.size(), 120u);
  // Both ends and the middle are replayed rather than all 120. The run gave no --seed, so its
  // games derive from the default seed, 1.
  for (int i : {1, 2, 60, 119, 120}) {
    EXPECT_EQ(closings[static_cast<std::size_t>(i - 1)],
              last_line(output_of({"--seed", std::to_string(fastwar::game_seed(1, i))})))
        << i;
  }
}

// ---- Records, ranges and results -------------------------------------------

// One CSV line per game, in order, each replayed by the seed it names; the
// same for every --jobs, with or without a log.
TEST(Records, OneLinePerGameInOrderThatReplays) {
  TempDir dir;
  const std::string csv = dir.path("r.csv");
  const std::string summary =
      output_of({"--games", "40", "--seed", "6", "--jobs", "1", "--records", csv});
  const std::string records = testsupport::read_file(csv);
  const std::vector<std::string> lines = lines_of(records);
  // One header and 40 games, which makes lines[i] the record of game i with no offset.
  ASSERT_EQ(lines.size(), 41u);
  EXPECT_EQ(lines[0], "game,seed,winner,battles,wars,period");
  for (int i : {1, 2, 17, 40}) {
    const std::string seed = std::to_string(fastwar::game_seed(6, static_cast<std::uint64_t>(i)));
    const Played p = closing_line(output_of({"--seed", seed}));
    // The trailing comma is followed by an empty period, so the sampled games must be ones that
    // end; a never-ending game would have a number there.
    const std::string expected = std::to_string(i) + "," + seed + "," + winner_word(p) + "," +
                                 std::to_string(p.battles) + "," + std::to_string(p.wars) + ",";
    EXPECT_EQ(lines[static_cast<std::size_t>(i)], expected);
  }
  // Both rows write again.csv, so the second also requires the records file to be replaced and not
  // appended to. more[1], the job count, labels a failure.
  for (const std::vector<std::string>& more : std::vector<std::vector<std::string>>{
           {"--jobs", "5"}, {"--jobs", "3", "--log", dir.path("l")}}) {
    std::vector<std::string> args = {"--games", "40",        "--seed",
                                     "6",       "--records", dir.path("again.csv")};
    args.insert(args.end(), more.begin(), more.end());
    EXPECT_EQ(output_of(args), summary) << more[1];
    EXPECT_EQ(testsupport::read_file(dir.path("again.csv")), records) << more[1];
  }
  // "-" is standard output, which then holds the records alone: the
  // summary goes to standard error, and --quiet leaves it out.
  const Outcome dashed = warplay({"--games", "40", "--seed", "6", "--records", "-"});
  EXPECT_EQ(dashed.status, 0);
  EXPECT_EQ(dashed.out, records);
  EXPECT_EQ(dashed.err, summary);
  EXPECT_EQ(output_of({"--games", "40", "--seed", "6", "--records", "-", "--quiet"}), records);
}

// The logged path (playwar) and the compact engine give the same summary.
TEST(Games, LoggedAndCompactPathsAgree) {
  TempDir dir;
  for (const char* seed : {"1", "31337"}) {
    // Asking for a log is what selects the logged path; the second run has no log. 1500 games give
    // the two paths many chances to differ.
    EXPECT_EQ(
        output_of({"--games", "1500", "--seed", seed, "--jobs", "3", "--log", dir.path("log")}),
        output_of({"--games", "1500", "--seed", seed, "--jobs", "2"}))
        << seed;
  }
}

// A run split by --first into parts gives, part by part, the records of
// the whole run; the summary names the range.
TEST(Games, FirstSplitsARun) {
  TempDir dir;
  output_of({"--games", "90", "--seed", "4", "--records", dir.path("all.csv")});
  const std::string head =
      output_of({"--games", "50", "--seed", "4", "--records", dir.path("a.csv")});
  // Games 51 to 90 are 40 games, since 51 + 40 - 1 = 90. Their records must carry the whole run's
  // numbers and seeds, not start again from 1.
  const std::string tail =
      output_of({"--games", "40", "--first", "51", "--seed", "4", "--records", dir.path("b.csv")});
  EXPECT_EQ(field(tail, ""), "40 games from seed 4, games 51 to 90");
  std::string joined = testsupport::read_file(dir.path("a.csv"));
  const std::string second = testsupport::read_file(dir.path("b.csv"));
  // The second file's header line is dropped, so that the joined text has one header, as the whole
  // run's file does.
  joined += second.substr(second.find('\n') + 1);
  EXPECT_EQ(joined, testsupport::read_file(dir.path("all.csv")));
}

TEST(Log, DashIsStandardOutput) {
  EXPECT_EQ(output_of({"--log", "-", kDecks + "/worked-example.deck"}), worked_example_log());
  const std::string summary = output_of({"--games", "3", "--seed", "3"});
  std::string logs;
  for (int i = 1; i <= 3; ++i)
    logs += output_of({"--seed", std::to_string(fastwar::game_seed(3, i))});
  // With the log on standard output the summary moves to standard error, which keeps the log byte
  // for byte the joined games.
  const Outcome dashed = warplay({"--games", "3", "--seed", "3", "--log", "-"});
  EXPECT_EQ(dashed.status, 0);
  EXPECT_EQ(dashed.out, logs);
  EXPECT_EQ(dashed.err, summary);
}

TEST(Rules, ReachTheEngineAndTheReplayLine) {
  TempDir dir;
  // 5 5 2 3 9 8 dealt: war on the fives; with one war card the nines
  // against... each rule gives its own course, checked in the engine's own
  // tests; here the options must change the outcome.
  const std::string deck = dir.write("d", "5H 5S 2H 3S 9H 8S 4H 7S");
  const std::string standard = output_of({"--result", deck});
  // last_line returns the line without its newline, which --result does print.
  EXPECT_EQ(standard, last_line(output_of({deck})) + "\n");
  EXPECT_NE(output_of({"--result", "--war-cards", "1", deck}), standard);
  const std::string summary =
      output_of({"--games", "50", "--war-cards", "2", "--return", "winner-first"});
  // The prefix has no blank after the colon, so the expected text starts with one.
  EXPECT_EQ(field(summary, "rules:"), " --war-cards 2 --return winner-first");
  // The replay command has to repeat the rule options, because the same seed under other rules is
  // a different game.
  const std::string replay = field(summary, "longest game: ");
  EXPECT_TRUE(replay.starts_with("warplay --result --seed ")) << replay;
  EXPECT_TRUE(replay.ends_with(" --war-cards 2 --return winner-first")) << replay;
  // Only the first 30 characters are compared, enough to identify the refusal without pinning its
  // full wording.
  EXPECT_EQ(warplay({"--log", "x", "--games", "5", "--short", "loses"}).err.substr(0, 30),
            "warplay: --log plays the engin");
  // 52 cards with 13 faces of 4 each have 52! / (4!)^13 deals, about 9.2 * 10^49, while 64 bits
  // hold about 1.8 * 10^19.
  EXPECT_EQ(warplay({"--all-deals", "--ranks", "13", "--suits", "4"}).err,
            "warplay: --all-deals: the deck has more than 2^64 - 1 distinct deals\n");
}

}  // namespace
}  // namespace cli_test
