/*
 * Gathers game results into counts, totals, distributions of battles and wars, and a short ordered
 * list of the longest games. A Distribution counts small values in a vector indexed by value and
 * the others in an ordered map, so walking the vector and then the map visits values in ascending
 * order. Tallies filled separately can be merged, and restore rebuilds one from its stored parts.
 * Each way of adding games passes them through note_longest, which keeps the list ordered and
 * bounded.
 */
#include "results/tally.h"

#include <algorithm>
#include <utility>

namespace warlab {

void Distribution::add_beyond(std::uint64_t value, std::uint64_t times) {
  // Without this, a value counted zero times could still raise max_.
  if (times == 0) return;
  if (value < kDense) {
    if (value >= dense_.size()) dense_.resize(static_cast<std::size_t>(value) + 1, 0);
    dense_[static_cast<std::size_t>(value)] += times;
  } else {
    sparse_[value] += times;
  }
  count_ += times;
  max_ = std::max(max_, value);
}

void Distribution::merge(const Distribution& other) {
  // Growing first keeps every index of the loop below inside dense_.
  if (other.dense_.size() > dense_.size()) dense_.resize(other.dense_.size(), 0);
  for (std::size_t v = 0; v < other.dense_.size(); ++v) dense_[v] += other.dense_[v];
  for (const auto& [v, n] : other.sparse_) sparse_[v] += n;
  count_ += other.count_;
  max_ = std::max(max_, other.max_);
}

std::uint64_t Distribution::min() const {
  for (std::size_t v = 0; v < dense_.size(); ++v) {
    // Growing dense_ leaves zeros for values that never came, so the first nonzero count marks the
    // minimum. Map keys are all at least kDense and matter only when the vector holds nothing.
    if (dense_[v] != 0) return v;
  }
  return sparse_.empty() ? 0 : sparse_.begin()->first;
}

std::uint64_t Distribution::percentile(int percent) const {
  if (count_ == 0) return 0;
  // ceil(count * percent / 100) without overflow, and at least 1.
  const auto p = static_cast<std::uint64_t>(percent);
  // Splitting count_ into hundreds and a rest keeps the product small: for 250 values at 99
  // percent, 2 * 99 + (50 * 99 + 99) / 100 = 198 + 50 = 248, the ceiling of 247.5.
  const std::uint64_t rank =
      std::max<std::uint64_t>(1, count_ / 100 * p + (count_ % 100 * p + 99) / 100);
  std::uint64_t seen = 0;
  for (std::size_t v = 0; v < dense_.size(); ++v) {
    seen += dense_[v];
    if (seen >= rank) return v;
  }
  for (const auto& [v, n] : sparse_) {
    seen += n;
    if (seen >= rank) return v;
  }
  return max_;
}

namespace {

bool ends(Outcome outcome) {
  return outcome == Outcome::player1 || outcome == Outcome::player2 || outcome == Outcome::drawn;
}

}  // namespace

void Tally::add(const GameResult& game) {
  ++games_;
  ++outcomes_[static_cast<int>(game.outcome)];
  // A game without an end counts in games_ and outcomes_ but has no length to add to the totals,
  // distributions or longest list.
  if (!ends(game.outcome)) return;
  total_battles_ += game.battles;
  total_wars_ += game.wars;
  battles_.add(game.battles);
  wars_.add(game.wars);
  note_longest(game);
}

bool Tally::might_keep(Outcome outcome, std::uint64_t battles) const {
  // Equal length is enough, since a tie goes to the lower number and the game may still displace
  // the last one kept.
  return ends(outcome) && (longest_.size() < kLongestKept || battles >= longest_.back().battles);
}

void Tally::add_mirrored(const GameResult& game, const GameResult& mirror) {
  games_ += 2;
  ++outcomes_[static_cast<int>(game.outcome)];
  ++outcomes_[static_cast<int>(mirror.outcome)];
  // Only game is asked for its end and length, and its battles and wars count twice, so mirror
  // must end or not end as game does, with the same battles and wars.
  if (!ends(game.outcome)) return;
  total_battles_ += 2 * game.battles;
  total_wars_ += 2 * game.wars;
  battles_.add(game.battles, 2);
  wars_.add(game.wars, 2);
  note_longest(mirror);
  note_longest(game);
}

void Tally::merge(const Tally& other) {
  if (other.games() == 0) return;
  games_ += other.games_;
  for (std::size_t i = 0; i < kOutcomeCount; ++i) outcomes_[i] += other.outcomes_[i];
  total_battles_ += other.total_battles_;
  total_wars_ += other.total_wars_;
  battles_.merge(other.battles_);
  wars_.merge(other.wars_);
  // Merging the kept lists loses nothing: a game among the longest of all is also among the
  // longest of its own part.
  for (const GameResult& game : other.longest_) note_longest(game);
}

void Tally::restore(const std::uint64_t (&outcomes)[kOutcomeCount], std::uint64_t total_battles,
                    std::uint64_t total_wars, Distribution battles, Distribution wars,
                    std::vector<GameResult> longest) {
  games_ = 0;
  // The number of games is not passed in but summed from the outcomes, so the two agree.
  for (std::size_t i = 0; i < kOutcomeCount; ++i) games_ += (outcomes_[i] = outcomes[i]);
  total_battles_ = total_battles;
  total_wars_ = total_wars;
  battles_ = std::move(battles);
  wars_ = std::move(wars);
  longest_.clear();
  for (const GameResult& game : longest) note_longest(game);
}

// Puts game into the longest games, in order, dropping the last of a full
// list (note_longest has found it longer, or as long with a lower number).
void Tally::keep_longest(const GameResult& game) {
  const auto before = [](const GameResult& a, const GameResult& b) {
    return a.battles != b.battles ? a.battles > b.battles : a.number < b.number;
  };
  // Only these five fields are copied; the period and cycle of a kept game stay at their defaults.
  GameResult kept;
  kept.number = game.number;
  kept.seed = game.seed;
  kept.outcome = game.outcome;
  kept.battles = game.battles;
  kept.wars = game.wars;
  // The list must already be in this order for the binary search. A game of 9 battles numbered 4
  // goes after one of 9 numbered 2 and before any of 8.
  longest_.insert(std::upper_bound(longest_.begin(), longest_.end(), kept, before), kept);
  if (longest_.size() > kLongestKept) longest_.pop_back();
}

}  // namespace warlab
