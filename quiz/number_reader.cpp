// One decimal int read from a stream the way "%d" accepts it, saturating.
#include "number_reader.h"

#include <climits>
#include <cstdio>

namespace {

bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

extern "C" int read_int(std::FILE* in, int* value) {
  int c = std::getc(in);
  while (is_space(c)) c = std::getc(in);
  const bool negative = c == '-';
  if (c == '-' || c == '+') c = std::getc(in);
  if (!is_digit(c)) {
    if (c != EOF) std::ungetc(c, in);
    return 0;
  }
  // The magnitude is capped at 2^31, which both bounds need, so it never
  // overflows.
  const unsigned long long cap = static_cast<unsigned long long>(INT_MAX) + 1;
  unsigned long long magnitude = 0;
  for (; is_digit(c); c = std::getc(in)) {
    magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
    if (magnitude > cap) magnitude = cap;
  }
  if (c != EOF) std::ungetc(c, in);
  if (negative) {
    *value = magnitude == cap ? INT_MIN : -static_cast<int>(magnitude);
  } else {
    *value = magnitude >= cap ? INT_MAX : static_cast<int>(magnitude);
  }
  return 1;
}
