// The text summary of a run of many games or of every deal of a deck.
#pragma once

#include <cstdint>
#include <string>

#include "results/run_result.h"

namespace warlab {

// The summary of result: what was played, outcomes with percentages (and
// 95% Wilson intervals for a sample of shuffled games), battles and wars
// per game that ends, the longest game and how to replay it, the cycles
// of the games that never end, and a histogram of game lengths. The text
// depends on nothing else, so a merged result gives the summary of the
// whole run.
std::string format_summary(const RunResult& result, const Stop& stop = {});

// "1 game", "2 games" (and so for any noun with a plain plural).
std::string count_of(std::uint64_t n, const char* noun);

// The 95% Wilson score interval of the share k of n, in [0, 1].
struct Interval {
  double low;
  double high;
};
Interval wilson_interval(std::uint64_t k, std::uint64_t n);

}  // namespace warlab
