// A histogram of an exact distribution of whole numbers (such as battles per
// game) drawn as one SVG document. The library does no I/O: it returns the
// document's text, and the caller writes it where it likes.
//
// Costs. make_bins walks the distribution twice (once for the total and the
// bulk's end, once to fill the bins): linear in the number of distinct
// values, with at most about a hundred bins whatever the range. render_svg
// adds a constant amount of text per bin and per tick, so a document stays
// below about 60 kB.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace svgplot {

// (value, count) pairs: values strictly increasing and at most kMaxValue,
// every count above 0, and the counts' sum at most kMaxValue.
using Counts = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// The greatest value, and the most games, that can be plotted.
inline constexpr std::uint64_t kMaxValue = 1'000'000'000'000'000'000u;  // 10^18

// What to draw. Every text may hold any bytes: XML's special characters are
// escaped, and bytes that are not UTF-8 or that XML forbids are written as
// U+FFFD, so the document is always well formed.
struct Histogram {
  std::string title;         // e.g. "1000000 games from seed 1"
  std::string x_label;       // "battles per game"
  std::string y_label;       // "games"; " (log scale)" is added when the counts are drawn so
  Counts counts;             // the exact distribution; empty draws the frame and "no games"
  double mean = 0;           // marked with a dashed line; must be finite
  std::uint64_t median = 0;  // marked with a solid line
};

// The bars that make_bins chooses.
//
// Main bins all hold `width` consecutive values: bin i holds the values
// first + i * width to first + (i + 1) * width - 1. The width is the least
// of 1, 2 and 5 times a power of ten that needs at most kMaxBins bins from
// the least value to the end of the bulk, and `first` is the least value
// rounded down to a multiple of it. A range of fewer than kMinBins bins is
// widened with empty bins, evenly on both sides as far as 0 allows.
//
// The bulk ends at the greatest value unless the long tail would squeeze it:
// when the greatest value lies farther above the 99th percentile (nearest
// rank, as warplay counts it) than the 99th percentile lies above the least
// value, the main bins end at the bin that holds the 99th percentile and
// every longer value is folded into one tail bar, drawn after a gap and
// labelled with the least and greatest value it holds.
struct Bins {
  std::uint64_t first = 0;            // the least value of bin 0, a multiple of width
  std::uint64_t width = 1;            // 1, 2 or 5 times a power of ten
  std::vector<std::uint64_t> counts;  // games in each main bin; empty only for no games
  std::uint64_t tail = 0;             // games in the tail bar; 0 when there is none
  std::uint64_t tail_least = 0;       // the least and greatest value in the tail bar,
  std::uint64_t tail_greatest = 0;    // meaningful only while tail > 0
};

inline constexpr std::size_t kMaxBins = 100;
inline constexpr std::size_t kMinBins = 10;

// The bins of counts; no bins for an empty distribution. Throws
// std::invalid_argument when counts breaks the rules written at Counts.
Bins make_bins(const Counts& counts);

// Counts are drawn on a logarithmic scale exactly when the tallest bar
// (tail bar included) holds more than this many times the games of the
// least one that holds any.
inline constexpr std::uint64_t kLogScaleRatio = 100;

// The picture's fixed parts, which a reader of the image may rely on: its
// size in px, the frame around the plot area (black), the bars' fill, the
// tail bar's fill, and the colours of the median (solid) and mean (dashed)
// lines, which cross the whole height of the plot area.
inline constexpr int kWidth = 960;
inline constexpr int kHeight = 540;
inline constexpr char kBarColour[] = "#4a78b0";
inline constexpr char kTailColour[] = "#9ab8dc";
inline constexpr char kMedianColour[] = "#1b7f3b";
inline constexpr char kMeanColour[] = "#c0392b";

// The whole SVG document (UTF-8, ending with a newline): title, bars from
// make_bins, framed axes with ticks and numbers, axis labels, and the
// median and mean as labelled vertical lines. A value that lies in the
// tail is marked at the tail bar; one outside the plotted values at the
// nearer end. The same input gives the same bytes on every machine and in
// every locale. Throws std::invalid_argument as make_bins does, and for a
// mean that is not finite.
std::string render_svg(const Histogram& h);

}  // namespace svgplot
