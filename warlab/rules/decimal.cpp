#include "rules/decimal.h"

namespace warlab {

std::string parse_count(std::string_view text, std::uint64_t min, std::uint64_t max,
                        std::uint64_t& value) {
  if (text.empty()) return "a number is needed";
  // Appended to, not "'" + std::string(text): g++ 12 at -O3 takes that
  // insert at the front for an overlapping copy (-Wrestrict, an error in the
  // release preset).
  const std::string quoted = std::string(1, '\'').append(text).append(1, '\'');
  std::uint64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return quoted + " is not a whole number (digits 0-9 only)";
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (n > (max - digit) / 10)
      return quoted + " is too large (at most " + std::to_string(max) + ")";
    n = n * 10 + digit;
  }
  if (n < min) return quoted + " is too small (at least " + std::to_string(min) + ")";
  value = n;
  return "";
}

}  // namespace warlab
