#include "summary.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "random.h"

namespace warplay {

namespace {

constexpr int kMaxRows = 12;   // histogram rows up to the 99th percentile
constexpr int kBarWidth = 40;  // characters of the longest bar

using u64 = std::uint64_t;
using ull = unsigned long long;

double ratio(u64 part, u64 whole) { return static_cast<double>(part) / static_cast<double>(whole); }

double percent(u64 part, u64 whole) { return 100.0 * static_cast<double>(part) / static_cast<double>(whole); }

int digits(u64 n) { return std::snprintf(nullptr, 0, "%llu", static_cast<ull>(n)); }

// The smallest width of 1, 2 or 5 times a power of ten with which the
// lengths first to last fall in at most kMaxRows rows of that width, each
// row starting at a multiple of it.
int row_width(int first, int last) {
  for (int scale = 1;; scale *= 10) {
    for (int step : {1, 2, 5}) {
      if (last / (step * scale) - first / (step * scale) < kMaxRows) return step * scale;
    }
  }
}

// Rows of equal width from the shortest game to the 99th percentile, and a
// last row for all longer games, if there are any. Bars are scaled to the
// fullest row, rounded, and a row with any game shows at least one #.
void append_histogram(std::string& text, const Tally& tally) {
  const std::vector<u64>& lengths = tally.length_counts();
  const auto shortest = static_cast<int>(
      std::find_if(lengths.begin(), lengths.end(), [](u64 n) { return n != 0; }) - lengths.begin());
  const int p99 = tally.battles_percentile(99);
  const int width = row_width(shortest, p99);
  const int first = shortest / width;
  const int body = p99 / width + 1;  // rows 0 to body - 1, of which first is the first shown
  const int rows = tally.max_battles() / width >= body ? body + 1 : body;
  std::vector<u64> counts(static_cast<std::size_t>(rows), 0);
  for (std::size_t b = 0; b < lengths.size(); ++b) {
    counts[std::min(b / static_cast<std::size_t>(width), counts.size() - 1)] += lengths[b];
  }
  const u64 most = *std::max_element(counts.begin(), counts.end());
  const int label = digits(static_cast<u64>(body) * static_cast<u64>(width));
  const int count = digits(most);

  text += "game length in battles:\n";
  for (int i = first; i < rows; ++i) {
    const u64 n = counts[static_cast<std::size_t>(i)];
    int bar = static_cast<int>((n * 2 * kBarWidth + most) / (2 * most));
    if (n > 0 && bar == 0) bar = 1;
    char range[48];
    if (i < body) {
      std::snprintf(range, sizeof range, "%*d-%-*d", label, i * width, label, (i + 1) * width - 1);
    } else {
      std::snprintf(range, sizeof range, "%*d+", label, i * width);
    }
    char line[128];
    std::snprintf(line, sizeof line, "  %-*s %*llu", 2 * label + 1, range, count, static_cast<ull>(n));
    text += line;
    if (bar > 0) {
      text += ' ';
      text.append(static_cast<std::size_t>(bar), '#');
    }
    text += '\n';
  }
}

}  // namespace

std::string format_summary(const Tally& tally, std::uint64_t seed) {
  const u64 games = tally.games();
  const int count = digits(games);
  char line[256];  // the longest line, with every figure at its widest, is under 150
  std::string text;

  std::snprintf(line, sizeof line, "%llu games from seed %llu\n", static_cast<ull>(games), static_cast<ull>(seed));
  text += line;
  const struct {
    const char* name;
    u64 count;
  } outcomes[] = {{"player 1 wins", tally.wins(1)}, {"player 2 wins", tally.wins(2)}, {"drawn", tally.draws()}};
  for (const auto& o : outcomes) {
    std::snprintf(line, sizeof line, "  %-13s %*llu %5.1f%%\n", o.name, count, static_cast<ull>(o.count),
                  percent(o.count, games));
    text += line;
  }
  std::snprintf(line, sizeof line, "battles per game: mean %.1f, median %d, 99th percentile %d, max %d\n",
                ratio(tally.total_battles(), games), tally.battles_percentile(50), tally.battles_percentile(99),
                tally.max_battles());
  text += line;
  std::snprintf(line, sizeof line, "wars per game: mean %.1f, max %d\n", ratio(tally.total_wars(), games),
                tally.max_wars());
  text += line;
  std::snprintf(line, sizeof line, "longest game: warplay --seed %llu\n",
                static_cast<ull>(game_seed(seed, tally.longest_game())));
  text += line;
  append_histogram(text, tally);
  return text;
}

}  // namespace warplay
