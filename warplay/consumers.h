// The consumers of a run's ordered stream of games: the tally, the log,
// the per-game records and the progress bar.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "deals.h"
#include "game_stream.h"
#include "progress.h"
#include "run_result.h"
#include "streams.h"
#include "tally.h"

namespace warplay {

class TallyConsumer : public GameConsumer {
 public:
  int take(const GameResult& game, std::string_view) override {
    tally_.add(game);
    return 0;
  }
  const Tally& tally() const { return tally_; }

 private:
  Tally tally_;
};

// Adds each game that never ends to the catalogue of cycles.
class CycleConsumer : public GameConsumer {
 public:
  int take(const GameResult& game, std::string_view) override {
    if (game.outcome == Outcome::endless) cycles_.add(game);
    return 0;
  }
  const CycleCatalogue& cycles() const { return cycles_; }

 private:
  CycleCatalogue cycles_;
};

// Writes each game's log, whole, to out.
class LogWriter : public GameConsumer {
 public:
  explicit LogWriter(Output& out) : out_(out) {}
  int take(const GameResult& game, std::string_view log) override;

 private:
  Output& out_;
};

// Writes one CSV line per game, under a header line written at once:
//   game,seed,winner,battles,wars,period
// or, for the deals of a deck (given space),
//   deal,faces,winner,battles,wars,period
// where faces are the deal's faces separated by blanks. winner is 1, 2,
// "draw" (empty hands, or a game that never ends, which alone has a
// period) or "unfinished"; period is empty for a game that ends.
class RecordsWriter : public GameConsumer {
 public:
  explicit RecordsWriter(Output& out, const DealSpace* space = nullptr);
  int take(const GameResult& game, std::string_view log) override;

 private:
  void append_faces(std::uint64_t deal);

  Output& out_;
  const DealSpace* space_;
  std::vector<fastwar::Face> faces_;  // of the last deal written
  std::uint64_t last_ = 0;
  std::string line_;  // kept from game to game
};

// Redraws a progress bar at most ten times a second.
class ProgressConsumer : public GameConsumer {
 public:
  explicit ProgressConsumer(ProgressBar& bar) : bar_(bar) {}
  int take(const GameResult& game, std::string_view log) override;
  void idle() override;

 private:
  void redraw_if_due();

  ProgressBar& bar_;
  std::uint64_t done_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

// The word of the records and the JSON for how a game ended.
const char* winner_word(Outcome outcome);

}  // namespace warplay
