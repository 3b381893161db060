// Drawing a histogram as SVG. Layout, top to bottom: the title; a row for
// the median's label and one for the mean's, each beside its line, so that
// no label hides a bar; the plot area in a black frame, with the count axis
// on its left and the value axis below, each with ticks, numbers and a
// label. Every number in the document is written
// by svg_text.h, so the bytes do not depend on the machine or the locale.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "histogram.h"
#include "nice.h"
#include "svg_text.h"

namespace svgplot {
namespace {

using u64 = std::uint64_t;
using text::px;

constexpr double kTitleBaseline = 28;
constexpr double kMarkerBaseline[2] = {52, 72};  // the median's row, the mean's
constexpr double kPlotTop = 84;
constexpr double kPlotBottom = kHeight - 76;
constexpr double kPlotRight = kWidth - 28;
constexpr double kYLabelBand = 30;  // left of the count axis's numbers
constexpr double kTick = 5;
constexpr double kTitleFont = 18;
constexpr double kLabelFont = 14;
constexpr double kTickFont = 12;
constexpr double kNoteFont = 11;
constexpr int kMaxXTicks = 10;
constexpr u64 kLinearTicks = 8;  // at most this many steps up the count axis

// The text of the document, written through a few element helpers.
class Svg {
 public:
  explicit Svg(const Histogram& h);
  void line(double x1, double y1, double x2, double y2, std::string_view attributes);
  void rect(double x, double y, double w, double h, std::string_view attributes);
  // content is escaped here; attributes are written as they are.
  void text(double x, double y, double font, std::string_view anchor, std::string_view content,
            std::string_view attributes = "");
  void raw(std::string_view s) { out_ += s; }
  std::string finish() &&;

 private:
  std::string out_;
};

Svg::Svg(const Histogram& h) {
  const std::string w = std::to_string(kWidth);
  const std::string ht = std::to_string(kHeight);
  out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + ht +
          "\" viewBox=\"0 0 " + w + " " + ht +
          "\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\">\n";
  out_ += "<title>" + text::escape_xml(h.title) + "</title>\n";
  out_ += "<rect width=\"" + w + "\" height=\"" + ht + "\" fill=\"#ffffff\"/>\n";
}

void Svg::line(double x1, double y1, double x2, double y2, std::string_view attributes) {
  out_ += "<line x1=\"" + px(x1) + "\" y1=\"" + px(y1) + "\" x2=\"" + px(x2) + "\" y2=\"" + px(y2) +
          "\"";
  if (!attributes.empty()) (out_ += ' ') += attributes;
  out_ += "/>\n";
}

void Svg::rect(double x, double y, double w, double h, std::string_view attributes) {
  out_ += "<rect x=\"" + px(x) + "\" y=\"" + px(y) + "\" width=\"" + px(w) + "\" height=\"" +
          px(h) + "\"";
  if (!attributes.empty()) (out_ += ' ') += attributes;
  out_ += "/>\n";
}

void Svg::text(double x, double y, double font, std::string_view anchor, std::string_view content,
               std::string_view attributes) {
  out_ +=
      "<text x=\"" + px(x) + "\" y=\"" + px(y) + "\" font-size=\"" + px(font) + "\" text-anchor=\"";
  out_ += anchor;
  out_ += '"';
  if (!attributes.empty()) (out_ += ' ') += attributes;
  out_ += '>' + text::escape_xml(content) + "</text>\n";
}

std::string Svg::finish() && {
  out_ += "</svg>\n";
  return std::move(out_);
}

// ---- the count axis ----

struct YTick {
  double y;
  std::string label;  // empty for a minor tick
};

// Where counts go up the plot area: linearly from 0 to a multiple of a
// step, or by their logarithm from half a decade below the least count's
// decade to a little above the greatest count.
struct YScale {
  bool log = false;
  double low = 0;  // the axis's ends: counts, or their log10 on a log scale
  double high = 1;
  u64 step = 1;  // linear only: the tick step and the top tick's count
  u64 top = 1;

