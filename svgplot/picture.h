// Test helpers: render an SVG document with a real renderer, decode the
// PNG, and compare what is drawn with the data it was drawn from.
#pragma once

#include <string>
#include <vector>

#include "histogram.h"

namespace picture {

// rsvg-convert's path when it is on PATH, else "".
std::string find_renderer();

// True when the tests were built with libpng, so that PNGs can be read.
bool can_decode();

// An RGB picture, row by row from the top.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;  // 3 bytes a pixel

  const unsigned char* at(int x, int y) const {
    return &rgb[3 * (static_cast<std::size_t>(y) * width + x)];
  }
};

// Renders svg with renderer to png_path and decodes it. On failure returns
// false and says why in error (the renderer's own message when it refused).
bool render(const std::string& renderer, const std::string& svg, const std::string& png_path,
            Image& image, std::string& error);

// What in image disagrees with h: one line a fault, empty when the picture
// shows h. Checked: the picture is not blank and has the black frame; each
// bar of make_bins(h.counts) stands in its slot with its height (linear in
// its count, or in the count's logarithm when the rule at kLogScaleRatio
// says so), its tallest bar reaches near the top, every empty slot is
// empty and no bar colour lies outside the frame; the median's solid line
// and the mean's dashed line stand where their values are; there is ink
// where the title goes.
std::vector<std::string> problems(const svgplot::Histogram& h, const Image& image);

}  // namespace picture
