/* A C caller of the War engine: plays the deck files given on the command
 * line, joined in order, writes the game's log to standard output and the
 * statistics record to standard error. */
#include <stdio.h>
#include <stdlib.h>

#include "battlesim.h"
#include "pilekit.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s DECK...\n", argc > 0 ? argv[0] : "war_example");
    return 2;
  }
  queue *deck = new_queue();
  for (int i = 1; i < argc; ++i) read_deck(argv[i], deck);

  warstats stats = {{0, 0}, 0, 0};
  playwar(deck, &stats, stdout);
  queue_free(deck);

  if (fflush(stdout) != 0 || ferror(stdout)) {
    perror("war_example: write error");
    return 1;
  }
  fprintf(stderr, "warstats: winner {%d, %d}, battles %d, wars %d\n", stats.winner[0],
          stats.winner[1], stats.battles, stats.wars);
  return 0;
}