  double y(double count) const {
    const double v = log ? text::log10(count) : count;
    return kPlotBottom - (v - low) / (high - low) * (kPlotBottom - kPlotTop);
  }
};

int decade_of(u64 n) {
  int d = 0;
  for (; n >= 10; n /= 10) ++d;
  return d;
}

YScale y_scale(u64 least, u64 most) {
  YScale s;
  // most > least * kLogScaleRatio, without a product that could wrap
  if (least <= most / kLogScaleRatio && most != least * kLogScaleRatio) {
    s.log = true;
    s.low = decade_of(least) - 0.5;
    const double top = text::log10(static_cast<double>(most));
    s.high = top + 0.04 * (top - s.low);
    return s;
  }
  const u64 at_least = most / kLinearTicks + (most % kLinearTicks != 0);
  while (s.step < at_least) s.step = next_nice(s.step);
  s.top = (most / s.step + (most % s.step != 0)) * s.step;
  s.high = static_cast<double>(s.top);
  return s;
}

std::vector<YTick> linear_ticks(const YScale& s) {
  std::vector<YTick> ticks;
  for (u64 v = 0; v <= s.top; v += s.step)
    ticks.push_back({s.y(static_cast<double>(v)), text::number(v)});
  return ticks;
}

// A major tick at each power of ten on the axis, minor ones at its 2 to 9
// times, none below one game.
std::vector<YTick> log_ticks(const YScale& s) {
  std::vector<YTick> ticks;
  for (u64 decade = 1;; decade *= 10) {  // ends by 10^19, as counts are at most 10^18
    for (u64 m = 1; m <= 9; ++m) {
      const double v = text::log10(static_cast<double>(m * decade));
      if (v > s.high) return ticks;
      if (v >= s.low)
        ticks.push_back({s.y(static_cast<double>(m * decade)), m == 1 ? text::number(decade) : ""});
    }
  }
}

// ---- the value axis ----

// Where values go across the plot area: one slot a main bin, then, with a
// tail, an empty slot and the tail bar's.
struct XScale {
  double left = 0;
  double right = kPlotRight;
  u64 first = 0;
  u64 width = 1;
  u64 bins = 0;
  bool tail = false;

  double slots() const { return static_cast<double>(bins + (tail ? 2 : 0)); }
  double slot() const { return (right - left) / slots(); }
  double slot_x(u64 i) const { return left + static_cast<double>(i) * slot(); }
  u64 last() const { return first + bins * width - 1; }
  double main_right() const { return slot_x(bins); }
  double tail_middle() const { return slot_x(bins + 1) + slot() / 2; }

