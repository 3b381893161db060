// Two exact distributions of whole numbers (such as the battles per game of
// the same games under two rule sets) drawn over each other as one SVG
// document: the first as bars, the second as a stepped outline on top, each
// as shares of its own games, so that runs of different sizes compare. The
// library does no I/O: it returns the document's text.
//
// Costs. As render_svg (histogram.h): linear in the distinct values of the
// two distributions, with at most about a hundred bins, and a document of
// a few tens of kB.
#pragma once

#include <cstdint>
#include <string>

#include "histogram.h"

namespace svgplot {

// One distribution and how to name it.
struct Series {
  std::string label;  // in the legend, e.g. "A: --war-cards 2"
  Counts counts;      // as Histogram's counts; empty for no games
  double mean = 0;    // marked with a dashed line of the series' colour; must be finite
};

struct Overlay {
  std::string title;    // e.g. "the same 1000000 games under two rule sets"
  std::string x_label;  // says what is left out, e.g. games that never end
  std::string y_label;  // e.g. "share of games (%)"
  Series first;         // drawn as bars
  Series second;        // drawn as a stepped outline over them
};

// The fixed parts a reader of the picture may rely on, beside the size,
// the frame and the tail rule of histogram.h: the first series' bars (and
// its tail bar) are filled with kFirstColour, the second's outline, a line
// 2 px wide over the top of each of its bins, is stroked with
// kSecondColour; each mean is a dashed line of its series' colour across
// the whole height of the plot area. Heights are linear in the share of
// the series' own games, from 0 at the bottom of the plot area.
inline constexpr char kFirstColour[] = "#4a78b0";
inline constexpr char kSecondColour[] = "#d35400";

// The bins both series are drawn in: make_bins of the two distributions
// added together, so that both are cut at the same values, the tail bar
// (the values above the bulk) included. Throws as make_bins does.
Bins overlay_bins(const Overlay& o);

// The whole SVG document (UTF-8, ending with a newline): title, legend,
// both series in the bins of overlay_bins, the framed axes with ticks and
// numbers, the axis labels and both means. Either series may be empty
// (the legend says so); both empty draw the frame and "no games". The same
// input gives the same bytes on every machine and in every locale. Throws
// std::invalid_argument as make_bins does, and for a mean that is not
// finite.
std::string render_overlay_svg(const Overlay& o);

}  // namespace svgplot
