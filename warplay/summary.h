// The text summary of a run of many games.
#pragma once

#include <cstdint>
#include <string>

#include "tally.h"

namespace warplay {

// The summary of the games in tally, played from the run's seed: outcomes
// with percentages, battles and wars per game, the seed of the longest game
// and a histogram of game lengths. The text depends on nothing else.
// tally must hold at least one game.
std::string format_summary(const Tally& tally, std::uint64_t seed);

}  // namespace warplay
