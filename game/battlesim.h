/*
 * battlesim: complete games of two-player War under one fixed, deterministic
 * rule set, with a trace of every battle written to a log stream.
 *
 * Rules. The deck is dealt alternately, player 1 first. In a battle each
 * player puts its front card face up on its battle stack; equal faces start
 * a war (up to three more cards each, player 1's first) for as long as the
 * faces are equal and a hand still holds cards. The strictly higher face
 * wins for player 1; anything else, a final tie included, goes to player 2.
 * The winner takes the loser's stack, then its own, each from the top down.
 * Only faces decide, compared as signed integers; suits are carried along.
 *
 * Ownership. The deck queue, the statistics record and the log stream
 * belong to the caller; the library never frees the deck, never closes or
 * flushes the stream, and only ever adds to the record. playwar makes and
 * frees its own hands and battle stacks. The library keeps no state.
 *
 * Failure. Nothing is reported: write errors on the log are ignored, and so
 * is a deck file that read_deck cannot open or read (see there). Running out
 * of memory, in read_deck's open of the file too, ends the process through
 * the card library's fatal report "pilekit: out of memory" (exit status 1).
 * Calling start_battle with an empty hand, or end_battle with an empty
 * stack, is misuse and ends the process through the same report.
 *
 * Link with pilekit.o.
 */
#ifndef BATTLESIM_H
#define BATTLESIM_H

#include <stdio.h>

#include "pilekit.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results summed over any number of games. The caller sets the starting
 * values (normally zero); playwar only adds. A game that never ends adds its
 * battles and wars but no winner, so drawn games are the games played minus
 * winner[0] minus winner[1]. Sums wrap around rather than overflow. */
typedef struct warstats {
  int winner[2]; /* games won by player 1 and by player 2 */
  int battles;   /* battles played */
  int wars;      /* wars fought */
} warstats;

PILEKIT_STATIC_ASSERT(sizeof(warstats) == 4 * sizeof(int), "warstats is four ints");
PILEKIT_STATIC_ASSERT(offsetof(warstats, battles) == 2 * sizeof(int) &&
                          offsetof(warstats, wars) == 3 * sizeof(int),
                      "warstats is winner[2], battles, wars");

/* Appends one card per whitespace-separated token of the file filename to
 * the rear of deck, in file order (cards already in deck stay in front).
 * Each token is read as str2card reads it; a token longer than 1023
 * characters makes its card from its first 1023 and the rest of the word is
 * skipped. A file that cannot be opened for lack of memory is fatal, as
 * every allocation failure: "pilekit: out of memory" and exit status 1. A
 * file that cannot be opened for any other reason leaves deck unchanged and
 * is not reported, and neither is a read error, which ends the reading like
 * the end of the file: callers that care open and read the file themselves
 * first, as war_example does. */
void read_deck(const char *filename, queue *deck);

/* Moves every card of deck, alternately, to the rear of hand1 and hand2,
 * hand1 first; deck ends empty. */
void deal2(queue *deck, queue *hand1, queue *hand2);

/* Plays one battle's cards from the hands q1, q2 onto the stacks s1, s2,
 * writing "War N" to logfile for each war. Returns the number of wars.
 * Both hands must hold a card (fatal otherwise); in a game both stacks start
 * empty. */
int start_battle(queue *q1, queue *q2, stack *s1, stack *s2, FILE *logfile);

/* Writes the battle's verdict to logfile and moves the loser's stack, then
 * the winner's, into the winner's hand. Both stacks must hold a card. */
void end_battle(queue *q1, queue *q2, stack *s1, stack *s2, FILE *logfile);

/* Deals deck (leaving it empty, not freed) and plays the whole game, writing
 * every battle and a closing line to logfile, then adds the game to stats.
 * A game whose hands come back to an earlier position (same faces in the
 * same order) can never end; it is stopped with the closing line
 * "Draw after B battles W wars: the game repeats every P battles". */
void playwar(queue *deck, warstats *stats, FILE *logfile);

#ifdef __cplusplus
}
#endif

#endif /* BATTLESIM_H */
