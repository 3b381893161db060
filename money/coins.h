/* Coin functions: an amount of 0 to 99 cents split into quarters, dimes,
 * nickels and pennies, and a record of coin counts added back up.
 *
 * Two object modules implement this one interface: changecalc.o and
 * changecalc_alt.o. Each defines exactly set_coins and total_coins and
 * references no other symbol, so a program links one of them, never both.
 * Neither function prints, allocates, keeps state or fails in any way other
 * than the status of set_coins; both run in constant time.
 *
 * The header compiles as C17 and as C++. */
#ifndef MONEY_COINS_H
#define MONEY_COINS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define COINS_STATIC_ASSERT static_assert
extern "C" {
#else
#define COINS_STATIC_ASSERT _Static_assert
#endif

/* Four coin counts, one byte each, in this order and with nothing between
 * them. The record belongs to its caller. Any byte values are legal to hold
 * and to total; set_coins writes quarters 0-3, dimes 0-2, nickels 0-1 and
 * pennies 0-4. Passed by value, the record travels as one 32-bit word whose
 * bits 0-7 are quarters, 8-15 dimes, 16-23 nickels and 24-31 pennies. */
typedef struct coins_t {
  int8_t quarters; /* 25 cents each */
  int8_t dimes;    /* 10 cents each */
  int8_t nickels;  /*  5 cents each */
  int8_t pennies;  /*  1 cent each */
} coins_t;

COINS_STATIC_ASSERT(sizeof(coins_t) == 4, "coins_t must be four bytes");
COINS_STATIC_ASSERT(offsetof(coins_t, quarters) == 0, "quarters is byte 0");
COINS_STATIC_ASSERT(offsetof(coins_t, dimes) == 1, "dimes is byte 1");
COINS_STATIC_ASSERT(offsetof(coins_t, nickels) == 2, "nickels is byte 2");
COINS_STATIC_ASSERT(offsetof(coins_t, pennies) == 3, "pennies is byte 3");

/* Splits cents into coins, largest coin first (the greedy split), and writes
 * all four counts into *coins. Returns 0 on success. Returns 1 when cents is
 * below 0 or above 99, and then writes nothing: all four bytes of *coins keep
 * what they held. coins must point to a writable record (it is not tested);
 * no reference to it is kept. */
int set_coins(int cents, coins_t *coins);

/* Returns the value of the coins in cents:
 * quarters*25 + dimes*10 + nickels*5 + pennies, summed in int. Accepts any
 * record and cannot fail or overflow. For counts 0 to 127 (so for every record
 * set_coins fills) both modules agree. For a byte of 128 to 255 they differ:
 * changecalc reads every count as a signed byte (-128 to 127), changecalc_alt
 * reads every count as an unsigned byte (0 to 255). A dimes byte of 255
 * totals -10 in changecalc and 2550 in changecalc_alt. */
int total_coins(coins_t coins);

#undef COINS_STATIC_ASSERT

#ifdef __cplusplus
}
#endif

#endif /* MONEY_COINS_H */
