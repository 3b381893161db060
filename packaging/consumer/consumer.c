/* Plays the deck file given as argument and splits 41 cents into coins,
 * through the installed modules. */
#include <stdio.h>

#include "battlesim.h"
#include "coins.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: consumer DECK\n");
    return 2;
  }
  queue *deck = new_queue();
  read_deck(argv[1], deck);
  warstats stats = {{0, 0}, 0, 0};
  playwar(deck, &stats, stdout);
  queue_free(deck);

  coins_t coins;
  if (set_coins(41, &coins) != 0) return 1;
  printf("41 cents: %d %d %d %d, total %d\n", coins.quarters, coins.dimes, coins.nickels,
         coins.pennies, total_coins(coins));
  return fflush(stdout) == 0 ? 0 : 1;
}
