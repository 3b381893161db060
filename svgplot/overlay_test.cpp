// Two distributions drawn over each other: the document, and the picture a
// real renderer makes of it, measured against the shares it was drawn from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "files.h"
#include "overlay.h"
#include "picture.h"

namespace {

using svgplot::Counts;
using svgplot::Overlay;
using u64 = std::uint64_t;

// A skewed distribution of about battles per game, shifted by `shift`.
Counts skewed(u64 games, u64 shift) {
  Counts c;
  for (u64 v = 1; v <= 60; ++v) {
    const u64 n = games * v * 40 / (v * v * v + 400) + 1;
    c.emplace_back(v * 5 + shift, n);
  }
  c.emplace_back(2000 + shift, 3);  // a long tail
  return c;
}

double mean_of(const Counts& c) {
  double sum = 0, n = 0;
  for (const auto& [v, k] : c) sum += static_cast<double>(v) * k, n += k;
  return n == 0 ? 0 : sum / n;
}

Overlay two(Counts a, Counts b) {
  Overlay o;
  o.title = "the same games under two rule sets";
  o.x_label = "battles per game that ends";
  o.y_label = "share of games (%)";
  o.first = {"A: --war-cards 3", a, mean_of(a)};
  o.second = {"B: --war-cards 2", b, mean_of(b)};
  return o;
}

TEST(SvgOverlay, IsOneWholeDocumentTheSameEachTime) {
  const Overlay o = two(skewed(1000, 0), skewed(3000, 20));
  const std::string svg = svgplot::render_overlay_svg(o);
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  EXPECT_EQ(svg, svgplot::render_overlay_svg(o));
  EXPECT_NE(svg.find("\xE2\x89\xA5"), std::string::npos) << "the tail bar's label";
  EXPECT_NE(svg.find("A: --war-cards 3, mean "), std::string::npos);

  Overlay nan = o;
  nan.second.mean = std::nan("");
  EXPECT_THROW(svgplot::render_overlay_svg(nan), std::invalid_argument);
  Overlay unsorted = o;
  std::swap(unsorted.first.counts[0], unsorted.first.counts[1]);
  EXPECT_THROW(svgplot::render_overlay_svg(unsorted), std::invalid_argument);
  const std::string none = svgplot::render_overlay_svg(two({}, {}));
  EXPECT_NE(none.find(">no games<"), std::string::npos);
  EXPECT_NE(svgplot::render_overlay_svg(two(skewed(10, 0), {})).find("B: --war-cards 2 (no games)"),
            std::string::npos);
}

struct Rgb {
  int r, g, b;
};
Rgb colour(const char* hex) {
  const long v = std::strtol(hex + 1, nullptr, 16);
  return {static_cast<int>(v >> 16 & 0xFF), static_cast<int>(v >> 8 & 0xFF),
          static_cast<int>(v & 0xFF)};
}
bool near(const unsigned char* p, Rgb c) {
  return std::abs(p[0] - c.r) + std::abs(p[1] - c.g) + std::abs(p[2] - c.b) < 60;
}
bool dark(const unsigned char* p) { return p[0] < 90 && p[1] < 90 && p[2] < 90; }

// The frame: the outermost rows and columns that are dark for 40% of the
// picture's width or height.
struct Frame {
  int left = -1, right = -1, top = -1, bottom = -1;
};
Frame frame_of(const picture::Image& im) {
  Frame f;
  for (int y = 0; y < im.height; ++y) {
    int n = 0;
    for (int x = 0; x < im.width; ++x) n += dark(im.at(x, y));
    if (n * 10 < im.width * 4) continue;
    if (f.top < 0) f.top = y;
    f.bottom = y;
  }
  for (int x = 0; x < im.width; ++x) {
    int n = 0;
    for (int y = 0; y < im.height; ++y) n += dark(im.at(x, y));
    if (n * 10 < im.height * 4) continue;
    if (f.left < 0) f.left = x;
    f.right = x;
  }
  return f;
}

// What in the picture disagrees with o: in the middle column of every slot
// that no mean line crosses, the top of the first series' bar and the
// second's outline stand at heights in proportion to their shares (scaled
// by the tallest of them, which must reach near the top of the frame).
std::vector<std::string> faults(const Overlay& o, const picture::Image& im) {
  const Frame f = frame_of(im);
  if (f.left < 0 || f.top < 0) return {"no frame"};
  const svgplot::Bins bins = svgplot::overlay_bins(o);
  const std::size_t slots = bins.counts.size() + (bins.tail > 0 ? 2 : 0);
  const double slot = static_cast<double>(f.right + 1 - f.left) / static_cast<double>(slots);
  // Each series' shares in the slots (the tail's in the last).
  std::vector<double> shares[2];
  const Counts* counts[2] = {&o.first.counts, &o.second.counts};
  for (int s = 0; s < 2; ++s) {
    shares[s].assign(slots, 0);
    double total = 0;
    for (const auto& [v, n] : *counts[s]) total += static_cast<double>(n);
    for (const auto& [v, n] : *counts[s]) {
      const u64 i = (v - bins.first) / bins.width;
      shares[s][i < bins.counts.size() ? i : slots - 1] += static_cast<double>(n) / total;
    }
  }
  const auto slot_of = [&](double v) { return (v + 0.5 - bins.first) / bins.width; };
  const Rgb first = colour(svgplot::kFirstColour), second = colour(svgplot::kSecondColour);
  struct Seen {
    std::size_t slot;
    int series;
    double share, height;
  };
  std::vector<Seen> seen;
  for (std::size_t i = 0; i < slots; ++i) {
    if (i + 1 == slots - 1 && bins.tail > 0) continue;  // the gap before the tail
    const double middle = f.left + (static_cast<double>(i) + 0.5) * slot;
    bool crossed = false;
    for (double mean : {o.first.mean, o.second.mean})
      crossed = crossed || std::fabs(slot_of(mean) - (static_cast<double>(i) + 0.5)) * slot < 5;
    if (crossed) continue;
    const int x = static_cast<int>(middle);
    int top_first = -1, rows_second = 0;
    double sum_second = 0;
    for (int y = f.top + 1; y < f.bottom; ++y) {
      if (top_first < 0 && near(im.at(x, y), first)) top_first = y;
      if (near(im.at(x, y), second)) ++rows_second, sum_second += y;
    }
    const auto height = [&](double y) { return f.bottom + 0.5 - y; };
    if (shares[0][i] > 0)
      seen.push_back({i, 0, shares[0][i], top_first < 0 ? 0 : height(top_first)});
    if (shares[1][i] > 0)
      seen.push_back({i, 1, shares[1][i], rows_second == 0 ? 0 : height(sum_second / rows_second)});
  }
  std::vector<std::string> out;
  double tallest = 0, most = 0;
  for (const Seen& s : seen) tallest = std::max(tallest, s.height), most = std::max(most, s.share);
  if (tallest < 0.6 * (f.bottom - f.top)) out.push_back("the tallest bin is low in the frame");
  for (const Seen& s : seen) {
    const double want = s.share / most * tallest;
    if (std::fabs(s.height - want) > 2.5)
      out.push_back("slot " + std::to_string(s.slot) + (s.series == 0 ? " first" : " second") +
                    ": " + std::to_string(s.height) + " px, not " + std::to_string(want));
  }
  return out;
}

TEST(SvgOverlay, ThePictureShowsBothSeries) {
  const std::string renderer = picture::find_renderer();
  if (renderer.empty()) GTEST_SKIP() << "rsvg-convert is not on PATH (Debian package librsvg2-bin)";
  if (!picture::can_decode()) GTEST_SKIP() << "built without libpng (Debian package libpng-dev)";
  testsupport::TempDir dir;
  const Overlay o = two(skewed(1000, 0), skewed(3000, 20));
  const auto picture_of = [&](const std::string& svg, const std::string& name) {
    picture::Image image;
    std::string error;
    EXPECT_TRUE(picture::render(renderer, svg, dir.path(name), image, error)) << error;
    return image;
  };
  const std::vector<std::string> found =
      faults(o, picture_of(svgplot::render_overlay_svg(o), "o.png"));
  EXPECT_TRUE(found.empty()) << found.size() << " faults, the first: " << found[0];
  // The check can fail: the series drawn the other way round.
  Overlay swapped = o;
  std::swap(swapped.first, swapped.second);
  EXPECT_FALSE(faults(o, picture_of(svgplot::render_overlay_svg(swapped), "swapped.png")).empty());
}

}  // namespace
