// The games of an --all-deals run: deal number i is the i-th distinct face
// sequence of the deck in lexicographic order, played by the compact
// engine.
#pragma once

#include <memory>

#include "decks/deals.h"
#include "engine.h"
#include "runs/game_stream.h"

namespace warlab {

class AllDeals : public GameSource {
 public:
  AllDeals(const DealSpace& space, const fastwar::Rules& rules) : space_(space), rules_(rules) {}
  std::unique_ptr<GamePlayer> player() const override;

 private:
  const DealSpace& space_;
  fastwar::Rules rules_;
};

// The seed of the shuffled return order of a game: a mix of the game's own
// seed (or deal number) that differs from the stream that shuffled its
// deck.
std::uint64_t return_order_seed(std::uint64_t seed);

// Plays faces with engine into result's outcome, counts and cycle.
void play_faces(fastwar::Engine& engine, std::span<const fastwar::Face> faces, std::uint64_t seed,
                GameResult& result);

}  // namespace warlab
