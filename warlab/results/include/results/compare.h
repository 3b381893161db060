// The comparison of two runs (A and B, usually the same games under two
// rule sets): for each outcome's share and for the mean battles and wars of
// the games that end, A's and B's value, the difference B - A, its 95%
// interval and a two-sided p-value, each figure with the method it was
// computed by. Statistics only: the callers read the results and records
// and write the comparison (outputs/comparison.h).
//
// Two ways, by what is known of the games:
// - Unpaired (compare_unpaired), from the tallies of two results: their
//   counts and exact distributions give the shares, the means and the
//   variances exactly. Means: Welch's t interval and test (Welch-
//   Satterthwaite degrees of freedom). Shares: the two-proportion z test
//   with the pooled standard error, and the Wald interval with the
//   unpooled one.
// - Paired (PairedComparison), game by game, from the records of the same
//   games under A and under B: games with equal seeds are dealt the same
//   deck under every rule set, and the deal numbers of every deal do not
//   depend on the rules either, so each game of A has its twin in B.
//   Means, over the games that end under both rule sets: the paired t
//   interval and test of the mean difference. Shares: McNemar's test on
//   the games whose outcome differs in that respect (the exact binomial
//   test when fewer than kExactBelow of them differ, else the chi-square
//   form without continuity correction), and the Wald interval of the
//   difference of paired shares. And the joint table of outcomes.
//
// Costs. compare_unpaired walks the two distributions twice: linear in
// their distinct values (a few thousand for any run), whatever the number
// of games. PairedComparison::add is a few operations per pair and holds
// nothing per game: its memory is two battle distributions (512 KiB each,
// and an entry per distinct value above 65535), whatever the number of
// games.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "results/outcomes.h"
#include "results/run_result.h"
#include "results/run_setup.h"
#include "results/tally.h"

namespace warlab {

// What a comparison reports, in this order.
enum class Measure { player1, player2, drawn, never_ending, battles_mean, wars_mean };

struct MeasureWords {
  Measure measure;
  const char* key;    // in the JSON comparison
  const char* label;  // in the text
};
inline constexpr MeasureWords kMeasures[] = {
    {Measure::player1, "player1", "player 1 wins"},
    {Measure::player2, "player2", "player 2 wins"},
    {Measure::drawn, "drawn", "drawn"},
    {Measure::never_ending, "never_ending", "never ending"},
    {Measure::battles_mean, "battles_mean", "battles (mean)"},
    {Measure::wars_mean, "wars_mean", "wars (mean)"},
};
inline constexpr std::size_t kMeasureCount = std::size(kMeasures);

// The outcome whose share a measure is (the first four measures).
inline constexpr Outcome kShareOutcomes[] = {Outcome::player1, Outcome::player2, Outcome::drawn,
                                             Outcome::never_ending};

// How one figure was computed.
enum class Method { two_proportion_z, welch_t, mcnemar_exact, mcnemar_chi_square, paired_t };

struct MethodWords {
  Method method;
  const char* key;    // in the JSON comparison
  const char* label;  // in the text
};
inline constexpr MethodWords kMethods[] = {
    {Method::two_proportion_z, "two-proportion-z", "two-proportion z"},
    {Method::welch_t, "welch-t", "Welch t"},
    {Method::mcnemar_exact, "mcnemar-exact", "McNemar exact"},
    {Method::mcnemar_chi_square, "mcnemar-chi-square", "McNemar chi-square"},
    {Method::paired_t, "paired-t", "paired t"},
};
constexpr const MethodWords& words_of(Method method) {
  return kMethods[static_cast<std::size_t>(method)];
}

// McNemar's test is exact below this many games whose outcome differs.
inline constexpr std::uint64_t kExactBelow = 25;

// One figure of A against B. A double that cannot be had is NaN, as said
// at each; the others are finite.
struct Estimate {
  Method method = Method::welch_t;
  // A's and B's share (0 to 1) or mean; a mean of no games is NaN.
  double a = 0;
  double b = 0;
  double difference = 0;  // b - a; NaN when a or b is
  // The 95% interval of the difference, and the two-sided p-value of no
  // difference. NaN for a mean of fewer than 2 games on either side, or
  // whose standard error is 0 (every game alike); a share of two samples
  // that are all or none of the outcome has the interval [0, 0] and the
  // p-value 1.
  double low = 0;
  double high = 0;
  double p_value = 1;
  // The test's statistic: z, t, or the chi-square of McNemar; NaN for the
  // exact test, and wherever the p-value is NaN or no difference was
  // possible.
  double statistic = 0;
  double df = 0;  // t's degrees of freedom; NaN for other methods
  // The games the figure is over: of A and of B (games that end, for a
  // mean); equal when paired, the pairs.
  std::uint64_t games_a = 0;
  std::uint64_t games_b = 0;
  // Paired shares: games with the outcome under A alone, under B alone, and
  // under both. 0 otherwise.
  std::uint64_t a_only = 0;
  std::uint64_t b_only = 0;
  std::uint64_t both = 0;
};

struct Comparison {
  bool paired = false;
  RunKind kind = RunKind::games;  // of games or of every deal
  std::uint64_t games_a = 0;      // the games compared (when paired, both are the pairs)
  std::uint64_t games_b = 0;
  std::uint64_t ended_both = 0;  // paired: the pairs that end under both rule sets
  std::array<Estimate, kMeasureCount> measures{};
  // Paired: joint[i][j] is how many games had outcome i under A and j
  // under B (by the outcomes' values). All 0 when unpaired.
  std::array<std::array<std::uint64_t, kOutcomeCount>, kOutcomeCount> joint{};
  // The battles of the games that end under A, and under B (for a plot).
  Distribution battles_a;
  Distribution battles_b;
  // What was run, when it is known (from results, not from records files).
  std::optional<RunSetup> setup_a;
  std::optional<RunSetup> setup_b;
  // Unpaired only: A and B are the same games (the same kind, deck, seed
  // and numbers), so that their records would give the paired comparison.
  bool same_games = false;

