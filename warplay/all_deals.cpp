#include "all_deals.h"

#include <algorithm>
#include <vector>

#include "random.h"

using fastwar::game_seed;
using fastwar::shuffle;
using fastwar::SplitMix64;

namespace warplay {

namespace {

// Walks the deals in order with next_permutation while the numbers asked
// for follow each other, as they do within a block, and finds the deal by
// its number otherwise.
class alignas(64) DealPlayer : public GamePlayer {
 public:
  DealPlayer(const DealSpace& space, const fastwar::Rules& rules)
      : space_(space), engine_(rules), faces_(space.cards()) {}

  int play(std::uint64_t index, GameResult& result, LogText*) override {
    if (last_ != 0 && index == last_ + 1) {
      std::next_permutation(faces_.begin(), faces_.end());
    } else {
      space_.deal(index, faces_);
    }
    last_ = index;
    result.index = index;
    result.seed = 0;
    play_faces(engine_, faces_, index, result);
    return 0;
  }

 private:
  const DealSpace& space_;
  fastwar::Engine engine_;
  std::vector<fastwar::Face> faces_;
  std::uint64_t last_ = 0;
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

}  // namespace warplay
