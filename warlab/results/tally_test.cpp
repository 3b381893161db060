/*
 * Checks the tally and its distributions against hand-worked numbers, and the text that
 * format_summary makes of them. games_of invents results from a list of lengths, tally_of adds
 * them up, and run_of wraps the tally as a run, the form the summary takes. The merge test
 * compares tallies built from scattered parts with one built in a single pass. The summary tests
 * pin the exact layout, the wording for single and interrupted runs, and the Wilson intervals.
 */
#include "results/tally.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "outputs/summary.h"

namespace {

using warlab::Distribution;
using warlab::GameResult;
using warlab::Outcome;
using warlab::Tally;

// Games numbered from 1 with the given lengths; outcomes cycle player 1,
// player 2, drawn (or never ending); each game's seed is 1000 + its number.
std::vector<GameResult> games_of(const std::vector<std::uint64_t>& battles,
                                 bool never_ending = false) {
  // The outcome depends on the index modulo 3: games 1, 4 and 7 go to player 1, games 2 and 5 to
  // player 2, games 3 and 6 to the third outcome.
  const Outcome cycle[] = {Outcome::player1, Outcome::player2,
                           never_ending ? Outcome::never_ending : Outcome::drawn};
  std::vector<GameResult> games;
  for (std::size_t i = 0; i < battles.size(); ++i) {
    GameResult g;
    g.number = i + 1;
    g.seed = 1000 + i + 1;
    g.outcome = cycle[i % 3];
    g.battles = battles[i];
    // Wars run 0 to 6 and start again, so any seven games from the first on have 21 wars in all.
    g.wars = i % 7;
    g.period = g.outcome == Outcome::never_ending ? 2 : 0;
    games.push_back(g);
  }
  return games;
}

Tally tally_of(const std::vector<GameResult>& games) {
  Tally t;
  for (const GameResult& g : games) t.add(g);
  return t;
}

// A complete run of games 1 to planned from seed, whose tally is t.
warlab::RunResult run_of(const Tally& t, std::uint64_t seed, std::uint64_t planned,
                         std::uint64_t first = 1) {
  warlab::RunResult run;
  run.setup.seed = seed;
  run.setup.first = first;
  run.setup.last = first + planned - 1;
  // Takes the tally's games to be consecutive from first. A tally with fewer games than planned
  // thus makes a run that stopped early, and an empty one leaves covered empty, since its range
  // would end before it starts.
  if (t.games() > 0) run.covered.push_back({first, first + t.games() - 1});
  run.tally = t;
  return run;
}

TEST(Distribution, PercentilesAreNearestRankOnDenseAndSparseValues) {
  struct Row {
    const char* what;
    std::vector<std::uint64_t> values;
    std::uint64_t median, p99, p100, min;
  };
  std::vector<std::uint64_t> hundred, two_hundred, far;
  for (std::uint64_t b = 1; b <= 100; ++b) hundred.push_back(b);
  for (std::uint64_t b = 200; b >= 1; --b) two_hundred.push_back(b);  // order does not matter
  // Values on both sides of the dense range, which ends at 65536.
  for (std::uint64_t b = 1; b <= 100; ++b) far.push_back(b <= 50 ? 65500 + b : 1'000'000'000 + b);
  // A percentile is the value at rank ceil(count * percent / 100). Of four values, the median is
  // the 2nd (20) and the 99th percentile the 4th (40). The far row holds 65501 to 65550 and then
  // 1000000051 to 1000000100, so rank 50 is 65550 and rank 99 is 1000000099.
  const Row rows[] = {
      {"one value", {5}, 5, 5, 5, 5},
      {"four", {10, 20, 30, 40}, 20, 40, 40, 10},
      {"zeros", {0, 0, 0, 7}, 0, 7, 7, 0},
      {"1 to 100", hundred, 50, 99, 100, 1},
      {"200 to 1", two_hundred, 100, 198, 200, 1},
      {"dense and sparse", far, 65550, 1'000'000'099, 1'000'000'100, 65501},
  };
  for (const Row& r : rows) {
    Distribution d;
    for (std::uint64_t v : r.values) d.add(v);
    EXPECT_EQ(d.count(), r.values.size()) << r.what;
    EXPECT_EQ(d.percentile(50), r.median) << r.what;
    EXPECT_EQ(d.percentile(99), r.p99) << r.what;
    EXPECT_EQ(d.percentile(100), r.p100) << r.what;
    EXPECT_EQ(d.min(), r.min) << r.what;
    // The 100th percentile is the greatest value, so p100 serves for max() too.
    EXPECT_EQ(d.max(), r.p100) << r.what;
  }
  // With no values there is no rank to look up, and the answer is 0.
  EXPECT_EQ(Distribution().percentile(50), 0u);
}

TEST(Tally, CountsOutcomesAndTotals) {
  const Tally t = tally_of(games_of({3, 9, 4, 9, 1, 2, 8}));
  EXPECT_EQ(t.games(), 7u);
  EXPECT_EQ(t.ended(), 7u);
  EXPECT_EQ(t.wins(1), 3u);
  EXPECT_EQ(t.wins(2), 2u);
  EXPECT_EQ(t.count(Outcome::drawn), 2u);
  EXPECT_EQ(t.total_battles(), 36u);
  EXPECT_EQ(t.total_wars(), 21u);
  EXPECT_EQ(t.max_wars(), 6u);
  EXPECT_EQ(t.max_battles(), 9u);
  EXPECT_EQ(t.longest_game().number, 2u);  // games 2 and 4 are the longest: the first counts
  EXPECT_EQ(t.longest_game().seed, 1002u);
  std::vector<std::uint64_t> seen;
  // Writing each value out as often as it was counted shows both the ascending order and the
  // counts: 9 comes twice.
  t.battles().for_each([&](std::uint64_t v, std::uint64_t n) { seen.insert(seen.end(), n, v); });
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{1, 2, 3, 4, 8, 9, 9}));

