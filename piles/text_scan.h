// Private to the suite's sources (never installed, never a module header):
// the C locale's white space and a decimal int that saturates instead of
// overflowing, for the readers of card texts, deck files, the quiz's number
// and the converter's amount.
//
// Every function is static inline, so a source that includes this header
// defines no external name with it: a call the compiler does not inline
// becomes a local symbol of that object, which the modules' symbol tests
// ignore. Nothing here calls anything, not even the C library.
#pragma once

#include <climits>

namespace text_scan {

// White space as isspace() sees it in the C locale: the blank, '\t', '\n',
// '\v', '\f' and '\r'. EOF and every other value are not.
static inline bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The decimal digits '0' to '9'; EOF is none of them.
static inline bool is_digit(int c) { return c >= '0' && c <= '9'; }

// A decimal int being read one digit at a time, from whatever source the
// caller takes its characters. The magnitude stops growing at the largest
// that an int of the sign can take (2^31 for a negative number, 2^31 - 1
// otherwise), so any number of digits saturates at INT_MIN or INT_MAX.
struct Decimal {
  bool negative = false;
  unsigned long long magnitude = 0;  // never above limit(negative)
};

// The largest magnitude an int of that sign can take.
static inline unsigned long long limit(bool negative) {
  return negative ? static_cast<unsigned long long>(INT_MAX) + 1 : INT_MAX;
}

// Appends the digit character c ('0' to '9') to d, saturating. The product
// cannot overflow: the magnitude is at most 2^31 before it.
static inline void add_digit(Decimal& d, int c) {
  d.magnitude = d.magnitude * 10 + static_cast<unsigned>(c - '0');
  if (d.magnitude > limit(d.negative)) d.magnitude = limit(d.negative);
}

// The int that d holds. The negative magnitude 2^31 is INT_MIN: the
// conversion of an unsigned value to int keeps its bits (C++20).
static inline int value(const Decimal& d) {
  const auto magnitude = static_cast<unsigned>(d.magnitude);
  return static_cast<int>(d.negative ? 0u - magnitude : magnitude);
}

// Reads the int at the front of text: white space skipped, an optional sign
// that must touch the digits, then every decimal digit, saturating. Returns
// the first character after the digits and stores the value in *out; returns
// null and stores nothing when no digit follows the white space and the
// sign. text must be a terminated text; it is only read.
static inline const char* scan_int(const char* text, int* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (is_space(*p)) ++p;
  Decimal d;
  if (*p == '+' || *p == '-') d.negative = *p++ == '-';
  if (!is_digit(*p)) return nullptr;
  for (; is_digit(*p); ++p) add_digit(d, *p);
  *out = value(d);
  return reinterpret_cast<const char*>(p);
}

}  // namespace text_scan
