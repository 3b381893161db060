#include "picture.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "subprocess.h"

#if SVGPLOT_HAVE_PNG
#include <png.h>
#endif

namespace picture {
namespace {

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
bool white(const unsigned char* p) { return p[0] > 250 && p[1] > 250 && p[2] > 250; }

// The rows and columns of the frame's four lines: the outermost rows and
// columns that hold a dark run of at least 40% of the picture's size.
struct Frame {
  int left = -1, right = -1, top = -1, bottom = -1;
};

int longest_dark_run(const Image& im, int fixed, bool row) {
  int best = 0, run = 0;
  const int n = row ? im.width : im.height;
  for (int i = 0; i < n; ++i) {
    run = dark(row ? im.at(i, fixed) : im.at(fixed, i)) ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

Frame find_frame(const Image& im) {
  Frame f;
  for (int y = 0; y < im.height; ++y) {
    if (longest_dark_run(im, y, true) * 10 < im.width * 4) continue;
    if (f.top < 0) f.top = y;
    f.bottom = y;
  }
  for (int x = 0; x < im.width; ++x) {
    if (longest_dark_run(im, x, false) * 10 < im.height * 4) continue;
    if (f.left < 0) f.left = x;
    f.right = x;
  }
  return f;
}

// The picture as the data says it should be, measured from the frame: the
// plot area runs from the frame's left column to past its right one, and
// from its top row to past its bottom one.
class Plot {
 public:
  Plot(const Image& im, const Frame& f, const svgplot::Bins& bins) : im_(im), f_(f), bins_(bins) {}

  std::size_t slots() const { return bins_.counts.size() + (bins_.tail > 0 ? 2 : 0); }
  double slot_width() const {
    return static_cast<double>(f_.right + 1 - f_.left) / static_cast<double>(slots());
  }
  double height() const { return f_.bottom + 1 - f_.top; }
  double slot_middle(std::size_t i) const {
    return f_.left + (static_cast<double>(i) + 0.5) * slot_width();
  }

  // Where the line of value v belongs: the middle of its unit, or the tail
  // bar's middle.
  double value_x(double v) const {
    const double nb = static_cast<double>(bins_.counts.size());
    const double last =
        static_cast<double>(bins_.first) + nb * static_cast<double>(bins_.width) - 1;
    if (bins_.tail > 0 && v >= last + 1) return slot_middle(bins_.counts.size() + 1);
    const double units =
        (v + 0.5 - static_cast<double>(bins_.first)) / static_cast<double>(bins_.width);
    return f_.left + std::clamp(units, 0.0, nb) * slot_width();
  }

  // The height in px of the bar of colour c in slot i, 0 for none: from the
  // bottom of the plot area to the topmost pixel of that colour, in the one
  // of three columns across the slot that shows it tallest and nearly solid
  // (a marker line may cross a bar, never all three columns).
  double bar_height(std::size_t i, Rgb c) const {
    double best = 0;
    for (double offset : {-0.25, 0.0, 0.25}) {
      const int x = static_cast<int>(std::floor(slot_middle(i) + offset * slot_width()));
      int top = -1, filled = 0;
      for (int y = f_.top + 1; y < f_.bottom; ++y) {
        if (!near(im_.at(x, y), c)) continue;
        if (top < 0) top = y;
        ++filled;
      }
      if (top >= 0 && filled * 10 >= (f_.bottom - top) * 9)
        best = std::max(best, double(f_.bottom + 1 - top));
    }
    return best;
  }

  // The columns inside the frame of which at least share of the inner rows
  // have colour c.
  std::vector<int> line_columns(Rgb c, double share) const {
    std::vector<int> found;
    for (int x = f_.left + 1; x < f_.right; ++x) {
      int n = 0;
      for (int y = f_.top + 1; y < f_.bottom; ++y) n += near(im_.at(x, y), c);
      if (n >= share * (f_.bottom - f_.top - 1)) found.push_back(x);
    }
    return found;
  }

  bool inside(int x, int y) const {
    return x >= f_.left && x <= f_.right && y >= f_.top && y <= f_.bottom;
  }

 private:
  const Image& im_;
  Frame f_;
  const svgplot::Bins& bins_;
};

std::string str(double x) {
  std::ostringstream s;
  s << x;
  return s.str();
}

// Every slot's bar: present exactly where the bin holds games, and as tall
// as the scale that the data calls for says, within 2.5 px.
void check_bars(const Plot& plot, const svgplot::Bins& bins, std::vector<std::string>& out) {
  struct Bar {
    std::size_t slot;
    std::uint64_t count;
    double height;
  };
  const Rgb bar = colour(svgplot::kBarColour), tail = colour(svgplot::kTailColour);
  std::vector<Bar> bars;
  for (std::size_t i = 0; i < plot.slots(); ++i) {
    const bool is_tail = bins.tail > 0 && i == bins.counts.size() + 1;
    const std::uint64_t n = i < bins.counts.size() ? bins.counts[i] : is_tail ? bins.tail : 0;
    const double h = std::max(plot.bar_height(i, bar), plot.bar_height(i, tail));
    const double wrong_colour = is_tail ? plot.bar_height(i, bar) : plot.bar_height(i, tail);
    if (n == 0 && h > 0) out.push_back("slot " + std::to_string(i) + " is empty but has a bar");
    if (n > 0 && h == 0)
      out.push_back("slot " + std::to_string(i) + " has no bar for " + std::to_string(n) +
                    " games");
    if (n > 0 && wrong_colour > 0)
      out.push_back("slot " + std::to_string(i) + " has a bar of the wrong colour");
    if (n > 0 && h > 0) bars.push_back({i, n, h});
  }
  if (bars.empty()) return;
  const auto [lo, hi] = std::minmax_element(
      bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.count < b.count; });
  const bool log = hi->count > lo->count * svgplot::kLogScaleRatio;
  if (hi->height < 0.75 * plot.height())
    out.push_back("the tallest bar reaches only " + str(hi->height) + " px");
  if (log && lo->height < 3)
    out.push_back("the least bar is " + str(lo->height) + " px tall on a log scale");
  for (const Bar& b : bars) {
    double want = static_cast<double>(b.count) / static_cast<double>(hi->count) * hi->height;
    if (log) {
      const double span =
          std::log10(static_cast<double>(hi->count)) - std::log10(static_cast<double>(lo->count));
      const double at =
          std::log10(static_cast<double>(b.count)) - std::log10(static_cast<double>(lo->count));
      want = lo->height + at / span * (hi->height - lo->height);
    }
    if (std::abs(b.height - want) > 2.5) {
      out.push_back("slot " + std::to_string(b.slot) + ": bar of " + str(b.height) + " px, want " +
                    str(want) + (log ? " (log scale)" : " (linear)"));
    }
  }
}

void check_line(const Plot& plot, const char* what, Rgb c, double share, double want_x,
                std::vector<std::string>& out) {
  const std::vector<int> cols = plot.line_columns(c, share);
  if (cols.empty()) {
    out.push_back(std::string("no ") + what + " line");
    return;
  }
  for (int x : cols) {
    if (std::abs(x + 0.5 - want_x) > 2) {
      out.push_back(std::string(what) + " line at column " + std::to_string(x) +
                    ", want x = " + str(want_x));
    }
  }
}

}  // namespace

std::string find_renderer() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string exe = (dir.empty() ? "." : dir) + "/rsvg-convert";
    if (access(exe.c_str(), X_OK) == 0) return exe;
  }
  return "";
}

