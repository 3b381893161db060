// Drawing two distributions over each other. Layout, top to bottom: the
// title; the legend, a row a series, each naming its mean; the plot area
// in a black frame, with the share axis on its left and the value axis
// below, as in histogram.cpp. Every number in the document is written by
// svg_text.h, so the bytes do not depend on the machine or the locale.
#include "overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "nice.h"
#include "svg_text.h"

namespace svgplot {
namespace {

using u64 = std::uint64_t;
using text::px;

constexpr double kTitleBaseline = 28;
constexpr double kLegendBaseline[2] = {52, 72};
constexpr double kPlotTop = 84;
constexpr double kPlotBottom = kHeight - 76;
constexpr double kPlotRight = kWidth - 28;
constexpr double kYLabelBand = 30;
constexpr double kTick = 5;
constexpr double kTitleFont = 18;
constexpr double kLabelFont = 14;
constexpr double kTickFont = 12;
constexpr double kNoteFont = 11;
constexpr int kMaxXTicks = 10;
constexpr int kMaxYSteps = 8;

std::string attribute(std::string_view name, std::string_view value) {
  return std::string(name) + "=\"" + std::string(value) + "\"";
}

// The document's text, written through a few element helpers.
class Svg {
 public:
  explicit Svg(const std::string& title) {
    const std::string w = std::to_string(kWidth);
    const std::string h = std::to_string(kHeight);
    out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
            "\" viewBox=\"0 0 " + w + " " + h +
            "\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\">\n";
    out_ += "<title>" + text::escape_xml(title) + "</title>\n";
    out_ += "<rect width=\"" + w + "\" height=\"" + h + "\" fill=\"#ffffff\"/>\n";
  }
  void line(double x1, double y1, double x2, double y2, const std::string& attributes) {
    out_ += "<line x1=\"" + px(x1) + "\" y1=\"" + px(y1) + "\" x2=\"" + px(x2) + "\" y2=\"" +
            px(y2) + "\" " + attributes + "/>\n";
  }
  void rect(double x, double y, double w, double h, const std::string& attributes) {
    out_ += "<rect x=\"" + px(x) + "\" y=\"" + px(y) + "\" width=\"" + px(w) + "\" height=\"" +
            px(h) + "\"";
    if (!attributes.empty()) out_.append(" ").append(attributes);
    out_ += "/>\n";
  }
  void path(const std::string& d, const std::string& attributes) {
    out_.append("<path d=\"").append(d).append("\" ").append(attributes).append("/>\n");
  }
  // content is escaped here.
  void text(double x, double y, double font, std::string_view anchor, std::string_view content,
            const std::string& attributes = "") {
    out_ += "<text x=\"" + px(x) + "\" y=\"" + px(y) + "\" font-size=\"" + px(font) +
            "\" text-anchor=\"" + std::string(anchor) + "\"";
    // Appended piece by piece: g++ 12 at -O3 warns (-Wrestrict) on "x" + a
    // std::string here.
    if (!attributes.empty()) out_.append(" ").append(attributes);
    out_.append(">").append(text::escape_xml(content)).append("</text>\n");
  }
  void raw(std::string_view s) { out_ += s; }
  std::string finish() && {
    out_ += "</svg>\n";
    return std::move(out_);
  }

 private:
  std::string out_;
};

// counts of both series added, value by value.
Counts added(const Counts& a, const Counts& b) {
  Counts sum;
  sum.reserve(a.size() + b.size());
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && a[i].first < b[j].first)) {
      sum.push_back(a[i++]);
    } else if (i == a.size() || b[j].first < a[i].first) {
      sum.push_back(b[j++]);
    } else {
      sum.emplace_back(a[i].first, a[i].second + b[j].second);
      ++i, ++j;
    }
  }
  return sum;
}

// A series in the common bins: the share (in %) of its games in each main
// bin and in the tail bar.
struct Shares {
  std::vector<double> main;
  double tail = 0;
  u64 games = 0;
};

