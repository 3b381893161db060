// quipquiz: shows the first half of a sentence, asks for the position of its
// ending in the choice table, prints the chosen text and says whether it was
// the right one. Reads one number from standard input, ignores its arguments,
// and writes only to standard output; exit status 0 after a verdict, 1 when
// no number was read or the output could not be written.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "quipbank.h"

extern "C" {
// The right ending: the program's own copy, equal byte for byte to one entry
// of the table and to no other. Compared by contents, never by address.
constinit const char* correct = "C++ makes it harder, but when you do, it blows away your whole leg.";
}

namespace {

// Ends the program after output failed: one line on standard error naming
// the reason, then exit status 1.
[[noreturn]] void write_failed() {
  const int reason = errno != 0 ? errno : EIO;
  std::fprintf(stderr, "quipquiz: write error: %s\n", std::strerror(reason));
  std::exit(1);
}

// Passes on the result of a standard output call, ending the program when it
// reports failure (every call used here returns a negative value then).
void checked(int result) {
  if (result < 0) write_failed();
}

bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Reads one decimal int from `in` the way "%d" accepts it: white space (line
// ends included) skipped, an optional sign, then digits up to the first other
// character, which is put back; nothing after it is read. A value beyond the
// range of int saturates to INT_MAX or INT_MIN. Returns false, having stored
// nothing, when no digit follows (end of input, a letter, a lone sign).
bool read_int(std::FILE* in, int* value) {
  int c = std::getc(in);
  while (is_space(c)) c = std::getc(in);
  const bool negative = c == '-';
  if (c == '-' || c == '+') c = std::getc(in);
  if (!is_digit(c)) {
    if (c != EOF) std::ungetc(c, in);
    return false;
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
  return true;
}

}  // namespace

int main() {
  checked(std::puts("Complete this sentence by C++ creator Vellacort:"));
  checked(std::puts("C makes it easy to shoot yourself in the foot; ..."));
  checked(std::putchar('\n'));
  checked(std::printf("enter a number from 0 to %d: ", max_size()));
  // On a terminal the prompt must be visible before the program waits.
  checked(std::fflush(stdout));

  int number = 0;
  const bool got_number = read_int(stdin, &number);
  checked(std::putchar('\n'));
  if (!got_number) {
    checked(std::puts("No, no: enter a NUMBER"));
    checked(std::fflush(stdout));
    return 1;
  }

  const char* chosen = get_it(number);
  checked(std::printf("%d: %s\n", number, chosen));
  checked(std::putchar('\n'));
  checked(std::puts(std::strcmp(chosen, correct) == 0 ? "Correct!"
                                                      : "Have a nice tall glass of ... NOPE."));
  checked(std::fflush(stdout));
  return 0;
}