bool can_decode() { return SVGPLOT_HAVE_PNG; }

bool render(const std::string& renderer, const std::string& svg, const std::string& png_path,
            Image& image, std::string& error) {
  const std::string svg_path = png_path + ".svg";
  std::ofstream(svg_path, std::ios::binary) << svg;
  const testsupport::Outcome o =
      testsupport::run_program({renderer, "--format=png", "-o", png_path, svg_path});
  if (o.status != 0) {
    error = "rsvg-convert exited with " + std::to_string(o.status) + ": " + o.err;
    return false;
  }
#if SVGPLOT_HAVE_PNG
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, png_path.c_str()) == 0) {
    error = std::string("cannot read the PNG: ") + png.message;
    return false;
  }
  png.format = PNG_FORMAT_RGB;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb.assign(PNG_IMAGE_SIZE(png), 0);
  const png_color background{255, 255, 255};  // what shows through transparent pixels
  if (png_image_finish_read(&png, &background, image.rgb.data(), 0, nullptr) == 0) {
    error = std::string("cannot decode the PNG: ") + png.message;
    png_image_free(&png);
    return false;
  }
  return true;
#else
  (void)image;
  error = "built without libpng";
  return false;
#endif
}

std::vector<std::string> problems(const svgplot::Histogram& h, const Image& image) {
  std::vector<std::string> out;
  if (image.width != svgplot::kWidth || image.height != svgplot::kHeight) {
    out.push_back("picture of " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                  " px");
    return out;
  }
  long ink = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) ink += !white(image.at(x, y));
  }
  if (ink * 200 < long{image.width} * image.height) out.push_back("the picture is blank");

  const Frame f = find_frame(image);
  if (f.left < 0 || f.top < 0 || f.right - f.left < image.width / 2 ||
      f.bottom - f.top < image.height / 2) {
    out.push_back("no frame around the plot area");
    return out;
  }
  int title_ink = 0;
  for (int y = 0; y < f.top - 50; ++y) {
    for (int x = 0; x < image.width; ++x) title_ink += dark(image.at(x, y));
  }
  if (!h.title.empty() && title_ink < 20) out.push_back("no title above the plot");
  // A title too wide for the picture is cut at both edges: ink in the
  // outermost columns of its rows.
  int edge_ink = 0;
  for (int y = 0; y < f.top - 50; ++y) {
    for (int x : {0, 1, image.width - 2, image.width - 1}) edge_ink += dark(image.at(x, y));
  }
  if (edge_ink > 0) out.push_back("the title runs off the picture");

  const svgplot::Bins bins = svgplot::make_bins(h.counts);
  if (bins.counts.empty()) return out;
  const Plot plot(image, f, bins);
  check_bars(plot, bins, out);

  const Rgb bar = colour(svgplot::kBarColour), tail = colour(svgplot::kTailColour);
  long stray = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (!plot.inside(x, y) && (near(image.at(x, y), bar) || near(image.at(x, y), tail))) ++stray;
    }
  }
  if (stray > 0) out.push_back(std::to_string(stray) + " pixels of bar colour outside the frame");

  const double median_x = plot.value_x(static_cast<double>(h.median));
  const double mean_x = plot.value_x(h.mean);
  // The dashed mean line, drawn last, leaves the median line solid only in
  // its gaps where the two meet.
  const double median_share = std::abs(median_x - mean_x) < 3 ? 0.3 : 0.8;
  check_line(plot, "median", colour(svgplot::kMedianColour), median_share, median_x, out);
  check_line(plot, "mean", colour(svgplot::kMeanColour), 0.45, mean_x, out);
  return out;
}

}  // namespace picture
