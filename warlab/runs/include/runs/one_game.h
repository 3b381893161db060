// One game of War from a deck, through the logging engine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "engine.h"

#include "pilekit.h"
#include "results/tally.h"
#include "runs/game_stream.h"

namespace warlab {

// Plays faces (dealt alternately, player 1 first) with the compact engine
// under rules, without a log. seed is the game's seed (or deal number),
// from which a shuffled return order draws. Allocates the engine's tape;
// throws std::bad_alloc, or std::invalid_argument for rules with fewer than
// 1 war card.
fastwar::Result play_result(std::span<const fastwar::Face> faces, const fastwar::Rules& rules,
                            std::uint64_t seed);

// Plays the cards of deck (which ends empty, and stays the caller's) with
// the log written to log, and returns the game's outcome, battles, wars and
// period (number and seed are left 0).
GameResult play_deck(queue* deck, FILE* log);

// Plays the cards, in that order, with the log kept in memory and handed
// over in log. Returns 0, or ENOMEM.
int play_cards_logged(const std::vector<card>& cards, GameResult& result, LogText& log);

}  // namespace warlab
