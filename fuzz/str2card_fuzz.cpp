// str2card on any text, checked against strtoll, and card2str of what it gives
// checked for its size, its text and how that text reads back.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_check.h"
#include "pilekit.h"

namespace {

// The card that "%d%c" would read, with a face beyond int saturated and a
// missing field 0, which is what str2card promises.
card reference_card(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  if (end == text) return card{0, '\0'};  // no digits where the face should be
  const long long face = value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value;
  return card{static_cast<int>(face), *end};
}

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Bytes after an embedded zero are simply never seen, as for any C text.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const card got = str2card(text.c_str());
  const card want = reference_card(text.c_str());
  FUZZ_CHECK(got.face == want.face);
  FUZZ_CHECK(got.suit == want.suit);

  // Exactly the characters the header asks callers for, on the heap so that
  // the sanitizer sees a write past them.
  constexpr size_t kCardTextSize = PILEKIT_CARD_TEXT_SIZE;
  const std::unique_ptr<char[]> buf(new char[kCardTextSize]);
  FUZZ_CHECK(card2str(got, buf.get()) == buf.get());
  char expected[32];
  std::snprintf(expected, sizeof expected, "%d%c", got.face, got.suit);
  FUZZ_CHECK(std::strlen(buf.get()) < kCardTextSize);
  FUZZ_CHECK(std::strcmp(buf.get(), expected) == 0);

  // A text whose suit is visible after the digits reads back as the same card.
  if (got.suit != '\0' && !is_space(got.suit) && !is_digit(got.suit)) {
    const card back = str2card(buf.get());
    FUZZ_CHECK(back.face == got.face);
    FUZZ_CHECK(back.suit == got.suit);
  }
  return 0;
}
