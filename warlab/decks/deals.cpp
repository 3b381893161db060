#include "decks/deals.h"

#include <algorithm>
#include <limits>

namespace warlab {

namespace {

__extension__ typedef unsigned __int128 u128;

// C(n, k), or nothing when it does not fit in 64 bits. Each step
// C(n - k + i, i) = C(n - k + i - 1, i - 1) * (n - k + i) / i is exact.
std::optional<std::uint64_t> binomial(std::uint64_t n, std::uint64_t k) {
  k = std::min(k, n - k);
  u128 c = 1;
  for (std::uint64_t i = 1; i <= k; ++i) {
    c = c * (n - k + i) / i;
    if (c > std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint64_t>(c);
}

}  // namespace

std::optional<std::uint64_t> multinomial(std::span<const std::uint32_t> counts) {
  std::uint64_t n = 0;
  u128 product = 1;
  for (std::uint32_t k : counts) {
    n += k;
    const std::optional<std::uint64_t> c = binomial(n, k);
    if (!c) return std::nullopt;
    product *= *c;
    if (product > std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint64_t>(product);
}

namespace {

// The arrangements of counts (they fit: they are at most a space's deals).
u128 arrangements(std::span<const std::uint32_t> counts) { return multinomial(counts).value_or(0); }

// Of the arrangements of counts, how many end a deal whose places so far
// left its mirror undecided (every pair of places equal so far; pending,
// when not negative, the face rank of the first card of an open pair) as
// the later of the pair or its own mirror: those whose first unequal pair
// has its higher face first.
u128 later_endings(std::vector<std::uint32_t>& counts, int pending) {
  const auto undecided = [&counts] {
    bool even = true;
    std::vector<std::uint32_t> halves;
    for (std::uint32_t c : counts) {
      even = even && c % 2 == 0;
      halves.push_back(c / 2);
    }
    // Mirroring exchanges the earlier and the later; the deals of equal
    // pairs throughout are their own mirrors.
    return (arrangements(counts) + (even ? arrangements(halves) : 0)) / 2;
  };
  if (pending < 0) return undecided();
  u128 n = 0;
  for (std::size_t b = 0; b < counts.size() && static_cast<int>(b) <= pending; ++b) {
    if (counts[b] == 0) continue;
    --counts[b];
    n += static_cast<int>(b) < pending ? arrangements(counts) : undecided();
    ++counts[b];
  }
  return n;
}

}  // namespace

std::uint64_t DealSpace::later_of_pairs_up_to(std::uint64_t number) const {
  std::vector<fastwar::Face> faces(cards());
  deal(number, faces);
  std::vector<std::uint32_t> left = counts_;
  u128 n = 0;
  int pending = -1;      // the open pair's first rank, while undecided
  bool decided = false;  // whether a pair before decided the deal
  bool later = false;    // and then whether it is the later
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const auto x = static_cast<int>(std::lower_bound(distinct_.begin(), distinct_.end(), faces[i]) -
                                    distinct_.begin());
    // The deals that agree with this one before place i and have a lower face there.
    for (int f = 0; f < x; ++f) {
      if (left[f] == 0) continue;
      --left[f];
      if (decided) {
        n += later ? arrangements(left) : 0;
      } else if (i % 2 == 0) {
        n += later_endings(left, f);
      } else if (pending != f) {
        n += pending > f ? arrangements(left) : 0;
      } else {
        n += later_endings(left, -1);
      }
      ++left[f];
    }
    --left[x];
    if (!decided) {
      if (i % 2 == 0) {
        pending = x;
      } else if (pending != x) {
        decided = true;
        later = pending > x;
      } else {
        pending = -1;
      }
    }
  }
  return static_cast<std::uint64_t>(n + (!decided || later ? 1 : 0));
}

std::optional<DealSpace> DealSpace::of(std::vector<fastwar::Face> faces, std::string& why) {
  DealSpace space;
  std::sort(faces.begin(), faces.end());
  space.sorted_ = std::move(faces);
  for (fastwar::Face f : space.sorted_) {
    if (space.distinct_.empty() || space.distinct_.back() != f) {
      space.distinct_.push_back(f);
      space.counts_.push_back(0);
    }
    ++space.counts_.back();
  }
  const std::optional<std::uint64_t> count = multinomial(space.counts_);
  if (!count) {
    why = "the deck has more than 2^64 - 1 distinct deals";
    return std::nullopt;
  }
  space.count_ = *count;
  return space;
}

// Position by position, the face that comes next in the order is the least
// one whose block of deals (those of the remaining faces that put it here)
// still reaches number.
void DealSpace::deal(std::uint64_t number, std::span<fastwar::Face> out) const {
  std::vector<std::uint32_t> left = counts_;
  std::uint64_t rank = number - 1;  // deals before this one among those left
  std::uint64_t total = count_;     // deals of the faces left
  std::uint64_t remaining = sorted_.size();
  for (std::size_t at = 0; at < out.size(); ++at, --remaining) {
    for (std::size_t f = 0; f < distinct_.size(); ++f) {
      if (left[f] == 0) continue;
      // Of the total deals of what is left, the share that starts with face
      // f is left[f] / remaining.
      const auto block = static_cast<std::uint64_t>(static_cast<u128>(total) * left[f] / remaining);
      if (rank < block) {
        out[at] = distinct_[f];
        --left[f];
        total = block;
        break;
      }
      rank -= block;
    }
  }
}

std::uint64_t DealSpace::rank(std::span<const fastwar::Face> faces) const {
  std::vector<std::uint32_t> left = counts_;
  std::uint64_t before = 0;      // deals before this one
  std::uint64_t total = count_;  // deals of the faces left
  std::uint64_t remaining = sorted_.size();
  for (fastwar::Face face : faces) {
    const auto at = static_cast<std::size_t>(
        std::lower_bound(distinct_.begin(), distinct_.end(), face) - distinct_.begin());
    for (std::size_t f = 0; f < at; ++f) {
      before += static_cast<std::uint64_t>(static_cast<u128>(total) * left[f] / remaining);
    }
    total = static_cast<std::uint64_t>(static_cast<u128>(total) * left[at] / remaining);
    --left[at];
    --remaining;
  }
  return before + 1;
}

std::optional<DealRanker> DealRanker::of(const DealSpace& space) {
  DealRanker r;
  const std::span<const std::uint32_t> counts = space.counts();
  r.distinct_.assign(space.distinct().begin(), space.distinct().end());
  std::size_t states = 1;
  for (std::uint32_t c : counts) {
    r.stride_.push_back(static_cast<std::uint32_t>(states));
    r.full_ += c * static_cast<std::uint32_t>(states);
    states *= c + 1;
    if (states * counts.size() > kMaxEntries) return std::nullopt;
  }
  // deals[state]: the deals of the cards of that state, from the states of
  // one card fewer (the first card is some face k).
  std::vector<std::uint64_t> deals(states, 0);
  std::vector<std::uint32_t> left(counts.size(), 0);
  r.below_.assign(states * counts.size(), 0);
  for (std::size_t state = 0; state < states; ++state) {
    std::size_t rest = state;
    bool empty = true;
    for (std::size_t k = 0; k < counts.size(); ++k) {
      left[k] = static_cast<std::uint32_t>(rest % (counts[k] + 1));
      rest /= counts[k] + 1;
      empty = empty && left[k] == 0;
    }
    std::uint64_t sum = empty ? 1 : 0;
    for (std::size_t k = 0; k < counts.size(); ++k) {
      r.below_[state * counts.size() + k] = sum;
      if (left[k] != 0) sum += deals[state - r.stride_[k]];
    }
    deals[state] = sum;
  }
  return r;
}

unsigned PackedDealWalker::bits_for(const DealSpace& space) {
  if (space.distinct().size() <= 4 && space.cards() <= 32) return 2;
  if (space.distinct().size() <= 8 && space.cards() <= 21) return 3;
  return 0;
}

PackedDealWalker::PackedDealWalker(const DealSpace& space)
    : space_(space), bits_(bits_for(space)), cards_(space.cards()) {
  ranks_.reserve(cards_ + 64);
  ranks_.resize(cards_);
  scratch_.resize(cards_);
  for (std::size_t k = 0; k < cards_; k += 2)
    even_ |= ((std::uint64_t{1} << bits_) - 1) << (bits_ * k);
}

void PackedDealWalker::go_far(std::uint64_t number) {
  space_.deal(number, scratch_);
  const std::span<const fastwar::Face> distinct = space_.distinct();
  for (std::size_t k = 0; k < cards_; ++k)
    ranks_[k] = static_cast<std::uint8_t>(
        std::lower_bound(distinct.begin(), distinct.end(), scratch_[k]) - distinct.begin());
  word_ = hand_[0] = hand_[1] = 0;
  set_from(0);
}

std::uint64_t PackedDealWalker::word_of(std::span<const fastwar::Face> faces) const {
  const std::span<const fastwar::Face> distinct = space_.distinct();
  std::uint64_t w = 0;
  for (fastwar::Face f : faces) {
    const auto r = static_cast<std::uint64_t>(
        std::lower_bound(distinct.begin(), distinct.end(), f) - distinct.begin());
    w = w << bits_ | r;
  }
  return w;
}

void PackedDealWalker::faces_of(std::uint64_t word, std::span<fastwar::Face> faces) const {
  const std::span<const fastwar::Face> distinct = space_.distinct();
  const std::uint64_t card = (std::uint64_t{1} << bits_) - 1;
  for (std::size_t k = faces.size(); k-- > 0; word >>= bits_)
    faces[k] = distinct[std::min<std::size_t>(word & card, distinct.size() - 1)];
}

std::span<const fastwar::Face> DealWalker::deal(std::uint64_t number) {
  if (last_ != 0 && number == last_ + 1) {
    std::next_permutation(faces_.begin(), faces_.end());
  } else {
    space_.deal(number, faces_);
  }
  last_ = number;
  return faces_;
}

}  // namespace warlab