  // Games that never end count as games, but have no length.
  const Tally e = tally_of(games_of({3, 9, 40, 9, 1, 20, 8}, true));
  EXPECT_EQ(e.games(), 7u);
  EXPECT_EQ(e.ended(), 5u);
  EXPECT_EQ(e.count(Outcome::never_ending), 2u);
  // Games 3 and 6 never end, so their 40 and 20 battles are left out of the 90 listed. The longest
  // game is therefore one of 9 battles, not the one of 40.
  EXPECT_EQ(e.total_battles(), 30u);
  EXPECT_EQ(e.max_battles(), 9u);
  EXPECT_EQ(e.longest_game().number, 2u);
}

// However the games are split into tallies, and in whatever order they are
// added and merged, the tally and its summary are the same.
TEST(Tally, MergeDoesNotDependOnTheSplit) {
  // The lengths include a 0, ties at 120 and at 70000, and with 70000 a value beyond the dense
  // range, so merging has to handle both stores and the order of ties.
  const std::vector<GameResult> games =
      games_of({50, 7, 120, 120, 3, 0, 64, 120, 9, 31, 70000, 70000});
  const Tally whole = tally_of(games);
  const std::string summary = warlab::format_summary(run_of(whole, 5, games.size()));
  for (std::size_t parts : {2u, 3u, 7u}) {
    std::vector<Tally> split(parts);
    // Games are dealt out from the last to the first. With two parts, game 12 goes to part 1 and
    // game 11 to part 0, so the backward merge meets 12 first and must still put 11, equally long,
    // ahead of it.
    for (std::size_t i = 0; i < games.size(); ++i)
      split[(i * 5 + 3) % parts].add(games[games.size() - 1 - i]);
    Tally forward, backward;
    for (std::size_t k = 0; k < parts; ++k) {
      forward.merge(split[k]);
      backward.merge(split[parts - 1 - k]);
    }
    // Merging an empty tally must change nothing.
    forward.merge(Tally{});
    EXPECT_EQ(forward.battles(), whole.battles()) << parts;
    EXPECT_EQ(backward.wars(), whole.wars()) << parts;
    EXPECT_EQ(warlab::format_summary(run_of(forward, 5, games.size())), summary) << parts;
    EXPECT_EQ(warlab::format_summary(run_of(backward, 5, games.size())), summary) << parts;
    EXPECT_EQ(forward.longest_game().number, 11u);
    // The ten longest, the longest first and ties by number, whatever the
    // split: the two shortest games are left out.
    for (const Tally* t : std::initializer_list<const Tally*>{&whole, &forward, &backward}) {
      std::vector<std::uint64_t> indices;
      for (const GameResult& g : t->longest_games()) indices.push_back(g.number);
      EXPECT_EQ(indices, (std::vector<std::uint64_t>{11, 12, 3, 4, 8, 7, 1, 10, 9, 2})) << parts;
    }
  }
}

