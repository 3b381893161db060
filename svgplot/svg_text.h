// The texts and numbers that go into the SVG document, written the same way
// on every machine: no locale, no printf, and no libm function whose last
// bit may differ between systems. Nothing here can fail or throw, except
// std::bad_alloc.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace svgplot::text {

// text ready for element content or a quoted attribute: &, <, >, " and '
// become entities, and bytes that are not UTF-8, encode a surrogate or
// code point XML 1.0 forbids (control characters other than tab, line feed
// and carriage return; U+FFFE, U+FFFF) become U+FFFD, one for each byte.
std::string escape_xml(std::string_view text);

// n in decimal, grouped in threes by a thin space (U+2009) from 10 000 up,
// as SI writes numbers: "9999", "10 000", "1 000 000".
std::string number(std::uint64_t n);

// x rounded to `decimals` digits after the point (0 to 17), its whole part
// grouped as number() groups it: "263.47", "1 000 000 006.50". Negative zero
// is written "0.00". A value that is not finite gives "nan" or "inf".
std::string number(double x, int decimals);

// A coordinate or length in px: two decimals, trailing zeros and a trailing
// point dropped ("12.5", "300"), never "-0".
std::string px(double x);

// The base-10 logarithm of x > 0 from IEEE additions, multiplications and
// divisions only, correct to a few units in the last place.
double log10(double x);

// About how wide text is in px at font size font_px in a sans-serif face,
// for placing labels so that they do not overlap.
double width(std::string_view text, double font_px);

// The font size for text to fit in room px: font_px when it fits, else the
// size that width() says fills the room, in steps of 1/4 px so that the
// document does not change with the last bit of a division. Bold text runs
// about a tenth wider than width() counts, and is allowed for.
double fitting_font(std::string_view text, double font_px, double room, bool bold);

}  // namespace svgplot::text
