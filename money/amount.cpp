// The int at the front of a text, read like atoi, saturating at the ends of int.
#include "amount.h"

#include <climits>

namespace {

// White space as isspace() sees it in the C locale.
bool is_c_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

extern "C" int parse_amount(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (is_c_space(*p)) ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  // The magnitude stops growing once it passes every int's, so it cannot overflow.
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  long long magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (magnitude <= limit) magnitude = magnitude * 10 + (*p - '0');
  }
  if (magnitude > limit) magnitude = limit;
  return static_cast<int>(negative ? -magnitude : magnitude);
}