  // The middle of value v (whole values stand for the unit from v to v + 1,
  // so a bin one value wide is centred on its value); the tail bar's
  // middle for a value beyond the main bins, when there is a tail.
  double x(double v) const {
    if (tail && v >= static_cast<double>(last()) + 1) return tail_middle();
    const double at =
        left + (v + 0.5 - static_cast<double>(first)) / static_cast<double>(width) * slot();
    return std::clamp(at, left, main_right());
  }
};

struct XTick {
  double x;
  std::string label;
};

// Ticks at the multiples of the least step (a multiple of 1, 2 or 5) that
// leaves room for the numbers, with at most kMaxXTicks of them.
std::vector<XTick> x_ticks(const XScale& s) {
  const double room = text::width(text::number(s.last()), kTickFont) + 14;
  u64 step = s.width;
  for (;; step = next_nice(step)) {
    const u64 from = s.first / step + (s.first % step != 0);
    const u64 count = s.last() / step >= from ? s.last() / step - from + 1 : 0;
    const double spacing = static_cast<double>(step) / static_cast<double>(s.width) * s.slot();
    if ((count <= kMaxXTicks && spacing >= room) || count <= 1) break;
  }
  std::vector<XTick> ticks;
  for (u64 v = (s.first / step + (s.first % step != 0)) * step; v <= s.last(); v += step) {
    ticks.push_back({s.x(static_cast<double>(v)), text::number(v)});
  }
  return ticks;
}

// The centre for a label of width w near x that keeps it inside the picture.
double inside(double x, double w) { return std::clamp(x, w / 2 + 2, kWidth - w / 2 - 2); }

// ---- the parts of the picture ----

void draw_y_axis(Svg& svg, const std::vector<YTick>& ticks, double left) {
  for (const YTick& t : ticks) {
    if (!t.label.empty()) svg.line(left, t.y, kPlotRight, t.y, "stroke=\"#e4e4e4\"");
  }
  for (const YTick& t : ticks) {
    const double len = t.label.empty() ? kTick * 0.6 : kTick;
    svg.line(left - len, t.y, left, t.y, "stroke=\"#000000\"");
    if (!t.label.empty())
      svg.text(left - kTick - 3, t.y + 4, kTickFont, "end", t.label, "fill=\"#222222\"");
  }
}

void draw_bars(Svg& svg, const Bins& bins, const XScale& xs, const YScale& ys) {
  const double gap = xs.slot() >= 4 ? 1 : 0;
  svg.raw("<g fill=\"" + std::string(kBarColour) + "\">\n");
  for (std::size_t i = 0; i < bins.counts.size(); ++i) {
    if (bins.counts[i] == 0) continue;
    const double top = ys.y(static_cast<double>(bins.counts[i]));
    svg.rect(xs.slot_x(i) + gap / 2, top, xs.slot() - gap, kPlotBottom - top, "");
  }
  svg.raw("</g>\n");
  if (bins.tail > 0) {
    const double top = ys.y(static_cast<double>(bins.tail));
    svg.rect(xs.slot_x(xs.bins + 1) + gap / 2, top, xs.slot() - gap, kPlotBottom - top,
             "fill=\"" + std::string(kTailColour) + "\"");
  }
}

// The tail bar's label, below it: its least value after "≥" (or its one
// value), and its greatest on a second line. Returns the first line's left
// edge, which the value axis's numbers must keep clear of.
double draw_tail_label(Svg& svg, const Bins& bins, const XScale& xs) {
  const std::string head = bins.tail_least == bins.tail_greatest
                               ? text::number(bins.tail_least)
                               : "\xE2\x89\xA5" + text::number(bins.tail_least);
  const double w = text::width(head, kTickFont);
  const double x = inside(xs.tail_middle(), w);
  svg.text(x, kPlotBottom + 18, kTickFont, "middle", head, "fill=\"#222222\"");
  if (bins.tail_least != bins.tail_greatest) {
    const std::string to = "to " + text::number(bins.tail_greatest);
    svg.text(inside(xs.tail_middle(), text::width(to, kNoteFont)), kPlotBottom + 31, kNoteFont,
             "middle", to, "fill=\"#222222\"");
  }
  svg.line(xs.tail_middle(), kPlotBottom, xs.tail_middle(), kPlotBottom + kTick,
           "stroke=\"#000000\"");
  return x - w / 2;
}

void draw_x_axis(Svg& svg, const std::vector<XTick>& ticks, double clear_from) {
  double free_from = 0;  // where the next number may start
  for (const XTick& t : ticks) {
    svg.line(t.x, kPlotBottom, t.x, kPlotBottom + kTick, "stroke=\"#000000\"");
    const double w = text::width(t.label, kTickFont);
    const double x = inside(t.x, w);
    if (x - w / 2 < free_from || x + w / 2 + 8 > clear_from) continue;
    svg.text(x, kPlotBottom + 18, kTickFont, "middle", t.label, "fill=\"#222222\"");
    free_from = x + w / 2 + 8;
  }
}

void draw_labels(Svg& svg, const Histogram& h, bool log, double left) {
  svg.text(kWidth / 2.0, kTitleBaseline, text::fitting_font(h.title, kTitleFont, kWidth - 24, true),
           "middle", h.title, "font-weight=\"bold\"");
  svg.text((left + kPlotRight) / 2, kHeight - 22, kLabelFont, "middle", h.x_label);
  const std::string y_label =
      log ? (h.y_label.empty() ? "log scale" : h.y_label + " (log scale)") : h.y_label;
  const double middle = (kPlotTop + kPlotBottom) / 2;
  svg.raw("<g transform=\"translate(" + px(kYLabelBand - 10) + " " + px(middle) +
          ") rotate(-90)\">\n");
  svg.text(0, 0, kLabelFont, "middle", y_label);
  svg.raw("</g>\n");
}

// A marker: a vertical line from its label's row down across the plot
// area at x, the label beside it in row `row` above the plot.
struct Marker {
  double x;
  int row;
  std::string label;
  const char* colour;
  const char* dash;  // a stroke-dasharray, or "" for a solid line
};

// Draws m with its label on the side that `avoid` (another marker's line,
// which crosses this row) is not on, where the label fits inside the
// picture; else on the side where it fits.
void draw_marker(Svg& svg, const Marker& m, double avoid) {
  std::string stroke = "stroke=\"" + std::string(m.colour) + "\" stroke-width=\"2\"";
  if (*m.dash != '\0') stroke += " stroke-dasharray=\"" + std::string(m.dash) + "\"";
  const double baseline = kMarkerBaseline[m.row];
  svg.line(m.x, baseline - 11, m.x, kPlotBottom, stroke);
  const double w = text::width(m.label, kTickFont);
  const bool fits_right = m.x + 6 + w <= kWidth - 2;
  const bool fits_left = m.x - 6 - w >= 2;
  const bool right = fits_right && (avoid <= m.x || !fits_left);
  svg.text(right ? m.x + 6 : m.x - 6, baseline, kTickFont, right ? "start" : "end", m.label,
           "fill=\"" + std::string(m.colour) + "\"");
}

double plot_left(const std::vector<YTick>& ticks) {
  double widest = 0;
  for (const YTick& t : ticks) widest = std::max(widest, text::width(t.label, kTickFont));
  return std::ceil(kYLabelBand + widest + kTick + 6);
}

void draw_frame(Svg& svg, double left) {
  svg.rect(left + 0.5, kPlotTop + 0.5, kPlotRight - left - 1, kPlotBottom - kPlotTop - 1,
           "fill=\"none\" stroke=\"#000000\"");
}

std::string render_empty(const Histogram& h) {
  Svg svg(h);
  const double left = plot_left({});
  draw_labels(svg, h, false, left);
  svg.text((left + kPlotRight) / 2, (kPlotTop + kPlotBottom) / 2, kLabelFont, "middle", "no games",
           "fill=\"#666666\"");
  draw_frame(svg, left);
  return std::move(svg).finish();
}

}  // namespace

std::string render_svg(const Histogram& h) {
  if (!std::isfinite(h.mean))
    throw std::invalid_argument("svgplot: the mean is not a finite number");
  const Bins bins = make_bins(h.counts);
  if (bins.counts.empty()) return render_empty(h);

  u64 least = bins.tail > 0 ? bins.tail : ~u64{0};
  u64 most = bins.tail;
  for (u64 c : bins.counts) {
    if (c > 0) least = std::min(least, c);
    most = std::max(most, c);
  }
  const YScale ys = y_scale(least, most);
  const std::vector<YTick> yticks = ys.log ? log_ticks(ys) : linear_ticks(ys);
  XScale xs;
  xs.left = plot_left(yticks);
  xs.first = bins.first;
  xs.width = bins.width;
  xs.bins = bins.counts.size();
  xs.tail = bins.tail > 0;

  Svg svg(h);
  draw_y_axis(svg, yticks, xs.left);
  draw_bars(svg, bins, xs, ys);
  const double clear_from = xs.tail ? draw_tail_label(svg, bins, xs) : 2.0 * kWidth;
  draw_x_axis(svg, x_ticks(xs), clear_from);
  draw_labels(svg, h, ys.log, xs.left);
  // A line at either end of the plot stays just inside the frame, so that
  // the frame, drawn last, never hides it.
  const auto marker_x = [&](double v) {
    return std::clamp(xs.x(v), xs.left + 1.5, kPlotRight - 1.5);
  };
  const Marker median{marker_x(static_cast<double>(h.median)), 0,
                      "median " + text::number(h.median), kMedianColour, ""};
  const Marker mean{marker_x(h.mean), 1, "mean " + text::number(h.mean, 2), kMeanColour, "7 4"};
  draw_marker(svg, median, median.x);
  draw_marker(svg, mean, median.x);
  draw_frame(svg, xs.left);
  return std::move(svg).finish();
}

}  // namespace svgplot
