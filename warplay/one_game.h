// One game of War from a deck, through the engine.
#pragma once

#include <cstdint>
#include <cstdio>

#include "pilekit.h"
#include "tally.h"

namespace warplay {

// Plays the cards of deck (which ends empty, and stays the caller's) with
// the log written to log, and returns the game's winner, battles and wars;
// index is 0.
GameResult play_deck(queue* deck, FILE* log);

// Plays the standard deck shuffled from seed (see shuffled_deck.h).
GameResult play_seed(std::uint64_t seed, FILE* log);

}  // namespace warplay
