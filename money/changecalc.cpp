// Coin functions, first form: quotient and remainder per coin with / and %,
// and each count read from its field as a signed byte.
#include "coins.h"

int set_coins(int cents, coins_t* coins) {
  if (cents < 0 || cents > 99) return 1;
  int rest = cents;
  coins->quarters = static_cast<int8_t>(rest / 25);
  rest %= 25;
  coins->dimes = static_cast<int8_t>(rest / 10);
  rest %= 10;
  coins->nickels = static_cast<int8_t>(rest / 5);
  rest %= 5;
  coins->pennies = static_cast<int8_t>(rest);
  return 0;
}

int total_coins(coins_t coins) {
  return coins.quarters * 25 + coins.dimes * 10 + coins.nickels * 5 + coins.pennies;
}
