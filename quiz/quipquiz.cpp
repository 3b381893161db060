// quipquiz: shows the first half of a sentence, asks for the position of its
// ending in the choice table, prints the chosen text and says whether it was
// the right one. Reads one number from standard input, ignores its arguments,
// and writes only to standard output; exit status 0 after a verdict, 1 when
// no number was read or the output could not be written.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "number_reader.h"
#include "output.h"
#include "quipbank.h"

extern "C" {
// The right ending: the program's own copy, equal byte for byte to one entry
// of the table and to no other. Compared by contents, never by address.
constinit const char* correct =
    "C++ makes it harder, but when you do, it blows away your whole leg.";
}

namespace {

constexpr char kProgram[] = "quipquiz";

// Passes on the result of a standard output call. When it reports failure
// (every call used here returns a negative value then), ends the program at
// once: one line on standard error naming the reason, exit status 1.
void checked(int result) {
  if (result < 0) std::exit(progsupport::report_write_error(kProgram, errno));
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
  const bool got_number = read_int(stdin, &number) != 0;
  checked(std::putchar('\n'));
  if (!got_number) {
    checked(std::puts("No, no: enter a NUMBER"));
    return progsupport::finish_stdout(kProgram, 1);
  }

  const char* chosen = get_it(number);
  checked(std::printf("%d: %s\n", number, chosen));
  checked(std::putchar('\n'));
  checked(std::puts(std::strcmp(chosen, correct) == 0 ? "Correct!"
                                                      : "Have a nice tall glass of ... NOPE."));
  return progsupport::finish_stdout(kProgram, 0);
}
