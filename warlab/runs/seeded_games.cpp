#include "runs/seeded_games.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "random.h"
#include "runs/all_deals.h"
#include "runs/one_game.h"

using fastwar::game_seed;
using fastwar::shuffle;
using fastwar::SplitMix64;
#include "decks/deck.h"

namespace warlab {

namespace {

// Shuffles the faces alone, the same way shuffled_deck shuffles cards, into
// a buffer kept from game to game. Each player has cache lines of its own, as
// the players of the workers are made one after the other.
class alignas(64) CompactPlayer : public GamePlayer {
 public:
  CompactPlayer(const std::vector<card>& deck, std::uint64_t seed, const fastwar::Rules& rules)
      : seed_(seed), engine_(rules), batch_(count_batch_for(deck.size(), rules)) {
    for (const card& c : deck) start_.push_back(c.face);
    faces_.resize(start_.size());
  }

  int play(std::uint64_t number, GameResult& result, LogText*) override {
    result.number = number;
    result.seed = game_seed(seed_, number);
    faces_ = start_;
    shuffle(std::span<fastwar::Face>(faces_), result.seed);
    return play_faces(engine_, faces_, result.seed, result);
  }
  std::uint64_t count_batch() const override { return batch_; }
  void stop_when(const std::atomic<bool>* halted) override {
    if (batch_ == 1) engine_.stop_when(halted);
  }

 private:
  std::uint64_t seed_;
  fastwar::Engine engine_;
  std::uint64_t batch_;
  std::vector<fastwar::Face> start_;
  std::vector<fastwar::Face> faces_;
};

class LoggedPlayer : public GamePlayer {
 public:
  LoggedPlayer(const std::vector<card>& deck, std::uint64_t seed) : deck_(deck), seed_(seed) {}

  int play(std::uint64_t number, GameResult& result, LogText* log) override {
    const std::uint64_t seed = game_seed(seed_, number);
    LogText discarded;
    const std::vector<card> cards = shuffled(deck_, seed);
    const int error = play_cards_logged(cards, result, log != nullptr ? *log : discarded);
    std::free(discarded.data);
    result.number = number;
    result.seed = seed;
    result.cycle.clear();
    result.cycle_hand1 = 0;
    if (result.outcome == Outcome::never_ending) {
      // The log names the period; the cycle's name comes from the compact
      // engine, which plays the same game.
      std::vector<fastwar::Face> faces;
      for (const card& c : cards) faces.push_back(c.face);
      fastwar::Engine engine;
      if (engine.play(faces).outcome == Outcome::never_ending)
        engine.least_cycle_position(result.cycle, result.cycle_hand1);
    }
    return error;
  }

 private:
  const std::vector<card>& deck_;
  std::uint64_t seed_;
};

}  // namespace

SeededGames::SeededGames(std::vector<card> deck, std::uint64_t seed, bool logs,
                         const fastwar::Rules& rules)
    : deck_(std::move(deck)), seed_(seed), logs_(logs), rules_(rules) {}

std::unique_ptr<GamePlayer> SeededGames::player() const {
  if (logs_) return std::make_unique<LoggedPlayer>(deck_, seed_);
  return std::make_unique<CompactPlayer>(deck_, seed_, rules_);
}

}  // namespace warlab
