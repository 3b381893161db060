#include "runs/all_deals.h"

#include <algorithm>
#include <vector>

#include "random.h"

using fastwar::game_seed;
using fastwar::shuffle;
using fastwar::SplitMix64;

namespace warlab {

namespace {

// The deals of a block follow each other, which the walker makes cheap.
class alignas(64) DealPlayer : public GamePlayer {
 public:
  DealPlayer(const DealSpace& space, const fastwar::Rules& rules)
      : walker_(space), engine_(rules) {}

  int play(std::uint64_t index, GameResult& result, LogText*) override {
    result.index = index;
    result.seed = 0;
    play_faces(engine_, walker_.deal(index), index, result);
    return 0;
  }

 private:
  DealWalker walker_;
  fastwar::Engine engine_;
};

}  // namespace

std::unique_ptr<GamePlayer> AllDeals::player() const {
  return std::make_unique<DealPlayer>(space_, rules_);
}

std::uint64_t return_order_seed(std::uint64_t seed) { return SplitMix64::mix(~seed); }

void play_faces(fastwar::Engine& engine, std::span<const fastwar::Face> faces, std::uint64_t seed,
                GameResult& result) {
  const fastwar::Result r = engine.play(faces, return_order_seed(seed));
  result.outcome = r.outcome;
  result.battles = r.battles;
  result.wars = r.wars;
  result.period = r.period;
  if (r.outcome == fastwar::Outcome::endless) {
    engine.least_cycle_position(result.cycle, result.cycle_hand1);
  } else {
    result.cycle.clear();
    result.cycle_hand1 = 0;
  }
}

}  // namespace warlab
