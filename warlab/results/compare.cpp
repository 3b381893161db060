/*
 * Compares two runs, A and B, and fills one Comparison with an Estimate per measure, each
 * difference taken as B minus A. There are two routes to it: compare_unpaired works from the
 * finished tallies of two results, while PairedComparison collects matched records through add and
 * turns its running sums and joint outcome table into figures in finish. Both routes write to the
 * same slots, shares by position in kShareOutcomes and means by Measure value, so those two orders
 * must agree. Welch's and the paired t figures share t_figures, and a figure that cannot be
 * computed becomes NaN instead of an error.
 */
#include "results/compare.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "results/probability.h"

namespace warlab {

namespace {

using Real = long double;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The two-sided tail of a standard normal statistic.
double normal_two_sided(double z) { return 2 * normal_tail(std::fabs(z)); }

// The mean and the sample variance (n - 1 in the denominator) of a
// distribution, from its values: the mean first, then the squares of the
// deviations from it, so that nothing cancels.
struct Moments {
  std::uint64_t n = 0;
  Real mean = 0;
  Real variance = 0;  // NaN for fewer than 2 values
};

// Walks the distribution twice, because the second pass needs the finished mean. Each value is
// weighted by how often it occurs: 10 twice and 13 once give n 3, mean 33 / 3 = 11, squares 1 * 2
// + 4 = 6 and variance 6 / 2 = 3.
Moments moments_of(const Distribution& d) {
  Moments m;
  m.n = d.count();
  if (m.n == 0) {
    m.mean = kNaN;
    m.variance = kNaN;
    return m;
  }
  Real sum = 0;
  d.for_each([&](std::uint64_t v, std::uint64_t times) {
    sum += static_cast<Real>(v) * static_cast<Real>(times);
  });
  m.mean = sum / static_cast<Real>(m.n);
  // One value has a mean but no spread: n - 1 would be 0 and the division below 0 / 0.
  if (m.n < 2) {
    m.variance = kNaN;
    return m;
  }
  Real squares = 0;
  d.for_each([&](std::uint64_t v, std::uint64_t times) {
    const Real deviation = static_cast<Real>(v) - m.mean;
    squares += deviation * deviation * static_cast<Real>(times);
  });
  m.variance = squares / static_cast<Real>(m.n - 1);
  return m;
}

// Leaves the interval, the p-value and the statistic unknown.
void unknown(Estimate& e) { e.low = e.high = e.p_value = e.statistic = kNaN; }

// The interval and p-value of a t statistic: difference / se with df.
void t_figures(Estimate& e, Real se, Real df) {
  e.df = static_cast<double>(df);
  // Written as negated comparisons so that NaN is caught as well as zero. Two Welch samples
  // without any spread give a df of 0 / 0, which ends here; a paired mean whose differences are
  // all equal arrives with se 0 and keeps its valid df.
  if (!(se > 0) || !(df > 0)) return unknown(e);
  // 0.025 in each tail leaves 95% between the two ends.
  const Real half = static_cast<Real>(student_t_upper(0.025, static_cast<double>(df))) * se;
  e.low = static_cast<double>(static_cast<Real>(e.difference) - half);
  e.high = static_cast<double>(static_cast<Real>(e.difference) + half);
  e.statistic = static_cast<double>(static_cast<Real>(e.difference) / se);
  // The tail is taken of the absolute value and doubled, so the sign of the difference does not
  // affect the p-value.
  e.p_value = 2 * student_t_tail(std::fabs(e.statistic), e.df);
}

// Welch's t interval and test of mean(b) - mean(a).
Estimate welch(const Distribution& a, const Distribution& b) {
  const Moments ma = moments_of(a), mb = moments_of(b);
  Estimate e;
  e.method = Method::welch_t;
  e.games_a = ma.n;
  e.games_b = mb.n;
  e.a = static_cast<double>(ma.mean);
  e.b = static_cast<double>(mb.mean);
  // Subtracted in long double before rounding, so it can differ in the last digit from e.b - e.a.
  e.difference = static_cast<double>(mb.mean - ma.mean);
  // The means and their difference stay as set above, even when one side has a single game; only
  // the figures that need a variance are given up.
  if (ma.n < 2 || mb.n < 2) {
    e.df = kNaN;
    unknown(e);
    return e;
  }
  // The variance of each mean, not of the games: the two add up to the squared standard error.
  const Real va = ma.variance / static_cast<Real>(ma.n);
  const Real vb = mb.variance / static_cast<Real>(mb.n);
  // Ranges from the smaller of the two n - 1 up to their sum. With va = vb = 1 and 10 games a side
  // it is 4 / (1/9 + 1/9) = 18.
  const Real df = (va + vb) * (va + vb) /
                  (va * va / static_cast<Real>(ma.n - 1) + vb * vb / static_cast<Real>(mb.n - 1));
  t_figures(e, std::sqrt(va + vb), df);
  return e;
}

// The two-proportion z test (pooled standard error) and Wald interval
// (unpooled) of k_b / n_b - k_a / n_a.
Estimate two_proportions(std::uint64_t ka, std::uint64_t na, std::uint64_t kb, std::uint64_t nb) {
  // Both na and nb must be above 0, since they are divisors; compare_unpaired turns empty runs
  // away first.
  Estimate e;
  e.method = Method::two_proportion_z;
  e.df = kNaN;
  e.games_a = na;
  e.games_b = nb;
  const Real pa = static_cast<Real>(ka) / static_cast<Real>(na);
  const Real pb = static_cast<Real>(kb) / static_cast<Real>(nb);
  e.a = static_cast<double>(pa);
  e.b = static_cast<double>(pb);
  e.difference = static_cast<double>(pb - pa);
  const Real se =
      std::sqrt(pa * (1 - pa) / static_cast<Real>(na) + pb * (1 - pb) / static_cast<Real>(nb));
  e.low = static_cast<double>(static_cast<Real>(e.difference) - kNormalQuantile975 * se);
  e.high = static_cast<double>(static_cast<Real>(e.difference) + kNormalQuantile975 * se);
  // The test assumes one common share, so it has its own standard error. For 40 of 100 against 50
  // of 100 the interval uses 0.07 and is about -0.037 to 0.237, while the pooled share 0.45 gives
  // se0 of about 0.0704 and z of about 1.42.
  const Real pooled = static_cast<Real>(ka + kb) / static_cast<Real>(na + nb);
  const Real se0 =
      std::sqrt(pooled * (1 - pooled) * (1 / static_cast<Real>(na) + 1 / static_cast<Real>(nb)));
  if (!(se0 > 0)) {  // both all or none of the outcome: no difference is possible
    e.statistic = kNaN;
    e.p_value = 1;
    return e;
  }
  e.statistic = static_cast<double>(static_cast<Real>(e.difference) / se0);
  e.p_value = normal_two_sided(e.statistic);
  return e;
}

// McNemar's test and the Wald interval of a difference of paired shares,
// from the games with the outcome under A alone, B alone and both, of n.
Estimate mcnemar(std::uint64_t a_only, std::uint64_t b_only, std::uint64_t both, std::uint64_t n) {
  Estimate e;
  e.df = kNaN;
  e.games_a = e.games_b = n;
  e.a_only = a_only;
  e.b_only = b_only;
  e.both = both;
  const Real count = static_cast<Real>(n);
  e.a = static_cast<double>(static_cast<Real>(both + a_only) / count);
  e.b = static_cast<double>(static_cast<Real>(both + b_only) / count);
  // Converted before subtracting, because the unsigned counts would wrap when a_only is the
  // larger.
  const Real gap = static_cast<Real>(b_only) - static_cast<Real>(a_only);
  e.difference = static_cast<double>(gap / count);
  const std::uint64_t differing = a_only + b_only;
  // The variance of the per-game differences (of -1, 0 and 1) over n.
  const Real se = std::sqrt(std::fmax(static_cast<Real>(differing) - gap * gap / count, 0)) / count;
  // With 5 and 20 differing games of 35, gap is 15 and se is sqrt(25 - 225 / 35) / 35, about
  // 0.123, so the interval is about 0.187 to 0.670. The clamp at 0 in se covers games that all
  // differ in one direction, where the two terms are equal and rounding could leave a negative
  // number under the root.
  e.low = static_cast<double>(static_cast<Real>(e.difference) - kNormalQuantile975 * se);
  e.high = static_cast<double>(static_cast<Real>(e.difference) + kNormalQuantile975 * se);
  // No differing games at all also takes this branch and gets p-value 1, which keeps the division
  // by differing below from ever being by 0.
  if (differing < kExactBelow) {
    e.method = Method::mcnemar_exact;
    e.statistic = kNaN;
    e.p_value = binomial_two_sided_half(a_only, differing);
    return e;
  }
  e.method = Method::mcnemar_chi_square;
  e.statistic = static_cast<double>(gap * gap / static_cast<Real>(differing));
  // The upper tail of chi-square with one degree of freedom at x equals erfc(sqrt(x / 2)); a
  // statistic of 9 gives about 0.0027.
  e.p_value = static_cast<double>(std::erfc(std::sqrt(static_cast<Real>(e.statistic) / 2)));
  return e;
}

// Shares of the four outcomes and the two means, unpaired.
void fill_unpaired(Comparison& c, const Tally& a, const Tally& b) {
  for (std::size_t i = 0; i < std::size(kShareOutcomes); ++i) {
    const Outcome o = kShareOutcomes[i];
    c.measures[i] = two_proportions(a.count(o), a.games(), b.count(o), b.games());
  }
  c.measures[static_cast<std::size_t>(Measure::battles_mean)] = welch(a.battles(), b.battles());
  c.measures[static_cast<std::size_t>(Measure::wars_mean)] = welch(a.wars(), b.wars());
}

// A games run or an all-deals run without its range and rules: what two
// runs must share to be of the same games.
RunSetup pairing_part(const RunSetup& s, const fastwar::Rules& rules) {
  // The copy takes the other run's rules, so that differs_from sees equal rules on both sides and
  // cannot report them.
  RunSetup part = s;
  part.rules = rules;
  return part;
}

}  // namespace

std::string methods_of(const Comparison& c) {
  if (!c.paired)
    return "unpaired: Welch's t interval and test for the means; the two-proportion z test "
           "(pooled) with the Wald interval for the shares";
  return "paired game by game: the t interval and test of the mean difference over the games "
         "that end under both rule sets; McNemar's test (exact binomial when fewer than " +
         std::to_string(kExactBelow) +
         " games differ, else chi-square without continuity correction) with the Wald "
         "interval of the paired difference for the shares";
}

std::optional<Comparison> compare_unpaired(const RunResult& a, const RunResult& b,
                                           std::string& why) {
  // Keeps zero divisors out of two_proportions. When both runs are empty, only A is named.
  if (a.tally.games() == 0 || b.tally.games() == 0) {
    why = std::string(a.tally.games() == 0 ? "A" : "B") + " holds no games";
    return std::nullopt;
  }
  Comparison c;
  c.kind = a.setup.kind;
  c.games_a = a.tally.games();
  c.games_b = b.tally.games();
  fill_unpaired(c, a.tally, b.tally);
  c.battles_a = a.tally.battles();
  c.battles_b = b.tally.battles();
  c.setup_a = a.setup;
  c.setup_b = b.setup;
  // Only noted, never a reason to refuse: runs with other seeds or numbers are still compared, and
  // the wording of the problem is dropped.
  c.same_games = pairing_problem(a, b).empty();
  return c;
}

// Checks the kind, then the setup, then the numbers covered, and reports just the first difference
// found.
std::string pairing_problem(const RunResult& a, const RunResult& b) {
  const RunSetup& sa = a.setup;
  const RunSetup& sb = b.setup;
  if (sa.kind != sb.kind)
    return "A is a run of " + std::string(sa.kind == RunKind::games ? "games" : "every deal") +
           ", B of " + (sb.kind == RunKind::games ? "games" : "every deal");
  if (const std::string d = pairing_part(sa, sb.rules).differs_from(sb); !d.empty()) return d;
  // The sizes are compared first because std::equal reads as many ranges from B as A has. Ranges
  // must match one by one and in order.
  const bool same_numbers = a.covered.size() == b.covered.size() &&
                            std::equal(a.covered.begin(), a.covered.end(), b.covered.begin(),
                                       [](const Range& x, const Range& y) {
                                         return x.first == y.first && x.last == y.last;
                                       });
  if (!same_numbers) {
    const auto numbers = [](const RunResult& r) {
      std::string text;
      for (const Range& c : r.covered)
        text +=
            (text.empty() ? "" : ", ") + std::to_string(c.first) + " to " + std::to_string(c.last);
      return text.empty() ? std::string("none") : text;
    };
    return "the numbers played differ: " + numbers(a) + " in A, " + numbers(b) + " in B";
  }
  return "";
}

// n is the number of pairs including this one, so it starts at 1. Differences 4 and then 1 give
// mean 4 and square 0, then mean 2.5 and square -3 * (1 - 2.5) = 4.5.
void PairedComparison::Sums::add(std::uint64_t x, std::uint64_t y, std::uint64_t n) {
  a += static_cast<Real>(x);
  b += static_cast<Real>(y);
  const Real d = static_cast<Real>(y) - static_cast<Real>(x);
  const Real before = d - mean;
  mean += before / static_cast<Real>(n);
  // Multiplies the deviation from the old mean by that from the new one, so this must follow the
  // update of mean.
  square += before * (d - mean);
}

// Both checks come before any change of state, so a refused pair leaves the counts and sums as
// they were and the caller may go on adding.
std::string PairedComparison::add(const GameRecord& a, const GameRecord& b) {
  const char* what = kind_ == RunKind::games ? "game" : "deal";
  if (a.number != b.number) {
    return "A has " + std::string(what) + " " + std::to_string(a.number) + " where B has " + what +
           " " + std::to_string(b.number);
  }
  if (kind_ == RunKind::games && a.seed != b.seed) {
    return "game " + std::to_string(a.number) + " has seed " + std::to_string(a.seed) +
           " in A and " + std::to_string(b.seed) + " in B: the runs' seeds differ";
  }
  ++pairs_;
  // Rows are A's outcome and columns B's; finish relies on this orientation to tell a_only from
  // b_only.
  ++joint_[static_cast<std::size_t>(a.outcome)][static_cast<std::size_t>(b.outcome)];
  const auto ends = [](Outcome o) {
    return o == Outcome::player1 || o == Outcome::player2 || o == Outcome::drawn;
  };
  // Each side's distribution takes its own ended games, whatever the twin did, so its count can
  // exceed ended_, which the means use.
  if (ends(a.outcome)) battles_a_.add(a.battles);
  if (ends(b.outcome)) battles_b_.add(b.battles);
  if (ends(a.outcome) && ends(b.outcome)) {
    // Raised before the two calls below, which need a count that includes this pair.
    ++ended_;
    battles_.add(a.battles, b.battles, ended_);
    wars_.add(a.wars, b.wars, ended_);
  }
  return "";
}

// Changes no state, so it can be called between additions for an interim comparison.
std::optional<Comparison> PairedComparison::finish(std::string& why) const {
  if (pairs_ == 0) {
    why = std::string("A and B hold no ") + (kind_ == RunKind::games ? "games" : "deals");
    return std::nullopt;
  }
  Comparison c;
  c.paired = true;
  c.kind = kind_;
  c.games_a = c.games_b = pairs_;
  c.ended_both = ended_;
  c.joint = joint_;
  c.battles_a = battles_a_;
  c.battles_b = battles_b_;
  for (std::size_t i = 0; i < std::size(kShareOutcomes); ++i) {
    // The slot i and the outcome's own value o are kept apart: i picks the measure, o the row and
    // column of the joint table.
    const auto o = static_cast<std::size_t>(kShareOutcomes[i]);
    std::uint64_t a_only = 0, b_only = 0;
    for (std::size_t j = 0; j < kOutcomeCount; ++j) {
      // The diagonal cell is the outcome under both and is passed separately. The rest of row o is
      // A alone and the rest of column o is B alone: joint_[0][1] = 5 and joint_[1][0] = 20 give 5
      // and 20 for outcome 0.
      if (j == o) continue;
      a_only += joint_[o][j];
      b_only += joint_[j][o];
    }
    c.measures[i] = mcnemar(a_only, b_only, joint_[o][o], pairs_);
  }
  const auto paired_mean = [&](const Sums& s) {
    Estimate e;
    e.method = Method::paired_t;
    e.games_a = e.games_b = ended_;
    // Pairs may exist although none ended under both rule sets; the shares are still valid then,
    // but the means would be 0 / 0.
    if (ended_ == 0) {
      e.a = e.b = e.difference = e.df = kNaN;
      unknown(e);
      return e;
    }
    const Real n = static_cast<Real>(ended_);
    e.a = static_cast<double>(s.a / n);
    e.b = static_cast<double>(s.b / n);
    e.difference = static_cast<double>(s.mean);
    if (ended_ < 2) {
      e.df = kNaN;
      unknown(e);
      return e;
    }
    // square / (n - 1) is the variance of the differences, and the further division by n makes it
    // that of their mean. For differences 4 and 1, 4.5 / 1 / 2 = 2.25 gives a standard error of
    // 1.5.
    t_figures(e, std::sqrt(s.square / (n - 1) / n), n - 1);
    return e;
  };
  c.measures[static_cast<std::size_t>(Measure::battles_mean)] = paired_mean(battles_);
  c.measures[static_cast<std::size_t>(Measure::wars_mean)] = paired_mean(wars_);
  return c;
}

}  // namespace warlab
