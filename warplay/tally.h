// What a run of many games adds up to: counts of outcomes, battle and war
// totals, and the distribution of game lengths, kept exactly.
#pragma once

#include <cstdint>
#include <vector>

namespace warplay {

// The result of one game. index counts the games of a run from 1.
struct GameResult {
  std::uint64_t index = 0;
  int winner = 0;  // 1 or 2; 0 for a game stopped because it repeats
  int battles = 0;
  int wars = 0;
};

// Sums of game results. The order in which games are added, and how they
// are split between tallies that are merged later, changes nothing: every
// figure is a sum, a maximum, or (for the longest game) the lowest index
// among the games of the greatest length.
class Tally {
 public:
  void add(const GameResult& game);
  void merge(const Tally& other);

  std::uint64_t games() const { return games_; }
  // Games won by player 1 or 2 (player must be 1 or 2).
  std::uint64_t wins(int player) const { return wins_[player - 1]; }
  std::uint64_t draws() const { return games_ - wins_[0] - wins_[1]; }

  std::uint64_t total_battles() const { return battles_; }
  std::uint64_t total_wars() const { return wars_; }
  int max_battles() const { return static_cast<int>(length_counts_.size()) - 1; }
  int max_wars() const { return max_wars_; }
  // Index of the first game among those with the most battles; 0 when empty.
  std::uint64_t longest_game() const { return longest_; }

  // Nearest-rank percentile (0 < percent <= 100): the fewest battles b such
  // that at least percent % of the games took b battles or fewer. 0 when no
  // game was added.
  int battles_percentile(int percent) const;

  // length_counts()[b]: the number of games of exactly b battles; its size
  // is max_battles() + 1 (empty when no game was added).
  const std::vector<std::uint64_t>& length_counts() const { return length_counts_; }

 private:
  void note_longest(int battles, std::uint64_t index);

  std::uint64_t games_ = 0;
  std::uint64_t wins_[2] = {0, 0};
  std::uint64_t battles_ = 0;
  std::uint64_t wars_ = 0;
  int max_wars_ = 0;
  std::uint64_t longest_ = 0;
  std::vector<std::uint64_t> length_counts_;
};

}  // namespace warplay
