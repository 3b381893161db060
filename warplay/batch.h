// Many games of shuffled standard decks, spread over threads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

#include "tally.h"

namespace warplay {

struct BatchPlan {
  std::uint64_t seed = 1;   // game i is played from game_seed(seed, i)
  std::uint64_t games = 1;  // at least 1
  unsigned jobs = 1;        // worker threads, at least 1 (never more than games are used)
  // Where every game's log goes, whole and in game order whatever the
  // threads do; null to keep no log at all.
  FILE* log = nullptr;
  // Called now and then from the calling thread with the number of games
  // finished so far, last with the total; may be empty.
  std::function<void(std::uint64_t done)> progress;
};

struct BatchOutcome {
  Tally tally;
  // 0, or the errno that stopped the run: a failed write to the log (the
  // log stream is then in error) or no memory to hold a game's log. A
  // stopped run's tally holds only the games finished before the stop.
  int error = 0;
};

// Plays the games and returns their tally, which does not depend on jobs.
// With a log, a game's log is kept in memory until the logs of all earlier
// games are written, and no game starts more than 4 * jobs games ahead of
// the log, so memory stays bounded however many games there are.
BatchOutcome run_games(const BatchPlan& plan);

}  // namespace warplay
