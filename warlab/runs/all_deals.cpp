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

// What a mirror player needs of its source, copied into the player, so
// that no worker reads lines of memory that another writes to.
struct MirrorPlan {
  const DealSpace& space;
  std::optional<DealRanker> ranker;
  std::vector<fastwar::Face> first, last, owed_after;
  bool owed;
};

// Compares two face sequences of one length lexicographically.
int compare(std::span<const fastwar::Face> x, std::span<const fastwar::Face> y) {
  for (std::size_t k = 0; k < x.size(); ++k) {
    if (x[k] != y[k]) return x[k] < y[k] ? -1 : 1;
  }
  return 0;
}

class alignas(64) MirrorPlayer : public GamePlayer {
 public:
  MirrorPlayer(const MirrorPlan& plan, const fastwar::Rules& rules)
      : plan_(plan), walker_(plan.space), engine_(rules) {
    mirror_faces_.reserve(plan.space.cards() + DealWalker::kSpare);  // a line apart, as the walker
    mirror_faces_.resize(plan.space.cards());
  }

  int play(std::uint64_t index, GameResult& result, LogText*) override {
    result.index = index;
    result.seed = 0;
    play_faces(engine_, walker_.deal(index), index, result);
    return 0;
  }

  int count(std::uint64_t index, GameResult& game, GameTally& tally) override {
    const std::span<const fastwar::Face> faces = walker_.deal(index);
    for (std::size_t k = 0; k + 1 < faces.size(); k += 2) {
      mirror_faces_[k] = faces[k + 1];
      mirror_faces_[k + 1] = faces[k];
    }
    const int order = compare(mirror_faces_, faces);
    if (plan_.owed) {
      // Only the earlier deals whose later mirror is after owed_after.
      if (order <= 0 || compare(mirror_faces_, plan_.last) > 0 ||
          compare(mirror_faces_, plan_.owed_after) <= 0) {
        return 0;
      }
      play_alone(index, faces, game);
      tally.add(game);
      return 0;
    }
    if (order > 0) {
      if (compare(mirror_faces_, plan_.last) <= 0) return 0;  // the mirror counts for it
      play_alone(index, faces, game);
      tally.add(game);
      return 0;
    }
    if (order == 0 || compare(mirror_faces_, plan_.first) < 0) {
      play_alone(index, faces, game);
      tally.add(game);
      return 0;
    }
    // The later of a pair: itself and its mirror.
    game.index = index;
    game.seed = 0;
    const fastwar::Result r = engine_.play(faces, return_order_seed(index));
    game.outcome = r.outcome;
    game.battles = r.battles;
    game.wars = r.wars;
    game.period = r.period;
    mirror_.seed = 0;
    mirror_.index =
        plan_.ranker ? plan_.ranker->rank(mirror_faces_) : plan_.space.rank(mirror_faces_);
    mirror_.outcome = r.final_tie                     ? Outcome::player2
                      : r.outcome == Outcome::player1 ? Outcome::player2
                      : r.outcome == Outcome::player2 ? Outcome::player1
                                                      : r.outcome;
    mirror_.battles = r.battles;
    mirror_.wars = r.wars;
    mirror_.period = r.period;
    if (r.outcome == Outcome::endless) {
      engine_.least_cycle_positions(game.cycle, game.cycle_hand1, mirror_.cycle,
                                    mirror_.cycle_hand1);
    } else {
      game.cycle.clear();
      game.cycle_hand1 = 0;
      mirror_.cycle.clear();
      mirror_.cycle_hand1 = 0;
    }
    tally.add(mirror_);
    tally.add(game);
    return 0;
  }

 private:
  void play_alone(std::uint64_t index, std::span<const fastwar::Face> faces, GameResult& game) {
    game.index = index;
    game.seed = 0;
    play_faces(engine_, faces, index, game);
  }

  const MirrorPlan plan_;
  DealWalker walker_;
  fastwar::Engine engine_;
  std::vector<fastwar::Face> mirror_faces_;
  GameResult mirror_;
};

}  // namespace

bool MirroredDeals::applies(const DealSpace& space, const fastwar::Rules& rules) {
  return rules.order != fastwar::ReturnOrder::shuffled && space.cards() % 2 == 0;
}

MirroredDeals::MirroredDeals(const DealSpace& space, const fastwar::Rules& rules, Range pairs,
                             std::optional<std::uint64_t> owed_after)
    : space_(space),
      rules_(rules),
      ranker_(DealRanker::of(space)),
      first_(space.cards()),
      last_(space.cards()),
      owed_after_(space.cards()),
      owed_(owed_after.has_value()) {
  space.deal(pairs.first, first_);
  space.deal(pairs.last, last_);
  if (owed_after) space.deal(*owed_after, owed_after_);
}

std::unique_ptr<GamePlayer> MirroredDeals::player() const {
  return std::make_unique<MirrorPlayer>(
      MirrorPlan{space_, ranker_, first_, last_, owed_after_, owed_}, rules_);
}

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
