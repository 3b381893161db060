// The comparison of two runs: the distributions it tests with against
// reference values (SciPy's, or closed forms where SciPy's own last digits
// are off), and the statistics at their edges: the switch from McNemar's
// exact test to its chi-square form, figures that cannot be had, and pairs
// that are not the same game. The Python tests hold every figure of whole
// comparisons against SciPy.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "results/compare.h"
#include "results/probability.h"

namespace warlab {
namespace {

void expect_relative(double got, double want, double tolerance, const std::string& what) {
  EXPECT_LE(std::fabs(got - want), tolerance * std::fabs(want))
      << what << ": " << got << " against " << want;
}

TEST(Probability, StudentTTailsAtAnyDegreesOfFreedom) {
  struct Case {
    double df, t, tail;
  };
  // SciPy's stats.t.sf.
  const Case cases[] = {
      {1, 0.5, 0.3524163823495668},
      {2.5, 3.0, 0.036288047774515914},
      {4.7, 0.001, 0.49962157912182203},
      {10, 2.2281388519649385, 0.02500000000090431},
      {30, 5.0, 1.1648342733503893e-05},
      {1000.0, 50.0, 1.3793362061624403e-274},
      {19999, 11.44, 1.6382482501220405e-30},
      {1000000.0, 1.96, 0.02499803379263489},
      {200000000.0, 37.0, 5.739019822551164e-300},
      {10000000000.0, 10.0, 7.619854967046916e-24},
      {3.5, -2.0, 0.9369307387120432},
  };
  for (const Case& c : cases) {
    expect_relative(student_t_tail(c.t, c.df), c.tail, 1e-12,
                    "df " + std::to_string(c.df) + ", t " + std::to_string(c.t));
  }
  EXPECT_TRUE(std::isnan(student_t_tail(1, 0)));
  EXPECT_TRUE(std::isnan(student_t_tail(std::nan(""), 3)));
  EXPECT_EQ(student_t_tail(0, 7), 0.5);
}

TEST(Probability, StudentTQuantiles) {
  struct Case {
    double df, t;
  };
  // The 97.5% quantile: closed forms for 1 and 2 degrees of freedom
  // (tan(0.475 pi), 0.95 / sqrt(2 * 0.975 * 0.025)), and for the others the
  // root of SciPy's stats.t.sf(t, df) = 0.025 (brentq; SciPy's own isf is
  // off by up to 1e-10 here).
  const Case cases[] = {
      {1, 12.706204736174705},   {2, 4.3026527297494637},  {3, 3.182446305283709},
      {7.5, 2.3330396268649736}, {30, 2.0422724563012378}, {1e3, 1.9623390808264085},
      {1e6, 1.9599663568141066}, {1e9, 1.959963986912326},
  };
  for (const Case& c : cases) {
    expect_relative(student_t_upper(0.025, c.df), c.t, 1e-13, "df " + std::to_string(c.df));
    expect_relative(student_t_tail(student_t_upper(0.025, c.df), c.df), 0.025, 1e-12,
                    "round trip, df " + std::to_string(c.df));
  }
  expect_relative(student_t_upper(0.975, 10), -student_t_upper(0.025, 10), 1e-15, "symmetry");
  EXPECT_TRUE(std::isnan(student_t_upper(0, 5)));
  EXPECT_TRUE(std::isnan(student_t_upper(1, 5)));
}

TEST(Probability, NormalTailAndExactBinomial) {
  expect_relative(normal_tail(kNormalQuantile975), 0.025, 1e-15, "97.5%");
  expect_relative(normal_tail(5), 2.866515718791933e-07, 1e-13, "z 5");
  expect_relative(normal_tail(37), 5.7255712225239266e-300, 1e-12, "z 37");
  struct Case {
    std::uint64_t k, n;
    double p;  // SciPy's stats.binomtest(k, n, 0.5).pvalue
  };
  const Case cases[] = {{5, 24, 0.006610751152038574},
                        {19, 24, 0.006610751152038574},
                        {12, 24, 1.0},
                        {0, 1, 1.0},
                        {0, 0, 1.0},
                        {0, 60, 1.734723475976807e-18},
                        {30, 60, 1.0}};
  for (const Case& c : cases) {
    expect_relative(binomial_two_sided_half(c.k, c.n), c.p, 1e-15,
                    std::to_string(c.k) + " of " + std::to_string(c.n));
  }
  EXPECT_TRUE(std::isnan(binomial_two_sided_half(3, 2)));
  EXPECT_TRUE(std::isnan(binomial_two_sided_half(1, kMaxExactTrials + 1)));
}

GameRecord record(std::uint64_t number, Outcome outcome, std::uint64_t battles = 10,
                  std::uint64_t wars = 1) {
  return GameRecord{number, 1000 + number, outcome, battles, wars};
}

// Pairs where player 1 wins under A alone in a_only games and under B
// alone in b_only, of a_only + b_only + same games.
PairedComparison discordant(std::uint64_t a_only, std::uint64_t b_only, std::uint64_t same) {
  PairedComparison pairs(RunKind::games);
  std::uint64_t n = 0;
  for (std::uint64_t i = 0; i < a_only; ++i, ++n)
    pairs.add(record(n + 1, Outcome::player1, 5 + n % 7), record(n + 1, Outcome::player2, 9));
  for (std::uint64_t i = 0; i < b_only; ++i, ++n)
    pairs.add(record(n + 1, Outcome::player2, 8), record(n + 1, Outcome::player1, 2 + n % 5));
  for (std::uint64_t i = 0; i < same; ++i, ++n)
    pairs.add(record(n + 1, Outcome::player1, 4 + n % 3), record(n + 1, Outcome::player1, 6));
  return pairs;
}

TEST(PairedComparison, McNemarIsExactBelowTwentyFiveDifferingGames) {
  std::string why;
  // 5 and 19: 24 games differ, the exact binomial test (SciPy's binomtest).
  const std::optional<Comparison> exact = discordant(5, 19, 10).finish(why);
  ASSERT_TRUE(exact) << why;
  const Estimate& p1 = (*exact)[Measure::player1];
  EXPECT_EQ(p1.method, Method::mcnemar_exact);
  EXPECT_EQ(p1.a_only, 5u);
  EXPECT_EQ(p1.b_only, 19u);
  EXPECT_EQ(p1.both, 10u);
  expect_relative(p1.p_value, 0.006610751152038574, 1e-15, "exact");
  EXPECT_TRUE(std::isnan(p1.statistic));
  // 5 and 20: 25 differ, chi-square (225 / 25 = 9, SciPy's chi2.sf(9, 1)).
  const std::optional<Comparison> chi = discordant(5, 20, 10).finish(why);
  ASSERT_TRUE(chi) << why;
  EXPECT_EQ((*chi)[Measure::player1].method, Method::mcnemar_chi_square);
  EXPECT_DOUBLE_EQ((*chi)[Measure::player1].statistic, 9.0);
  expect_relative((*chi)[Measure::player1].p_value, 0.0026997960632601883, 1e-12, "chi-square");
  // Nothing differs in the draws: p 1, interval [0, 0].
  const Estimate& drawn = (*chi)[Measure::drawn];
  EXPECT_EQ(drawn.p_value, 1.0);
  EXPECT_EQ(drawn.low, 0.0);
  EXPECT_EQ(drawn.high, 0.0);
  EXPECT_EQ(chi->joint[0][1], 5u);
  EXPECT_EQ(chi->joint[1][0], 20u);
  EXPECT_EQ(chi->joint[0][0], 10u);
}

TEST(PairedComparison, MeansAreOverTheGamesThatEndUnderBoth) {
  PairedComparison pairs(RunKind::games);
  pairs.add(record(1, Outcome::player1, 10), record(1, Outcome::player2, 14));
  pairs.add(record(2, Outcome::never_ending, 500), record(2, Outcome::player1, 20));
  pairs.add(record(3, Outcome::drawn, 30), record(3, Outcome::player2, 31));
  pairs.add(record(4, Outcome::player2, 7), record(4, Outcome::never_ending, 99));
  std::string why;
  const std::optional<Comparison> c = pairs.finish(why);
  ASSERT_TRUE(c) << why;
  EXPECT_EQ(c->ended_both, 2u);
  const Estimate& battles = (*c)[Measure::battles_mean];
  EXPECT_DOUBLE_EQ(battles.a, 20.0);  // games 1 and 3
  EXPECT_DOUBLE_EQ(battles.b, 22.5);
  EXPECT_DOUBLE_EQ(battles.difference, 2.5);
  EXPECT_DOUBLE_EQ(battles.df, 1.0);
  // Differences 4 and 1: standard error 1.5, t = 2.5 / 1.5 on 1 degree.
  EXPECT_DOUBLE_EQ(battles.statistic, 2.5 / 1.5);
  // The plot's distributions hold each side's games that end.
  EXPECT_EQ(c->battles_a.count(), 3u);
  EXPECT_EQ(c->battles_b.count(), 3u);
}

TEST(PairedComparison, FiguresThatCannotBeHadAreNaN) {
  std::string why;
  PairedComparison one(RunKind::all_deals);
  one.add(record(1, Outcome::player1), record(1, Outcome::player1));
  const std::optional<Comparison> c = one.finish(why);
  ASSERT_TRUE(c) << why;
  EXPECT_TRUE(std::isnan((*c)[Measure::battles_mean].low));  // one pair: no variance
  EXPECT_TRUE(std::isnan((*c)[Measure::battles_mean].p_value));
  // Every game two battles longer under B: a difference with no standard
  // error has no interval and no p-value; the shares did not change.
  PairedComparison longer(RunKind::games);
  for (std::uint64_t n = 1; n <= 5; ++n)
    longer.add(record(n, Outcome::player1, 10 + n), record(n, Outcome::player1, 12 + n));
  const std::optional<Comparison> alike = longer.finish(why);
  ASSERT_TRUE(alike) << why;
  EXPECT_EQ((*alike)[Measure::battles_mean].difference, 2.0);
  EXPECT_TRUE(std::isnan((*alike)[Measure::battles_mean].low));
  EXPECT_TRUE(std::isnan((*alike)[Measure::battles_mean].p_value));
  EXPECT_EQ((*alike)[Measure::player1].p_value, 1.0);
  EXPECT_EQ((*alike)[Measure::player1].method, Method::mcnemar_exact);

  PairedComparison none(RunKind::games);
  EXPECT_FALSE(none.finish(why));
  EXPECT_EQ(why, "A and B hold no games");
}

TEST(PairedComparison, RefusesPairsThatAreNotOneGame) {
  PairedComparison games(RunKind::games);
  EXPECT_EQ(games.add(record(1, Outcome::player1), record(2, Outcome::player1)),
            "A has game 1 where B has game 2");
  GameRecord other = record(3, Outcome::player1);
  other.seed = 77;
  EXPECT_EQ(games.add(record(3, Outcome::player1), other),
            "game 3 has seed 1003 in A and 77 in B: the runs' seeds differ");
  EXPECT_EQ(games.pairs(), 0u);
  // Deals have no seed to compare.
  PairedComparison deals(RunKind::all_deals);
  EXPECT_EQ(deals.add(record(3, Outcome::player1), other), "");
}

RunResult result_of(RunKind kind, std::uint64_t seed, std::uint64_t first, std::uint64_t last) {
  RunResult r;
  r.setup.kind = kind;
  r.setup.seed = seed;
  r.setup.first = first;
  r.setup.last = last;
  r.covered = {Range{first, last}};
  for (std::uint64_t i = first; i <= last; ++i) {
    GameResult g;
    g.number = i;
    g.outcome = i % 3 == 0 ? Outcome::player2 : Outcome::player1;
    g.battles = 10 + i % 4;
    g.wars = i % 2;
    r.tally.add(g);
  }
  return r;
}

TEST(Unpaired, ComparesAnyTwoResultsAndSaysWhenTheyAreTheSameGames) {
  std::string why;
  RunResult a = result_of(RunKind::games, 5, 1, 40);
  RunResult b = result_of(RunKind::games, 5, 1, 40);
  b.setup.rules.war_cards = 2;
  std::optional<Comparison> c = compare_unpaired(a, b, why);
  ASSERT_TRUE(c) << why;
  EXPECT_TRUE(c->same_games);
  EXPECT_FALSE(c->paired);
  EXPECT_EQ((*c)[Measure::battles_mean].method, Method::welch_t);
  EXPECT_EQ((*c)[Measure::player1].method, Method::two_proportion_z);
  // No never-ending game in either: p 1, interval [0, 0].
  EXPECT_EQ((*c)[Measure::never_ending].p_value, 1.0);
  EXPECT_EQ((*c)[Measure::never_ending].high, 0.0);

  const RunResult other_seed = result_of(RunKind::games, 6, 1, 40);
  const RunResult other_numbers = result_of(RunKind::games, 5, 2, 41);
  const RunResult deals = result_of(RunKind::all_deals, 5, 1, 40);
  EXPECT_EQ(pairing_problem(a, b), "");
  EXPECT_EQ(pairing_problem(a, other_seed), "the seeds differ");
  EXPECT_EQ(pairing_problem(a, other_numbers),
            "the numbers played differ: 1 to 40 in A, 2 to 41 in B");
  EXPECT_EQ(pairing_problem(a, deals), "A is a run of games, B of every deal");
  c = compare_unpaired(a, other_seed, why);
  ASSERT_TRUE(c) << why;
  EXPECT_FALSE(c->same_games);

  EXPECT_FALSE(compare_unpaired(a, RunResult{}, why));
  EXPECT_EQ(why, "B holds no games");
}

}  // namespace
}  // namespace warlab
