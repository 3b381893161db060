// The probability distributions that a comparison of two runs tests with:
// the standard normal's tail, Student's t's tail and quantile, and the
// exact two-sided binomial test of a half. Plain functions of numbers, with
// no state and no I/O; they allocate nothing and cannot fail.
//
// Student's t is computed exactly, not by a normal approximation, at any
// degrees of freedom: its tail is the regularized incomplete beta function,
// evaluated by its continued fraction written in both x and 1 - x (so that
// x near 1, which many degrees of freedom give, loses no digits), with the
// logarithm of the beta function from Stirling's series where its arguments
// are large. Relative error: below 1e-12 for tails above 1e-300 (held
// against reference values in the tests), whatever the degrees of freedom.
#pragma once

#include <cstdint>

namespace warlab {

// The standard normal's 97.5% quantile: a 95% interval is the estimate
// plus or minus this many standard errors.
inline constexpr double kNormalQuantile975 = 1.959963984540054;

// P(Z > z) for a standard normal Z; 0 below the smallest double.
double normal_tail(double z);

// P(T > t) for Student's t with df > 0 degrees of freedom (df need not be
// whole); NaN for df <= 0 or a NaN argument. Infinite df is the normal.
double student_t_tail(double t, double df);

// The t with P(T > t) = tail, for 0 < tail < 1 and df > 0 (so that the
// 95% interval's half-width is student_t_quantile(0.025, df) standard
// errors); NaN outside those ranges.
double student_t_upper(double tail, double df);

// The largest trial count that binomial_two_sided_half takes.
inline constexpr std::uint64_t kMaxExactTrials = 60;

// The exact two-sided p-value of k successes in n trials of probability
// one half: twice the probability of min(k, n - k) or fewer, at most 1;
// 1 for n = 0. NaN for k > n or n > kMaxExactTrials.
double binomial_two_sided_half(std::uint64_t k, std::uint64_t n);

}  // namespace warlab