Shares shares_of(const Counts& counts, const Bins& bins) {
  Shares s;
  s.main.assign(bins.counts.size(), 0);
  std::vector<u64> in(bins.counts.size(), 0);
  u64 tail = 0;
  const u64 last = bins.first + bins.counts.size() * bins.width - 1;
  for (const auto& [value, n] : counts) {
    s.games += n;
    if (value <= last) {
      in[(value - bins.first) / bins.width] += n;
    } else {
      tail += n;
    }
  }
  if (s.games == 0) return s;
  const auto share = [&](u64 n) {
    return 100.0 * static_cast<double>(n) / static_cast<double>(s.games);
  };
  for (std::size_t i = 0; i < in.size(); ++i) s.main[i] = share(in[i]);
  s.tail = share(tail);
  return s;
}

// The share axis: from 0 to a whole number of steps, a step being 1, 2 or
// 5 times a power of ten (of percent), at most kMaxYSteps of them.
struct YScale {
  u64 mantissa = 1;  // the step is mantissa * 10^exponent %
  int exponent = 0;
  int steps = 1;
  // IEEE operations on exact powers of ten only, never pow(), whose last
  // bit may differ between systems.
  double step() const {
    double power = 1;
    for (int i = 0; i < (exponent < 0 ? -exponent : exponent); ++i) power *= 10;
    return exponent < 0 ? static_cast<double>(mantissa) / power
                        : static_cast<double>(mantissa) * power;
  }
  double top() const { return step() * steps; }
  double y(double share) const { return kPlotBottom - share / top() * (kPlotBottom - kPlotTop); }
};

YScale y_scale(double most) {
  YScale s;
  s.exponent = -6;  // a millionth of a percent: below any share of 10^18 games but one
  for (;;) {
    const double step = s.step();
    if (most <= step * kMaxYSteps) {
      s.steps = std::max(1, static_cast<int>(std::ceil(most / step - 1e-9)));
      return s;
    }
    const u64 next = next_nice(s.mantissa);
    if (next == 10) {
      s.mantissa = 1;
      ++s.exponent;
    } else {
      s.mantissa = next;
    }
  }
}

// The value axis, as histogram.cpp lays it out: a slot a main bin, then,
// with a tail, an empty slot and the tail bar's.
struct XScale {
  double left = 0;
  u64 first = 0;
  u64 width = 1;
  u64 bins = 0;
  bool tail = false;

  double slots() const { return static_cast<double>(bins + (tail ? 2 : 0)); }
  double slot() const { return (kPlotRight - left) / slots(); }
  double slot_x(u64 i) const { return left + static_cast<double>(i) * slot(); }
  u64 last() const { return first + bins * width - 1; }
  double tail_middle() const { return slot_x(bins + 1) + slot() / 2; }
  // The middle of value v, or the tail bar's middle for a value beyond the
  // main bins when there is a tail.
  double x(double v) const {
    if (tail && v >= static_cast<double>(last()) + 1) return tail_middle();
    const double at =
        left + (v + 0.5 - static_cast<double>(first)) / static_cast<double>(width) * slot();
    return std::clamp(at, left + 1.5, slot_x(bins) - 1.5);
  }
};

double inside(double x, double w) { return std::clamp(x, w / 2 + 2, kWidth - w / 2 - 2); }

void draw_y_axis(Svg& svg, const YScale& ys, double left) {
  const int decimals = std::max(0, -ys.exponent);
  for (int i = 0; i <= ys.steps; ++i) {
    const double share = ys.step() * i;
    const double y = ys.y(share);
    if (i > 0) svg.line(left, y, kPlotRight, y, "stroke=\"#e4e4e4\"");
    svg.line(left - kTick, y, left, y, "stroke=\"#000000\"");
    svg.text(left - kTick - 3, y + 4, kTickFont, "end", text::number(share, decimals),
             "fill=\"#222222\"");
  }
}

double plot_left(const YScale& ys) {
  const int decimals = std::max(0, -ys.exponent);
  const double widest = text::width(text::number(ys.top(), decimals), kTickFont);
  return std::ceil(kYLabelBand + widest + kTick + 6);
}

