// The number reader of quipquiz on any standard input, given as a memory
// stream: the value and whether one was read are checked against strtoll
// clamped to the range of int, and so is how much of the stream it consumed.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz_check.h"
#include "number_reader.h"

namespace {

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Where the reader must leave the stream when no number follows: after the
// white space and one sign, at the character that cannot begin the digits.
long after_space_and_sign(const char* text) {
  long i = 0;
  while (is_space(text[i])) ++i;
  if (text[i] == '+' || text[i] == '-') ++i;
  return i;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The stream holds every byte, zeros included; the reference reads the same
  // bytes as a C text, which ends at the first zero, where the reader stops
  // too (a zero is neither white space nor a digit).
  std::vector<char> bytes(data, data + size);
  bytes.push_back('\0');
  const char* text = bytes.data();

  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  const bool want_number = end != text;
  const long long want = value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value;

  FILE* in = fmemopen(bytes.data(), size, "r");
  FUZZ_CHECK(in != nullptr);
  constexpr int kUntouched = 0x5a5a5a5a;
  int got = kUntouched;
  const int status = read_int(in, &got);
  const long position = std::ftell(in);
  std::fclose(in);

  FUZZ_CHECK(status == 0 || status == 1);
  FUZZ_CHECK((status == 1) == want_number);
  if (want_number) {
    FUZZ_CHECK(got == want);
    FUZZ_CHECK(position == end - text);  // the character after the digits is put back
  } else {
    FUZZ_CHECK(got == kUntouched);
    FUZZ_CHECK(position == after_space_and_sign(text));
  }
  return 0;
}
