// What a run of many games adds up to: counts of outcomes, battle and war
// totals, and the complete distributions of battles and wars per game, kept
// exactly so that tallies of parts of a run merge into the tally of the whole.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine.h"
#include "results/outcomes.h"

namespace warlab {

// The result of one game of a run.
struct GameResult {
  std::uint64_t number = 0;  // the game's number in the run, from --first on
  std::uint64_t seed = 0;    // the seed its deck was shuffled from
  Outcome outcome = Outcome::player2;
  std::uint64_t battles = 0;
  std::uint64_t wars = 0;
  std::uint64_t period = 0;  // battles per cycle of a never-ending game, else 0
  // Of a never-ending game, the least position of its cycle: hand 1's faces
  // then hand 2's, of which the first cycle_hand1 are hand 1's. Empty for
  // a game that ends.
  std::vector<fastwar::Face> cycle;
  std::size_t cycle_hand1 = 0;
};

// How many times each value was seen: dense for the small values that
// nearly every game has, sparse above, so that one game of a billion
// battles costs one map entry, not a billion counters.
class Distribution {
 public:
  void add(std::uint64_t value, std::uint64_t times = 1) {
    if (times != 0 && value < dense_.size()) {  // nearly always: inline
      dense_[static_cast<std::size_t>(value)] += times;
      count_ += times;
      max_ = max_ < value ? value : max_;
    } else {
      add_beyond(value, times);
    }
  }
  void merge(const Distribution& other);

  std::uint64_t count() const { return count_; }
  // The greatest and least value seen; 0 when empty.
  std::uint64_t max() const { return max_; }
  std::uint64_t min() const;
  // Nearest-rank percentile (0 < percent <= 100): the least value v such
  // that at least percent % of the values are v or less. 0 when empty.
  std::uint64_t percentile(int percent) const;

  // Calls f(value, times) for every value seen, in increasing order.
  template <class F>
  void for_each(F f) const {
    for (std::size_t v = 0; v < dense_.size(); ++v) {
      if (dense_[v] != 0) f(static_cast<std::uint64_t>(v), dense_[v]);
    }
    for (const auto& [v, n] : sparse_) f(v, n);
  }

  friend bool operator==(const Distribution&, const Distribution&) = default;

 private:
  static constexpr std::uint64_t kDense = 1u << 16;  // values below are counted in the vector
  void add_beyond(std::uint64_t value, std::uint64_t times);  // add past the vector's end
  std::vector<std::uint64_t> dense_;
  std::map<std::uint64_t, std::uint64_t> sparse_;
  std::uint64_t count_ = 0;
  std::uint64_t max_ = 0;
};

// Sums of game results. The order in which games are added, and how they
// are split between tallies that are merged later, changes nothing: every
// figure is a sum, a distribution, or (for the longest game) the lowest
// number among the games of the greatest length. The battles and wars are
// those of the games that end (won or drawn): a game that never ends has
// no length, only the battle at which it was stopped.
class Tally {
 public:
  void add(const GameResult& game);
  // add(mirror) and add(game), for a game and its mirror: games of the same
  // battles and wars that end or never end alike.
  void add_mirrored(const GameResult& game, const GameResult& mirror);
  void merge(const Tally& other);
  // Sets every figure at once, as a saved tally gives them; the counts of
  // the distributions must add up to the games that end.
  // longest holds the longest games as longest_games() gives them.
  void restore(const std::uint64_t (&outcomes)[kOutcomeCount], std::uint64_t total_battles,
               std::uint64_t total_wars, Distribution battles, Distribution wars,
               std::vector<GameResult> longest);

  std::uint64_t games() const { return games_; }
  // Games that end: won by a player or drawn with both hands empty.
  std::uint64_t ended() const { return battles_.count(); }
  std::uint64_t count(Outcome outcome) const { return outcomes_[static_cast<int>(outcome)]; }
  // Games won by player 1 or 2 (player must be 1 or 2).
  std::uint64_t wins(int player) const {
    return count(player == 1 ? Outcome::player1 : Outcome::player2);
  }

  std::uint64_t total_battles() const { return total_battles_; }
  std::uint64_t total_wars() const { return total_wars_; }
  const Distribution& battles() const { return battles_; }
  const Distribution& wars() const { return wars_; }
  std::uint64_t max_battles() const { return battles_.max(); }
  std::uint64_t max_wars() const { return wars_.max(); }
  std::uint64_t battles_percentile(int percent) const { return battles_.percentile(percent); }

  // The first game among those that end with the most battles; number 0
  // when no game ended.
  const GameResult& longest_game() const {
    static const GameResult none;
    return longest_.empty() ? none : longest_.front();
  }
  // The kLongestKept longest games that end (fewer when fewer ended), the
  // longest first and, among games of one length, the lower number first;
  // without their cycles.
  const std::vector<GameResult>& longest_games() const { return longest_; }
  static constexpr std::size_t kLongestKept = 10;
  // Whether add may keep a game of this outcome and length among the
  // longest, the one place a game's number is kept: false for a game that
  // never ends or that is shorter than every one of a full list.
  bool might_keep(Outcome outcome, std::uint64_t battles) const;

 private:
  // Keeps game among the longest if it is one of them.
  void note_longest(const GameResult& game) {
    if (longest_.size() == kLongestKept &&
        (game.battles < longest_.back().battles ||
         (game.battles == longest_.back().battles && game.number >= longest_.back().number)))
      return;  // shorter than every one of a full list: one comparison, inline
    keep_longest(game);
  }
  void keep_longest(const GameResult& game);

  std::uint64_t games_ = 0;
  std::uint64_t outcomes_[kOutcomeCount] = {};
  std::uint64_t total_battles_ = 0;
  std::uint64_t total_wars_ = 0;
  Distribution battles_;
  Distribution wars_;
  std::vector<GameResult> longest_;
};

}  // namespace warlab