void draw_first(Svg& svg, const Shares& s, const XScale& xs, const YScale& ys) {
  const double gap = xs.slot() >= 4 ? 1 : 0;
  svg.raw("<g fill=\"" + std::string(kFirstColour) + "\">\n");
  for (std::size_t i = 0; i < s.main.size(); ++i) {
    if (s.main[i] <= 0) continue;
    const double top = ys.y(s.main[i]);
    svg.rect(xs.slot_x(i) + gap / 2, top, xs.slot() - gap, kPlotBottom - top, "");
  }
  if (xs.tail && s.tail > 0) {
    const double top = ys.y(s.tail);
    svg.rect(xs.slot_x(xs.bins + 1) + gap / 2, top, xs.slot() - gap, kPlotBottom - top, "");
  }
  svg.raw("</g>\n");
}

// The second series' outline: up from the bottom at the first main bin,
// across the top of each bin and down at the last; the tail bar's on its
// own.
void draw_second(Svg& svg, const Shares& s, const XScale& xs, const YScale& ys) {
  const std::string stroke = "fill=\"none\" stroke=\"" + std::string(kSecondColour) +
                             "\" stroke-width=\"2\" stroke-linejoin=\"miter\"";
  // Appended piece by piece: g++ 12 at -O3 warns (-Wrestrict) on "x" + a
  // std::string that a call returns.
  std::string d = "M";
  d.append(px(xs.slot_x(0))).append(" ").append(px(kPlotBottom));
  for (std::size_t i = 0; i < s.main.size(); ++i)
    d.append(" V").append(px(ys.y(s.main[i]))).append(" H").append(px(xs.slot_x(i + 1)));
  d.append(" V").append(px(kPlotBottom));
  svg.path(d, stroke);
  if (xs.tail && s.tail > 0) {
    svg.path("M" + px(xs.slot_x(xs.bins + 1)) + " " + px(kPlotBottom) + " V" + px(ys.y(s.tail)) +
                 " H" + px(xs.slot_x(xs.bins + 2)) + " V" + px(kPlotBottom),
             stroke);
  }
}

void draw_tail_label(Svg& svg, const Bins& bins, const XScale& xs) {
  const std::string head = bins.tail_least == bins.tail_greatest
                               ? text::number(bins.tail_least)
                               : "\xE2\x89\xA5" + text::number(bins.tail_least);
  svg.text(inside(xs.tail_middle(), text::width(head, kTickFont)), kPlotBottom + 18, kTickFont,
           "middle", head, "fill=\"#222222\"");
  if (bins.tail_least != bins.tail_greatest) {
    const std::string to = "to " + text::number(bins.tail_greatest);
    svg.text(inside(xs.tail_middle(), text::width(to, kNoteFont)), kPlotBottom + 31, kNoteFont,
             "middle", to, "fill=\"#222222\"");
  }
  svg.line(xs.tail_middle(), kPlotBottom, xs.tail_middle(), kPlotBottom + kTick,
           "stroke=\"#000000\"");
}

// Ticks at the multiples of the least step (a multiple of the bins' width)
// that leaves room for the numbers, at most kMaxXTicks of them, kept clear
// of the tail bar's label.
void draw_x_axis(Svg& svg, const XScale& xs) {
  const double room = text::width(text::number(xs.last()), kTickFont) + 14;
  u64 step = xs.width;
  for (;; step = next_nice(step)) {
    const u64 from = xs.first / step + (xs.first % step != 0);
    const u64 count = xs.last() / step >= from ? xs.last() / step - from + 1 : 0;
    const double spacing = static_cast<double>(step) / static_cast<double>(xs.width) * xs.slot();
    if ((count <= kMaxXTicks && spacing >= room) || count <= 1) break;
  }
  const double clear_from = xs.tail ? xs.slot_x(xs.bins) : 2.0 * kWidth;
  double free_from = 0;
  for (u64 v = (xs.first / step + (xs.first % step != 0)) * step; v <= xs.last(); v += step) {
    const double x = xs.x(static_cast<double>(v));
    svg.line(x, kPlotBottom, x, kPlotBottom + kTick, "stroke=\"#000000\"");
    const std::string label = text::number(v);
    const double w = text::width(label, kTickFont);
    const double at = inside(x, w);
    if (at - w / 2 < free_from || at + w / 2 + 8 > clear_from) continue;
    svg.text(at, kPlotBottom + 18, kTickFont, "middle", label, "fill=\"#222222\"");
    free_from = at + w / 2 + 8;
  }
}

