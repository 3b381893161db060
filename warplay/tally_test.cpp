/*
 * Feeds made-up game results to tallies and checks the figures, the percentiles and the printed
 * summary against values worked out by hand. games_of turns a list of battle counts into numbered
 * results and tally_of adds them to one tally, so a test states little more than lengths. The
 * merge test compares whole summary texts, which covers all the figures they print at once.
 */
#include "tally.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "random.h"
#include "summary.h"

namespace {

using warplay::GameResult;
using warplay::Tally;

// Games numbered from 1 with the given lengths; winners cycle 1, 2, draw.
std::vector<GameResult> games_of(const std::vector<int>& battles) {
  std::vector<GameResult> games;
  for (std::size_t i = 0; i < battles.size(); ++i) {
    // Game numbers are i + 1. Wars run from 0 to 6 and start again, so 7 games hold 21 wars.
    games.push_back(GameResult{i + 1, static_cast<int>(i % 3 == 2 ? 0 : i % 3 + 1), battles[i],
                               static_cast<int>(i % 7)});
  }
  return games;
}

Tally tally_of(const std::vector<GameResult>& games) {
  Tally t;
  for (const GameResult& g : games) t.add(g);
  return t;
}

TEST(Tally, PercentilesAreNearestRank) {
  struct Row {
    std::vector<int> battles;
    int median, p99, p100;
  };
  std::vector<int> hundred, two_hundred;
  for (int b = 1; b <= 100; ++b) hundred.push_back(b);
  for (int b = 200; b >= 1; --b) two_hundred.push_back(b);  // order does not matter
  // With 4 games the median is rank 2 and the 99th percentile is rank 4 (3.96 rounded up), hence
  // 20 and 40, and 0 and 7.
  const Row rows[] = {
      {{5}, 5, 5, 5},
      {{10, 20, 30, 40}, 20, 40, 40},
      {{0, 0, 0, 7}, 0, 7, 7},
      {hundred, 50, 99, 100},
      {two_hundred, 100, 198, 200},
  };
  for (const Row& r : rows) {
    const Tally t = tally_of(games_of(r.battles));
    EXPECT_EQ(t.battles_percentile(50), r.median) << r.battles.size();
    EXPECT_EQ(t.battles_percentile(99), r.p99) << r.battles.size();
    EXPECT_EQ(t.battles_percentile(100), r.p100) << r.battles.size();
  }
}

TEST(Tally, CountsOutcomesAndTotals) {
  const Tally t = tally_of(games_of({3, 9, 4, 9, 1, 2, 8}));
  EXPECT_EQ(t.games(), 7u);
  // Games 1, 4 and 7 go to player 1, games 2 and 5 to player 2, and games 3 and 6 are drawn.
  EXPECT_EQ(t.wins(1), 3u);
  EXPECT_EQ(t.wins(2), 2u);
  EXPECT_EQ(t.draws(), 2u);
  EXPECT_EQ(t.total_battles(), 36u);
  EXPECT_EQ(t.total_wars(), 21u);
  EXPECT_EQ(t.max_wars(), 6);
  EXPECT_EQ(t.max_battles(), 9);
  EXPECT_EQ(t.longest_game(), 2u);  // games 2 and 4 are the longest: the first counts
  EXPECT_EQ(t.length_counts(), (std::vector<std::uint64_t>{0, 1, 1, 1, 1, 0, 0, 0, 1, 2}));
}

// However the games are split into tallies, and in whatever order they are
// added and merged, the summary is the same.
TEST(Tally, MergeDoesNotDependOnTheSplit) {
  const std::vector<GameResult> games = games_of({50, 7, 120, 120, 3, 0, 64, 120, 9, 31});
  const std::string whole = warplay::format_summary(tally_of(games), 5);
  for (std::size_t parts : {2u, 3u, 7u}) {
    std::vector<Tally> split(parts);
    // Takes the games from last to first. 5 shares no factor with 2, 3 or 7, so each part gets at
    // least one of the 10 games.
    for (std::size_t i = 0; i < games.size(); ++i) split[(i * 5 + 3) % parts].add(games[games.size() - 1 - i]);
    Tally forward, backward;
    for (std::size_t k = 0; k < parts; ++k) {
      forward.merge(split[k]);
      backward.merge(split[parts - 1 - k]);
    }
    // Merging an empty tally must change nothing.
    forward.merge(Tally{});
    EXPECT_EQ(warplay::format_summary(forward, 5), whole) << parts;
    EXPECT_EQ(warplay::format_summary(backward, 5), whole) << parts;
    // Games 3, 4 and 8 tie at 120 battles; the lowest number counts.
    EXPECT_EQ(forward.longest_game(), 3u);
  }
}

TEST(Summary, Layout) {
  std::vector<int> battles;
  // 40, 43, ... 334, and one game beyond the 99th percentile: rows of 50
  // (20 would need 15 rows) from 0 to 349, and one row for the rest.
  for (int b = 0; b < 99; ++b) battles.push_back(40 + b * 3);
  battles.push_back(2000);
  const Tally t = tally_of(games_of(battles));
  // Bars are scaled to the 17 games of the fullest row: 4 games give (4 * 2 * 40 + 17) / (2 * 17)
  // = 9 marks.
  const std::string expected =
      "100 games from seed 7\n"
      "  player 1 wins  34  34.0%\n"
      "  player 2 wins  33  33.0%\n"
      "  drawn          33  33.0%\n"
      "battles per game: mean 205.1, median 187, 99th percentile 334, max 2000\n"
      "wars per game: mean 3.0, max 6\n"
      "longest game: warplay --seed " + std::to_string(warplay::game_seed(7, 100)) + "\n"
      "game length in battles:\n"
      "    0-49   4 #########\n"
      "   50-99  16 ######################################\n"
      "  100-149 17 ########################################\n"
      "  150-199 17 ########################################\n"
      "  200-249 16 ######################################\n"
      "  250-299 17 ########################################\n"
      "  300-349 12 ############################\n"
      "  350+     1 ##\n";
  EXPECT_EQ(warplay::format_summary(t, 7), expected);
}

}  // namespace
