// changemaker <cents>: shows how an amount of 0 to 99 cents splits into
// quarters, dimes, nickels and pennies, and adds the coins back up.
//
// Only the first argument is used. It converts as atoi describes (leading
// white space, optional sign, digits up to the first non-digit, 0 when there
// are none), except that a value beyond the range of int saturates to INT_MAX
// or INT_MIN and is then refused like any other amount out of range.
//
// Exit status 0 after the coin lines; 1 after the usage or refusal line, or
// when standard output could not be written, which is reported on standard
// error. Nothing else goes to standard error.
#include <cerrno>
#include <cstdio>

#include "amount.h"
#include "coins.h"
#include "output.h"

namespace {

void print_usage(const char* name) {
  std::printf("usage: %s <cents>\n", name);
  std::puts(" <cents> : integer from 0 to 99");
}

// Returns 1 after printing the refusal line, 0 after the six coin lines.
int print_coins(int cents) {
  coins_t coins;
  if (set_coins(cents, &coins) != 0) {
    std::printf("Invalid cents %d: must be between 0 and 99\n", cents);
    return 1;
  }
  std::printf("%d cents is...\n", cents);
  std::printf("%d quarters\n", coins.quarters);
  std::printf("%d dimes\n", coins.dimes);
  std::printf("%d nickels\n", coins.nickels);
  std::printf("%d pennies\n", coins.pennies);
  std::printf("which is %d cents\n", total_coins(coins));
  return 0;
}

// The name the program was invoked by, or its own name when it was given none.
// Linux hands an empty argument vector to the program as one empty string, so
// an empty name counts as none.
const char* invocation_name(int argc, char** argv) {
  return argc > 0 && argv[0] && argv[0][0] ? argv[0] : "changemaker";
}

}  // namespace

int main(int argc, char** argv) {
  errno = 0;  // a failed write that sets no errno is then reported as EIO
  if (argc < 2) {
    print_usage(invocation_name(argc, argv));
    return progsupport::finish_stdout("changemaker", 1);
  }
  return progsupport::finish_stdout("changemaker", print_coins(parse_amount(argv[1])));
}