TEST(Summary, Layout) {
  std::vector<std::uint64_t> battles;
  // 40, 43, ... 334, and one game beyond the 99th percentile: rows of 50
  // (20 would need 15 rows) from 0 to 349, and one row for the rest.
  for (std::uint64_t b = 0; b < 99; ++b) battles.push_back(40 + b * 3);
  // This is game 100, at index 99, which gives player 1 the 34th win and makes seed 1100 the
  // longest game's.
  battles.push_back(2000);
  const Tally t = tally_of(games_of(battles));
  // The lengths sum to 18513 + 2000 = 20513, hence the mean of 205.1; the median is the 50th
  // value, 40 + 49 * 3 = 187. The fullest rows, with 17 games, get bars of 40 marks and the others
  // are scaled to them: 4 * 40 / 17 is 9.4, drawn as 9.
  const std::string expected =
      "100 games from seed 7\n"
      "  player 1 wins  34  34.0%  (95%: 25.5-43.7%)\n"
      "  player 2 wins  33  33.0%  (95%: 24.6-42.7%)\n"
      "  drawn          33  33.0%  (95%: 24.6-42.7%)\n"
      "  never ending    0   0.0%  (95%: 0.0-3.7%)\n"
      "battles per game: mean 205.1 (standard error 20.05), median 187, 99th percentile 334, max "
      "2000\n"
      "wars per game: mean 3.0, max 6\n"
      "longest game: warplay --seed 1100\n"
      "game length in battles:\n"
      "    0-49   4 #########\n"
      "   50-99  16 ######################################\n"
      "  100-149 17 ########################################\n"
      "  150-199 17 ########################################\n"
      "  200-249 16 ######################################\n"
      "  250-299 17 ########################################\n"
      "  300-349 12 ############################\n"
      "  350+     1 ##\n";
  EXPECT_EQ(warlab::format_summary(run_of(t, 7, 100)), expected);
}

TEST(Summary, OneGameAndARunThatStartsLaterOrWasInterrupted) {
  std::vector<GameResult> one = games_of({162});
  // games_of numbers from 1, so the game is renumbered to fit a run that starts at 41.
  one[0].number = 41;
  const std::string single = warlab::format_summary(run_of(tally_of(one), 3, 1, 41));
  // The heading says "game" for a single one, and names the range because the run does not start
  // at 1.
  EXPECT_TRUE(single.starts_with("1 game from seed 3, games 41 to 41\n  player 1 wins 1 100.0%"))
      << single;
  EXPECT_TRUE(single.ends_with(
      "game length in battles:\n  162  1 ########################################\n"))
      << single;

  warlab::Stop stop;
  stop.interrupted = true;
  stop.planned_last = 10;
  // Three of ten planned games were played, so the rest starts at 4 and has 10 - 3 = 7 games.
  const std::string cut =
      warlab::format_summary(run_of(tally_of(games_of({5, 6, 7})), 3, 10), stop);
  EXPECT_TRUE(cut.starts_with(
      "3 games from seed 3\n"
      "interrupted after game 3: 7 games not played; resume with --first 4 --games 7\n"))
      << cut;
  // With nothing covered there is no last game to name, and the advice is to play the whole range
  // again from its first number.
  EXPECT_EQ(warlab::format_summary(run_of(Tally{}, 3, 10), stop),
            "0 games from seed 3\n"
            "interrupted before game 1 finished: 10 games not played; resume with --first 1 "
            "--games 10\n");
}

TEST(Summary, WilsonIntervals) {
  struct Row {
    std::uint64_t k, n;
    double low, high;  // from the closed form, to 4 places
  };
  // The intervals for 0 of 10 and 10 of 10 mirror each other: 1 - 0.2775 = 0.7225. For no hits the
  // upper end is z * z / (n + z * z), with z = 1.96 about 3.84 / 13.84 = 0.2775.
  const Row rows[] = {{50, 100, 0.4038, 0.5962}, {0, 10, 0.0, 0.2775}, {10, 10, 0.7225, 1.0}};
  for (const Row& r : rows) {
    const warlab::Interval i = warlab::wilson_interval(r.k, r.n);
    // The tolerance is half a unit of the fourth decimal place, as fine as the expected values are
    // given.
    EXPECT_NEAR(i.low, r.low, 5e-5) << r.k << "/" << r.n;
    EXPECT_NEAR(i.high, r.high, 5e-5) << r.k << "/" << r.n;
  }
}

}  // namespace
