/* A C caller of the War engine: plays the deck files given on the command
 * line, joined in order, writes the game's log to standard output and the
 * statistics record to standard error. read_deck says nothing of a file it
 * cannot open or read, so each file is opened and read here first, as
 * battlesim.h asks of callers that care: one that cannot be read is reported
 * with the reason, and the program ends with status 2 before any game. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "battlesim.h"
#include "pilekit.h"

/* Returns 0 when the file name can be opened and read to its end, else the
 * reason it cannot (an errno value). A directory opens but cannot be read. */
static int unreadable(const char *name) {
  errno = 0;
  FILE *f = fopen(name, "r");
  if (f == NULL) return errno != 0 ? errno : EIO;
  while (getc(f) != EOF) continue;
  int reason = ferror(f) ? (errno != 0 ? errno : EIO) : 0;
  fclose(f);
  return reason;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s DECK...\n", argc > 0 ? argv[0] : "war_example");
    return 2;
  }
  int unread = 0;
  for (int i = 1; i < argc; ++i) {
    int reason = unreadable(argv[i]);
    if (reason != 0) {
      fprintf(stderr, "war_example: cannot read '%s': %s\n", argv[i], strerror(reason));
      unread = 1;
    }
  }
  if (unread) return 2;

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
