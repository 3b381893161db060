#include "results/probability.h"

#include <cmath>
#include <limits>

namespace warlab {

namespace {

using Real = long double;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// log Gamma(z) - ((z - 1/2) log z - z + log(2 pi) / 2), Stirling's series,
// for z >= kStirlingFrom: the first term left out is below 1e-20 there.
Real stirling_rest(Real z) {
  const Real w = 1 / (z * z);
  const Real series =
      1.0L / 12 +
      w * (-1.0L / 360 +
           w * (1.0L / 1260 +
                w * (-1.0L / 1680 + w * (1.0L / 1188 + w * (-691.0L / 360360 + w / 156)))));
  return series / z;
}
constexpr Real kStirlingFrom = 20;

// log B(a, b) for a, b > 0. Where an argument is large the difference of
// log-gammas is formed from Stirling's series term by term, since the
// log-gammas themselves would cancel to a few digits.
Real log_beta(Real a, Real b) {
  const Real s = a < b ? a : b;
  const Real l = a < b ? b : a;
  if (l < kStirlingFrom) return std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b);
  if (s < kStirlingFrom) {
    // log Gamma(l + s) - log Gamma(l)
    const Real rise = (l - 0.5L) * std::log1p(s / l) + s * std::log(l + s) - s +
                      stirling_rest(l + s) - stirling_rest(l);
    return std::lgamma(s) - rise;
  }
  const Real half_log_two_pi = 0.918938533204672741780329736405617639861L;
  return half_log_two_pi + (s - 0.5L) * std::log(s) - s * std::log(l + s) -
         (l - 0.5L) * std::log1p(s / l) + stirling_rest(l) + stirling_rest(s) -
         stirling_rest(l + s);
}

// x^a y^b / B(a, b), with y = 1 - x given as accurately as x.
Real power_terms(Real a, Real b, Real x, Real y) {
  const Real log_x = x > 0.5L ? std::log1p(-y) : std::log(x);
  const Real log_y = y > 0.5L ? std::log1p(-x) : std::log(y);
  return std::exp(a * log_x + b * log_y - log_beta(a, b));
}

// The continued fraction of I_x(a, b) = power_terms / fraction, in its even
// form b0 + a1 / (b1 + a2 / (b2 + ...)), by the modified Lentz method. Its
// terms use y = 1 - x wherever x - 1 would cancel. Converges quickly for
// x < (a + 1) / (a + b + 2); the bound on the steps is far above what any
// argument there takes (under a hundred).
Real beta_fraction(Real a, Real b, Real x, Real y) {
  constexpr Real kTiny = std::numeric_limits<Real>::min() * 16;
  constexpr Real kEpsilon = std::numeric_limits<Real>::epsilon();
  constexpr int kMaxSteps = 100000;
  Real f = a * (a * y - b * x + 1) / (a + 1);
  if (f == 0) f = kTiny;
  Real c = f;
  Real d = 0;
  for (int m = 1; m <= kMaxSteps; ++m) {
    const Real denominator = a + 2 * m - 1;
    const Real an =
        (a + m - 1) * (a + b + m - 1) * m * (b - m) * x * x / (denominator * denominator);
    const Real bn = m + m * (b - m) * x / denominator +
                    (a + m) * (a * y - b * x + 1 + m * (2 - x)) / (a + 2 * m + 1);
    d = bn + an * d;
    if (d == 0) d = kTiny;
    c = bn + an / c;
    if (c == 0) c = kTiny;
    d = 1 / d;
    const Real delta = c * d;
    f *= delta;
    if (std::fabs(delta - 1) <= kEpsilon) break;
  }
  return f;
}

// I_x(a, b), the regularized incomplete beta function, for a, b > 0 and
// x + y = 1 with both in [0, 1].
Real regularized_beta(Real a, Real b, Real x, Real y) {
  if (x <= 0) return 0;
  if (y <= 0) return 1;
  if (x < (a + 1) / (a + b + 2)) return power_terms(a, b, x, y) / beta_fraction(a, b, x, y);
  return 1 - power_terms(b, a, y, x) / beta_fraction(b, a, y, x);
}

// P(T > t) for t >= 0.
Real t_tail_above_zero(Real t, Real df) {
  const Real t2 = t * t;
  return 0.5L * regularized_beta(df / 2, 0.5L, df / (df + t2), t2 / (df + t2));
}

// The density of Student's t at t.
Real t_density(Real t, Real df) {
  return std::exp(-log_beta(df / 2, 0.5L) - 0.5L * std::log(df) -
                  (df + 1) / 2 * std::log1p(t * t / df));
}

}  // namespace

double normal_tail(double z) {
  return static_cast<double>(0.5L * std::erfc(static_cast<Real>(z) / std::sqrt(2.0L)));
}

double student_t_tail(double t, double df) {
  if (!(df > 0) || std::isnan(t)) return kNaN;
  if (std::isinf(df)) return normal_tail(t);
  if (std::isinf(t)) return t > 0 ? 0 : 1;
  const Real p = t_tail_above_zero(std::fabs(static_cast<Real>(t)), df);
  return static_cast<double>(t >= 0 ? p : 1 - p);
}

double student_t_upper(double tail, double df) {
  if (!(df > 0) || !(tail > 0) || !(tail < 1)) return kNaN;
  if (tail > 0.5) return -student_t_upper(1 - tail, df);
  if (tail == 0.5) return 0;
  // Newton's method from t = 0: the tail is convex and falling for t > 0,
  // so each step lands at or below the root, and they rise to it.
  // Near the root the steps shrink quadratically until the rounding of
  // the tail stops them shrinking: the search ends there.
  Real t = 0;
  Real previous = std::numeric_limits<Real>::infinity();
  const Real wanted = tail;
  constexpr int kMaxSteps = 500;
  for (int i = 0; i < kMaxSteps; ++i) {
    const Real step = (t_tail_above_zero(t, df) - wanted) / t_density(t, df);
    const Real size = std::fabs(step);
    if (!std::isfinite(step) || (size < 1e-9L * t && size >= previous)) break;
    t += step;
    previous = size;
    if (size <= t * std::numeric_limits<double>::epsilon()) break;
  }
  return static_cast<double>(t);
}

double binomial_two_sided_half(std::uint64_t k, std::uint64_t n) {
  if (k > n || n > kMaxExactTrials) return kNaN;
  const std::uint64_t fewer = k < n - k ? k : n - k;
  // The sum of C(n, i) for i <= fewer, exactly: at most 2^n, which fits.
  std::uint64_t choose = 1;
  std::uint64_t sum = 1;
  for (std::uint64_t i = 1; i <= fewer; ++i) {
    choose = choose * (n - i + 1) / i;  // exact: C(n, i - 1) (n - i + 1) is a multiple of i
    sum += choose;
  }
  const Real p = 2 * static_cast<Real>(sum) / std::ldexp(1.0L, static_cast<int>(n));
  return static_cast<double>(p < 1 ? p : 1);
}

}  // namespace warlab
