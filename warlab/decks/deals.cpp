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
// still reaches index.
void DealSpace::deal(std::uint64_t index, std::span<fastwar::Face> out) const {
  std::vector<std::uint32_t> left = counts_;
  std::uint64_t rank = index - 1;  // deals before this one among those left
  std::uint64_t total = count_;    // deals of the faces left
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

std::span<const fastwar::Face> DealWalker::deal(std::uint64_t index) {
  if (last_ != 0 && index == last_ + 1) {
    std::next_permutation(faces_.begin(), faces_.end());
  } else {
    space_.deal(index, faces_);
  }
  last_ = index;
  return faces_;
}

}  // namespace warlab
