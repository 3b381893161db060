// One game of War from a deck, through the logging engine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "game_stream.h"
#include "pilekit.h"
#include "tally.h"

namespace warplay {

// Plays the cards of deck (which ends empty, and stays the caller's) with
// the log written to log, and returns the game's outcome, battles, wars and
// period (index and seed are left 0).
GameResult play_deck(queue* deck, FILE* log);

// Plays the cards, in that order, with the log kept in memory and handed
// over in log. Returns 0, or ENOMEM.
int play_cards_logged(const std::vector<card>& cards, GameResult& result, LogText& log);

}  // namespace warplay
