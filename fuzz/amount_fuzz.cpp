// The amount conversion of changemaker on any argument text, checked against
// strtoll clamped to the range of int.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "amount.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An argument ends at its first zero byte, like this copy's C text.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const long long value = std::strtoll(text.c_str(), nullptr, 10);  // 0 without digits
  const long long want = value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value;
  FUZZ_CHECK(parse_amount(text.c_str()) == want);
  return 0;
}
