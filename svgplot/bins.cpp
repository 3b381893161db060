// Choosing the bars of a histogram: see Bins in histogram.h.
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "histogram.h"
#include "nice.h"

namespace svgplot {
namespace {

using u64 = std::uint64_t;

[[noreturn]] void refuse(const std::string& why) { throw std::invalid_argument("svgplot: " + why); }

// The number of games; refuses counts that break the rules of Counts.
u64 checked_total(const Counts& counts) {
  u64 total = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const auto [value, n] = counts[i];
    if (value > kMaxValue) refuse("value " + std::to_string(value) + " above 10^18");
    if (i > 0 && value <= counts[i - 1].first) {
      refuse("value " + std::to_string(value) + " after " + std::to_string(counts[i - 1].first));
    }
    if (n == 0) refuse("no games of value " + std::to_string(value));
    if (n > kMaxValue - total) refuse("more than 10^18 games");
    total += n;
  }
  return total;
}

// The 99th percentile by nearest rank: the least value with at most
// total / 100 games above it.
u64 percentile_99(const Counts& counts, u64 total) {
  const u64 above_allowed = total / 100;
  u64 seen = 0;
  for (const auto& [value, n] : counts) {
    seen += n;
    if (total - seen <= above_allowed) return value;
  }
  return counts.back().first;
}

u64 bins_needed(u64 least, u64 greatest, u64 width) { return greatest / width - least / width + 1; }

u64 nice_width(u64 least, u64 greatest) {
  u64 w = 1;
  while (bins_needed(least, greatest, w) > kMaxBins) w = next_nice(w);
  return w;
}

// Widens bins to kMinBins bins, half of the missing ones below as far as 0
// allows and the rest above.
void widen(Bins& bins, u64 n) {
  if (n >= kMinBins) {
    bins.counts.assign(n, 0);
    return;
  }
  const u64 missing = kMinBins - n;
  const u64 below = std::min(missing / 2, bins.first / bins.width);
  bins.first -= below * bins.width;
  bins.counts.assign(kMinBins, 0);
}

}  // namespace

Bins make_bins(const Counts& counts) {
  const u64 total = checked_total(counts);
  Bins bins;
  if (counts.empty()) return bins;

  const u64 least = counts.front().first;
  const u64 greatest = counts.back().first;
  const u64 p99 = percentile_99(counts, total);
  const u64 bulk_end = greatest - p99 > p99 - least ? p99 : greatest;

  bins.width = nice_width(least, bulk_end);
  bins.first = least / bins.width * bins.width;
  widen(bins, bins_needed(least, bulk_end, bins.width));

  const u64 last = bins.first + bins.counts.size() * bins.width - 1;  // no wrap: values <= 10^18
  for (const auto& [value, n] : counts) {
    if (value <= last) {
      bins.counts[(value - bins.first) / bins.width] += n;
    } else {
      if (bins.tail == 0) bins.tail_least = value;
      bins.tail += n;
      bins.tail_greatest = value;
    }
  }
  return bins;
}

}  // namespace svgplot