  const Estimate& operator[](Measure m) const { return measures[static_cast<std::size_t>(m)]; }
};

// One sentence naming the methods of the comparison, for its text and JSON.
std::string methods_of(const Comparison& comparison);

// The unpaired comparison of two results. Nothing, with why, when either
// holds no games.
std::optional<Comparison> compare_unpaired(const RunResult& a, const RunResult& b,
                                           std::string& why);

// Why two results cannot be compared game by game (of another kind, deck
// or seed, or other numbers), in words naming A and B; empty when they can.
// Their rules may differ.
std::string pairing_problem(const RunResult& a, const RunResult& b);

// A game as its records line gives it.
struct GameRecord {
  std::uint64_t number = 0;  // game or deal number
  std::uint64_t seed = 0;    // of a run of games; 0 for a deal
  Outcome outcome = Outcome::player2;
  std::uint64_t battles = 0;
  std::uint64_t wars = 0;
};

// The paired comparison, a pair of records at a time, in bounded memory.
class PairedComparison {
 public:
  explicit PairedComparison(RunKind kind) : kind_(kind) {}

  // Adds one game as A and as B played it. They must be the same game:
  // the same number and, of a run of games, the same seed. Otherwise adds
  // nothing and returns why, naming A and B; else the empty text.
  std::string add(const GameRecord& a, const GameRecord& b);

  std::uint64_t pairs() const { return pairs_; }

  // The comparison of the pairs added; nothing, with why, when there are
  // none.
  std::optional<Comparison> finish(std::string& why) const;

 private:
  // Sums for a mean and for the difference of means over the pairs that
  // end under both: plain sums of whole numbers (exact up to 2^64 in a
  // long double) and Welford's running mean and square deviation of the
  // difference, which does not cancel.
  struct Sums {
    long double a = 0;
    long double b = 0;
    long double mean = 0;
    long double square = 0;
    void add(std::uint64_t x, std::uint64_t y, std::uint64_t n);
  };

  RunKind kind_;
  std::uint64_t pairs_ = 0;
  std::uint64_t ended_ = 0;
  std::array<std::array<std::uint64_t, kOutcomeCount>, kOutcomeCount> joint_{};
  Sums battles_;
  Sums wars_;
  Distribution battles_a_;
  Distribution battles_b_;
};

}  // namespace warlab
