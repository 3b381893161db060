#include "svg_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>

namespace svgplot::text {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr char kThinSpace[] = "\xE2\x80\x89";    // U+2009

// The length of the UTF-8 sequence that starts at s[i] and encodes a code
// point XML 1.0 allows, or 0 when it does not.
std::size_t allowed_sequence(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char lead = byte(0);
  std::size_t len = 0;
  std::uint32_t cp = 0;
  if (lead < 0x80) {
    len = 1, cp = lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2, cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3, cp = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4, cp = lead & 0x07u;
  } else {
    return 0;
  }
  if (s.size() - i < len) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(k) & 0xC0u) != 0x80u) return 0;
    cp = (cp << 6) | (byte(k) & 0x3Fu);
  }
  const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  const bool control = cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r';
  const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
  if (overlong || control || surrogate || cp == 0xFFFE || cp == 0xFFFF || cp > 0x10FFFF) return 0;
  return len;
}

const char* entity(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&apos;";
    default:
      return nullptr;
  }
}

// digits (an optional '-', then decimal digits, then perhaps a fraction)
// with its whole part grouped in threes when it has five digits or more.
std::string grouped(std::string_view digits) {
  const std::size_t sign = !digits.empty() && digits[0] == '-' ? 1 : 0;
  const std::size_t point = std::min(digits.find('.'), digits.size());
  const std::size_t whole = point - sign;
  if (whole < 5) return std::string(digits);
  std::string out(digits.substr(0, sign));
  for (std::size_t k = 0; k < whole; ++k) {
    if (k > 0 && (whole - k) % 3 == 0) out += kThinSpace;
    out += digits[sign + k];
  }
  out += digits.substr(point);
  return out;
}

// x in fixed notation with `decimals` digits after the point; exact and
// locale-free, as std::to_chars is.
std::string fixed(double x, int decimals) {
  char buf[400];  // the longest double in fixed notation, with 17 decimals
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
  std::string s(buf, r.ptr);
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

}  // namespace

std::string escape_xml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = allowed_sequence(text, i);
    if (len == 0) {
      out += kReplacement;
      ++i;
    } else if (const char* e = entity(text[i])) {
      out += e;
      ++i;
    } else {
      out.append(text, i, len);
      i += len;
    }
  }
  return out;
}

std::string number(std::uint64_t n) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  return grouped(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

std::string number(double x, int decimals) {
  if (!std::isfinite(x)) return std::isnan(x) ? "nan" : (x < 0 ? "-inf" : "inf");
  return grouped(fixed(x, decimals));
}

std::string px(double x) {
  std::string s = fixed(x, 2);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

double log10(double x) {
  // x = m * 2^e with m in [sqrt(1/2), sqrt(2)); ln m = 2 atanh(s) with
  // s = (m - 1) / (m + 1), |s| < 0.172, whose series has shrunk below
  // 1e-18 by the 21st power.
  constexpr double kLn2 = 0.693147180559945309417232121458176568;
  constexpr double kLn10 = 2.302585092994045684017991454684364208;
  constexpr double kSqrtHalf = 0.707106781186547524400844362104849039;
  int e = 0;
  double m = std::frexp(x, &e);  // exact: m in [1/2, 1)
  if (m < kSqrtHalf) {
    m *= 2;
    --e;
  }
  const double s = (m - 1) / (m + 1);
  const double s2 = s * s;
  double term = s;
  double sum = 0;
  for (int k = 1; k <= 21; k += 2) {
    sum += term / k;
    term *= s2;
  }
  return (e * kLn2 + 2 * sum) / kLn10;
}

double width(std::string_view text, double font_px) {
  double em = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (text.substr(i, 3) == kThinSpace) {
      em += 0.2;
      i += 2;
    } else if ((c & 0xC0u) == 0x80u) {
      continue;  // a continuation byte: its code point is counted already
    } else if (c == ' ' || c == '.' || c == ',') {
      em += 0.32;
    } else if (c >= 'A' && c <= 'Z') {
      em += 0.72;
    } else {
      em += 0.62;
    }
  }
  return em * font_px;
}

double fitting_font(std::string_view text, double font_px, double room, bool bold) {
  const double w = width(text, font_px) * (bold ? 1.1 : 1.0);
  if (w <= room) return font_px;
  // Whole quarters of a px below the exact fit: floor by conversion, as
  // font_px * room / w is positive and small.
  const double quarters = static_cast<double>(static_cast<long>(4 * font_px * room / w));
  return quarters < 4 ? 1 : quarters / 4;
}

}  // namespace svgplot::text
