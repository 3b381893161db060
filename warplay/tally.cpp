/*
 * Adds up game results one at a time or tally by tally, and reads percentiles off the exact length
 * counts. Both add and merge go through note_longest, which sizes length_counts_ before they index
 * it.
 */
#include "tally.h"

#include <algorithm>

namespace warplay {

void Tally::add(const GameResult& game) {
  ++games_;
  if (game.winner == 1 || game.winner == 2) ++wins_[game.winner - 1];
  battles_ += static_cast<std::uint64_t>(game.battles);
  wars_ += static_cast<std::uint64_t>(game.wars);
  max_wars_ = std::max(max_wars_, game.wars);
  note_longest(game.battles, game.index);
  ++length_counts_[static_cast<std::size_t>(game.battles)];
}

void Tally::merge(const Tally& other) {
  // An empty tally has max_battles() of -1 and nothing to add.
  if (other.games_ == 0) return;
  games_ += other.games_;
  wins_[0] += other.wins_[0];
  wins_[1] += other.wins_[1];
  battles_ += other.battles_;
  wars_ += other.wars_;
  max_wars_ = std::max(max_wars_, other.max_wars_);
  note_longest(other.max_battles(), other.longest_);
  for (std::size_t b = 0; b < other.length_counts_.size(); ++b) {
    length_counts_[b] += other.length_counts_[b];
  }
}

// Grows the length counts to hold battles, and keeps the first of the
// longest games.
void Tally::note_longest(int battles, std::uint64_t index) {
  const auto size = static_cast<std::size_t>(battles) + 1;
  // A new greatest length replaces longest_ even when its index is higher; the index decides only
  // between equal lengths.
  if (size > length_counts_.size()) {
    length_counts_.resize(size, 0);
    longest_ = index;
  } else if (size == length_counts_.size() && index < longest_) {
    longest_ = index;
  }
}

int Tally::battles_percentile(int percent) const {
  if (games_ == 0) return 0;
  // ceil(games * percent / 100) without overflow, and at least 1.
  const auto p = static_cast<std::uint64_t>(percent);
  // For 250 games at 99: 2 * 99 + (50 * 99 + 99) / 100 = 198 + 50 = 248, from 247.5.
  const std::uint64_t rank = std::max<std::uint64_t>(
      1, games_ / 100 * p + (games_ % 100 * p + 99) / 100);
  std::uint64_t seen = 0;
  for (std::size_t b = 0; b < length_counts_.size(); ++b) {
    seen += length_counts_[b];
    if (seen >= rank) return static_cast<int>(b);
  }
  return max_battles();
}

}  // namespace warplay