// The legend: a swatch and the series' label and mean, a row each.
void draw_legend(Svg& svg, const Overlay& o) {
  const Series* series[2] = {&o.first, &o.second};
  for (int i = 0; i < 2; ++i) {
    const Series& s = *series[i];
    const double y = kLegendBaseline[i];
    const char* colour = i == 0 ? kFirstColour : kSecondColour;
    if (i == 0) {
      svg.rect(60, y - 10, 22, 11, attribute("fill", colour));
    } else {
      svg.line(60, y - 4.5, 82, y - 4.5, attribute("stroke", colour) + " stroke-width=\"2\"");
    }
    const std::string label = s.counts.empty()
                                  ? s.label + " (no games)"
                                  : s.label + ", mean " + text::number(s.mean, 2) + " (dashed)";
    svg.text(90, y, kTickFont, "start", label, "fill=\"#222222\"");
  }
}

void draw_labels(Svg& svg, const Overlay& o, double left) {
  svg.text(kWidth / 2.0, kTitleBaseline, text::fitting_font(o.title, kTitleFont, kWidth - 24, true),
           "middle", o.title, "font-weight=\"bold\"");
  svg.text((left + kPlotRight) / 2, kHeight - 22, kLabelFont, "middle", o.x_label);
  const double middle = (kPlotTop + kPlotBottom) / 2;
  svg.raw("<g transform=\"translate(" + px(kYLabelBand - 10) + " " + px(middle) +
          ") rotate(-90)\">\n");
  svg.text(0, 0, kLabelFont, "middle", o.y_label);
  svg.raw("</g>\n");
}

void draw_mean(Svg& svg, const Series& s, const XScale& xs, const char* colour, const char* dash) {
  if (s.counts.empty()) return;
  const double x = xs.x(s.mean);
  svg.line(
      x, kPlotTop, x, kPlotBottom,
      attribute("stroke", colour) + " stroke-width=\"2\" " + attribute("stroke-dasharray", dash));
}

void draw_frame(Svg& svg, double left) {
  svg.rect(left + 0.5, kPlotTop + 0.5, kPlotRight - left - 1, kPlotBottom - kPlotTop - 1,
           "fill=\"none\" stroke=\"#000000\"");
}

}  // namespace

Bins overlay_bins(const Overlay& o) { return make_bins(added(o.first.counts, o.second.counts)); }

std::string render_overlay_svg(const Overlay& o) {
  if (!std::isfinite(o.first.mean) || !std::isfinite(o.second.mean))
    throw std::invalid_argument("svgplot: a mean is not a finite number");
  make_bins(o.first.counts);  // refuses either series that breaks the rules of Counts
  make_bins(o.second.counts);
  const Bins bins = overlay_bins(o);
  Svg svg(o.title);
  if (bins.counts.empty()) {
    const double left = plot_left(YScale{});
    draw_legend(svg, o);
    draw_labels(svg, o, left);
    svg.text((left + kPlotRight) / 2, (kPlotTop + kPlotBottom) / 2, kLabelFont, "middle",
             "no games", "fill=\"#666666\"");
    draw_frame(svg, left);
    return std::move(svg).finish();
  }
  const Shares first = shares_of(o.first.counts, bins);
  const Shares second = shares_of(o.second.counts, bins);
  double most = std::max(first.tail, second.tail);
  for (double s : first.main) most = std::max(most, s);
  for (double s : second.main) most = std::max(most, s);
  const YScale ys = y_scale(most);
  XScale xs;
  xs.left = plot_left(ys);
  xs.first = bins.first;
  xs.width = bins.width;
  xs.bins = bins.counts.size();
  xs.tail = bins.tail > 0;

  draw_y_axis(svg, ys, xs.left);
  draw_first(svg, first, xs, ys);
  if (second.games > 0) draw_second(svg, second, xs, ys);
  if (xs.tail) draw_tail_label(svg, bins, xs);
  draw_x_axis(svg, xs);
  draw_mean(svg, o.first, xs, kFirstColour, "7 4");
  draw_mean(svg, o.second, xs, kSecondColour, "3 3");
  draw_legend(svg, o);
  draw_labels(svg, o, xs.left);
  draw_frame(svg, xs.left);
  return std::move(svg).finish();
}

}  // namespace svgplot
