// Whole War games played by the benchmark's own loops over deal2,
// start_battle and end_battle, to set playwar against: each has playwar's
// signature and, for a game that ends, writes the same log as playwar or
// none. None of them detects a repeating game, so give them only decks whose
// games end.
#pragma once

#include <cstdio>

#include "battlesim.h"

namespace bench {

using GameFn = void (*)(queue *deck, warstats *stats, FILE *logfile);

// The plain algorithm: labels with fputs, card lines with plain_print_list.
void plain_game(queue *deck, warstats *stats, FILE *logfile);

// playwar's loop and log without the repeat detection.
void undetected_game(queue *deck, warstats *stats, FILE *logfile);

// The game alone: no card lines, no labels, no closing line. logfile still
// receives the war and verdict lines that start_battle and end_battle write.
void unlogged_game(queue *deck, warstats *stats, FILE *logfile);

}  // namespace bench
