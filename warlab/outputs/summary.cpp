/*
 * Turns the result of a run into the text summary that a person reads. format_summary() joins the
 * parts in order: the heading, with what was played, what is missing and how to resume, then the
 * shares of the outcomes, the battle and war figures, the longest game or deal, the cycles and a
 * histogram. Runs of games are treated as samples and get 95% intervals and a standard error,
 * while runs of deals get neither. Several helpers divide by a count without testing it, so
 * format_summary() leaves out the parts whose count is zero.
 */
#include "outputs/summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "decks/deals.h"

namespace warlab {

namespace {

constexpr std::uint64_t kMaxRows = 12;   // histogram rows up to the 99th percentile
constexpr std::uint64_t kBarWidth = 40;  // characters of the longest bar

using u64 = std::uint64_t;
using ull = unsigned long long;

double ratio(u64 part, u64 whole) { return static_cast<double>(part) / static_cast<double>(whole); }

double percent(u64 part, u64 whole) {
  return 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

// Given no buffer, snprintf() only returns the length it would write, such as 4 for 1234.
int digits(u64 n) { return std::snprintf(nullptr, 0, "%llu", static_cast<ull>(n)); }

// The smallest width of 1, 2 or 5 times a power of ten with which the
// lengths first to last fall in at most kMaxRows rows of that width, each
// row starting at a multiple of it.
u64 row_width(u64 first, u64 last) {
  // The rows needed are the difference of the two quotients plus one, hence the strict comparison.
  // For lengths 20 to 600, width 50 gives 12 - 0 = 12, one row too many, and width 100 gives 6 - 0
  // = 6, so 100 is returned.
  for (u64 scale = 1;; scale *= 10) {
    for (u64 step : {1, 2, 5}) {
      if (last / (step * scale) - first / (step * scale) < kMaxRows) return step * scale;
    }
  }
}

// Rows of equal width from the shortest game to the 99th percentile, and a
// last row for all longer games, if there are any. Bars are scaled to the
// fullest row, rounded, and a row with any game shows at least one #. Rows
// one battle wide are labelled with that one length.
void append_histogram(std::string& text, const Tally& tally) {
  const Distribution& lengths = tally.battles();
  const u64 shortest = lengths.min();
  const u64 p99 = lengths.percentile(99);
  // With a shortest game of 20, a 99th percentile of 600 and a longest game of 2500, width is 100,
  // first is 0 and body is 7. As 2500 / 100 = 25 is not below 7, rows becomes 8 and the last row
  // reads 700+. The min() below puts the game of 2500 in that row 7 rather than in row 25, past
  // the end of counts.
  const u64 width = row_width(shortest, p99);
  const u64 first = shortest / width;
  const u64 body = p99 / width + 1;  // rows 0 to body - 1, of which first is the first shown
  const u64 rows = lengths.max() / width >= body ? body + 1 : body;
  std::vector<u64> counts(static_cast<std::size_t>(rows - first), 0);
  lengths.for_each([&](u64 b, u64 n) {
    counts[static_cast<std::size_t>(std::min(b / width, rows - 1) - first)] += n;
  });
  const u64 most = *std::max_element(counts.begin(), counts.end());
  const int label = digits(width == 1 ? body - 1 : body * width);
  const int count = digits(most);

  text += "game length in battles:\n";
  for (u64 i = first; i < rows; ++i) {
    const u64 n = counts[static_cast<std::size_t>(i - first)];
    // Adding most before dividing by 2 * most rounds to the nearest whole character. With a
    // fullest row of 300, a row of 100 games gets 8300 / 600 = 13 characters, and a row of 1 game
    // gets 380 / 600 = 0, which the next line raises to 1. At least one game must have ended, or
    // most would be 0.
    auto bar = static_cast<int>((n * 2 * kBarWidth + most) / (2 * most));
    if (n > 0 && bar == 0) bar = 1;
    char range[64];
    const u64 start = i * width;
    if (i >= body) {
      std::snprintf(range, sizeof range, "%*llu+", label, static_cast<ull>(start));
    } else if (width == 1) {
      std::snprintf(range, sizeof range, "%*llu", label, static_cast<ull>(i));
    } else {
      const u64 end = start + width - 1;
      std::snprintf(range, sizeof range, "%*llu-%-*llu", label, static_cast<ull>(start), label,
                    static_cast<ull>(end));
    }
    char line[160];
    std::snprintf(line, sizeof line, "  %-*s %*llu", width == 1 ? label + 1 : 2 * label + 1, range,
                  count, static_cast<ull>(n));
    text += line;
    if (bar > 0) {
      text += ' ';
      text.append(static_cast<std::size_t>(bar), '#');
    }
    text += '\n';
  }
}

// The decimals of a summary's shares: at least 1, and enough that a sample's
// widest 95% interval spans several steps of the last digit, and that no
// nonzero share shows as zero; at most kMaxDecimals.
constexpr int kMaxDecimals = 9;
int share_decimals(const Tally& tally, bool sample) {
  const u64 games = tally.games();
  int decimals = 1;
  const auto need = [&decimals](double percent) {
    if (percent <= 0) return;
    // Takes the fewest decimals whose last digit is worth no more than percent: 0.03 has -log10 of
    // about 1.52 and needs 2. The 1e-9 keeps a rounding error at an exact power of ten, such as
    // 0.01, from adding a decimal.
    decimals = std::max(decimals, static_cast<int>(std::ceil(-std::log10(percent) - 1e-9)));
  };
  double widest = 0;  // half-width, in percent
  for (const OutcomeWords& o : kOutcomes) {
    const u64 n = tally.count(o.outcome);
    if (n > 0) need(percent(n, games));
    const Interval i = wilson_interval(n, games);
    widest = std::max(widest, 100 * (i.high - i.low) / 2);
  }
  // Only a sample shows its intervals, so only there do they ask for decimals.
  if (sample) need(widest);
  return std::min(decimals, kMaxDecimals);
}

// The standard error of the mean, from the squared deviations of each length weighted by how often
// it occurs. Lengths 10 and 14 with mean 12 give squares of 8, and the root of 8 / 1 / 2 is 2.
// Below two games n - 1 would not be positive, so the result is 0.
double standard_error(const Distribution& d, double mean) {
  const auto n = static_cast<long double>(d.count());
  if (d.count() < 2) return 0;
  long double squares = 0;
  d.for_each([&](u64 v, u64 k) {
    const long double x = static_cast<long double>(v) - mean;
    squares += x * x * static_cast<long double>(k);
  });
  return static_cast<double>(std::sqrt(squares / (n - 1) / n));
}

std::string heading(const RunResult& r, const Stop& stop) {
  const RunSetup& setup = r.setup;
  const bool games = setup.kind == RunKind::games;
  const u64 played = r.tally.games();
  std::string text;
  if (games) {
    text = count_of(played, "game") + " from seed " + std::to_string(setup.seed);
  } else {
    text = count_of(played, "deal") + " of " + count_of(setup.deck.size(), "card");
  }
  if (!setup.deck_options.empty()) text += " (" + setup.deck_options + ")";
  const char* unit = games ? "games" : "deals";
  // An incomplete result that was not interrupted is shown as a shard: its range is printed even
  // when it starts at 1, followed by the whole range it belongs to.
  const bool shard = !r.complete() && !stop.interrupted;
  if (!r.covered.empty() && (r.covered.front().first != 1 || shard)) {
    // A shard of the mirrors layout holds the pairs whose later deal it covers.
    const char* pairs = r.layout == Layout::mirrors && !r.complete() ? "the mirror pairs of " : "";
    text += std::string(", ") + pairs + unit + " " + std::to_string(r.covered.front().first) +
            " to " + std::to_string(r.covered.back().last);
    if (shard) {
      text += " of " + std::to_string(setup.first) + " to " + std::to_string(setup.last);
    }
  }
  text += '\n';
  if (r.partial) {
    std::string gaps;
    // next is the first number not yet accounted for, which needs r.covered in ascending order.
    // For a setup of 1 to 100 with 11 to 40 and 61 to 100 covered, the line reads "partial: games
    // 1 to 10, 41 to 60 missing".
    u64 next = setup.first;
    const auto gap = [&](u64 from, u64 to) {
      gaps += (gaps.empty() ? " " : ", ") + std::to_string(from) + " to " + std::to_string(to);
    };
    for (const Range& c : r.covered) {
      if (c.first > next) gap(next, c.first - 1);
      next = c.last + 1;
    }
    if (r.covered.empty() || r.covered.back().last < setup.last) gap(next, setup.last);
    text += std::string("partial: ") + unit + gaps + " missing\n";
  }
  if (const std::string rules = setup.rule_options(); !rules.empty())
    text += "rules:" + rules + "\n";
  if (stop.interrupted) {
    // For a plan of 1 to 1000 stopped with 400 covered, last is 400 and left is 600, so the advice
    // is --first 401 --games 600. With nothing covered, last is one before the plan's start, and
    // the advice repeats the whole plan.
    const u64 last = r.covered.empty() ? stop.planned_first - 1 : r.covered.back().last;
    const u64 left = stop.planned_last - last;
    text += (played == 0 ? std::string("interrupted before ") + (games ? "game " : "deal ") +
                               std::to_string(last + 1) + " finished"
                         : std::string("interrupted after ") + (games ? "game " : "deal ") +
                               std::to_string(last)) +
            ": " + count_of(left, games ? "game" : "deal") + " not played; ";
    if (stop.resume.empty()) {
      text += "resume with --first " + std::to_string(last + 1) +
              (games ? " --games " : " --deals ") + std::to_string(left) + "\n";
    } else {
      text += "resume with\n  " + stop.resume + "\n";
    }
  }
  return text;
}

// The command line that replays the longest game of a run of games.
std::string replay_of(const RunResult& r) {
  const GameResult& g = r.tally.longest_game();
  // The rules are appended with no separator, here and in heading(), so rule_options() has to
  // begin a text that is not empty with its own space.
  const std::string rules = r.setup.rule_options();
  std::string text = "warplay ";
  if (!rules.empty()) text += "--result ";
  text += "--seed " + std::to_string(g.seed);
  if (!r.setup.deck_options.empty()) text += " " + r.setup.deck_options;
  return text + rules;
}

// The deal as a deck line: its faces, with the suits of the deck's cards
// of each face handed out in turn.
std::string deal_line(const RunResult& r, u64 number) {
  std::vector<fastwar::Face> faces;
  for (const card& c : r.setup.deck) faces.push_back(c.face);
  std::string why;
  const std::optional<DealSpace> space = DealSpace::of(faces, why);
  // Deals are numbered from 1 to space->count(). A number outside that range, or a deck that gives
  // no deal space, yields "?" in place of the cards.
  if (!space || number == 0 || number > space->count()) return "?";
  space->deal(number, faces);
  std::vector<card> pool = r.setup.deck;
  std::string text;
  char buf[PILEKIT_CARD_TEXT_SIZE];
  for (fastwar::Face f : faces) {
    // The first card left with the face is used and then erased, so no card of the deck appears
    // twice in the line.
    const auto it =
        std::find_if(pool.begin(), pool.end(), [f](const card& c) { return c.face == f; });
    if (it == pool.end()) return "?";
    if (!text.empty()) text += ' ';
    text += card2str(*it, buf);
    pool.erase(it);
  }
  return text;
}

void append_cycles(std::string& text, const RunResult& r) {
  const auto& cycles = r.cycles.cycles();
  if (cycles.empty()) return;
  const char* noun = r.setup.kind == RunKind::games ? "game" : "deal";
  // The cycles are grouped by period, and the map lists the periods in ascending order. Two cycles
  // of period 12 reached by 3 and 5 games print as "period 12: 2 cycles, 8 games".
  std::map<u64, std::pair<u64, u64>> by_period;  // period: cycles, games
  u64 games = 0;
  for (const auto& [key, entry] : cycles) {
    auto& [count, n] = by_period[entry.period];
    ++count;
    n += entry.games;
    games += entry.games;
  }
  text += "cycles of the " + std::string(noun) +
          "s that never end: " + count_of(cycles.size(), "cycle") + ", " + count_of(games, noun) +
          "\n";
  for (const auto& [period, pair] : by_period) {
    text += "  period " + std::to_string(period) + ": " + count_of(pair.first, "cycle") + ", " +
            count_of(pair.second, noun) + "\n";
  }
}

}  // namespace

std::string count_of(u64 n, const char* noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// The 95% Wilson score interval for k successes in n trials, as fractions of 1. It keeps a width
// even when k is 0 or n: for 0 of 100 it runs from 0 to about 0.037. With no trials nothing is
// known, so it is the whole range.
Interval wilson_interval(u64 k, u64 n) {
  if (n == 0) return {0, 1};
  constexpr double z = 1.959963984540054;
  const double nn = static_cast<double>(n);
  const double p = static_cast<double>(k) / nn;
  const double denominator = 1 + z * z / nn;
  const double centre = (p + z * z / (2 * nn)) / denominator;
  const double half = z * std::sqrt(p * (1 - p) / nn + z * z / (4 * nn * nn)) / denominator;
  // Rounding can carry a bound slightly past 0 or 1, so both are clamped.
  return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

std::string format_summary(const RunResult& r, const Stop& stop) {
  const Tally& tally = r.tally;
  const bool sample = r.setup.kind == RunKind::games;
  const u64 games = tally.games();
  const int count = digits(games);
  char line[256];  // the longest line, with every figure at its widest, is under 200
  std::string text = heading(r, stop);
  if (games == 0) return text;

  // One number of decimals serves all outcomes, so their columns line up. The field of 4 +
  // decimals has room for 100, the point and the decimals.
  const int decimals = share_decimals(tally, sample);
  for (const OutcomeWords& o : kOutcomes) {
    const u64 n = tally.count(o.outcome);
    if (o.outcome == Outcome::unfinished && n == 0) continue;
    std::snprintf(line, sizeof line, "  %-13s %*llu %*.*f%%", o.label, count, static_cast<ull>(n),
                  4 + decimals, decimals, percent(n, games));
    text += line;
    if (sample) {
      const Interval i = wilson_interval(n, games);
      std::snprintf(line, sizeof line, "  (95%%: %.*f-%.*f%%)", decimals, 100 * i.low, decimals,
                    100 * i.high);
      text += line;
    }
    text += '\n';
  }
  // The means are taken over the games that ended, so the wording says so as soon as one did not.
  const char* per = sample ? (tally.ended() == games ? "game" : "game that ends")
                           : (tally.ended() == games ? "deal" : "deal that ends");
  if (tally.ended() == 0) {
    text += std::string("battles per ") + (sample ? "game" : "deal") + ": none ended\n";
  } else {
    const double mean = ratio(tally.total_battles(), tally.ended());
    std::snprintf(line, sizeof line, "battles per %s: mean %.1f", per, mean);
    text += line;
    if (sample) {
      std::snprintf(line, sizeof line, " (standard error %.2f)",
                    standard_error(tally.battles(), mean));
      text += line;
    }
    std::snprintf(line, sizeof line, ", median %llu, 99th percentile %llu, max %llu\n",
                  static_cast<ull>(tally.battles_percentile(50)),
                  static_cast<ull>(tally.battles_percentile(99)),
                  static_cast<ull>(tally.max_battles()));
    text += line;
    std::snprintf(line, sizeof line, "wars per %s: mean %.1f, max %llu\n", per,
                  ratio(tally.total_wars(), tally.ended()), static_cast<ull>(tally.max_wars()));
    text += line;
    if (sample) {
      text += "longest game: " + replay_of(r) + "\n";
    } else {
      const GameResult& g = tally.longest_game();
      text += "longest deal: number " + std::to_string(g.number) + ", " +
              count_of(g.battles, "battle") + ": " + deal_line(r, g.number) + "\n";
    }
  }
  append_cycles(text, r);
  // Without a game that ended there is no shortest length or fullest row to scale by.
  if (tally.ended() != 0) append_histogram(text, tally);
  return text;
}

}  // namespace warlab
