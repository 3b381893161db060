// The games of a --games run: game i plays the run's deck shuffled from
// game_seed(seed, i), through the compact engine, or through the logging
// engine when the run keeps logs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine.h"
#include "pilekit.h"
#include "runs/game_stream.h"

namespace warlab {

class SeededGames : public GameSource {
 public:
  // deck: the cards in their starting order, which every game shuffles.
  // With logs, every game is played by playwar, which knows only the
  // default rules.
  SeededGames(std::vector<card> deck, std::uint64_t seed, bool logs,
              const fastwar::Rules& rules = {});

  std::unique_ptr<GamePlayer> player() const override;

 private:
  std::vector<card> deck_;
  std::uint64_t seed_;
  bool logs_;
  fastwar::Rules rules_;
};

}  // namespace warlab
