// Every distinct deal of a deck: the distinct sequences of its faces (suits
// never decide, so deals that differ only in suits are one deal), numbered
// from 1 in lexicographic order of their face sequences.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine.h"

namespace warlab {

class DealSpace {
 public:
  // The deals of these faces, in any order. Refuses (returns nothing, with
  // why) a deck whose number of deals does not fit in 64 bits.
  static std::optional<DealSpace> of(std::vector<fastwar::Face> faces, std::string& why);

  // The number of deals: the multinomial coefficient of the face counts.
  std::uint64_t count() const { return count_; }
  std::size_t cards() const { return sorted_.size(); }

  // Writes deal number index (1 to count()) into out (cards() faces).
  void deal(std::uint64_t index, std::span<fastwar::Face> out) const;
  // The number of the deal of these faces (cards() faces, the deck's own
  // in some order): deal(rank(faces)) gives them back. A few 128-bit
  // divisions a card; DealRanker is the fast one.
  std::uint64_t rank(std::span<const fastwar::Face> faces) const;

  // Each face once, increasing, and how many cards of each.
  std::span<const fastwar::Face> distinct() const { return distinct_; }
  std::span<const std::uint32_t> counts() const { return counts_; }

 private:
  DealSpace() = default;
  std::vector<fastwar::Face> sorted_;    // the faces in increasing order
  std::vector<fastwar::Face> distinct_;  // each face once, increasing
  std::vector<std::uint32_t> counts_;    // how many of each distinct face
  std::uint64_t count_ = 0;
};

// DealSpace::rank by table, for the spaces of few faces: for each way of
// the cards left (a count of each face, one mixed-radix number) and each
// face, how many deals of those cards start with a lower face. Ranking is
// then one lookup and one add a card.
class DealRanker {
 public:
  // Refuses (returns nothing) a space whose table would pass kMaxEntries.
  static std::optional<DealRanker> of(const DealSpace& space);
  static constexpr std::size_t kMaxEntries = std::size_t{1} << 20;

  // As space.rank(faces).
  std::uint64_t rank(std::span<const fastwar::Face> faces) const {
    std::uint32_t state = full_;
    std::uint64_t before = 0;
    for (fastwar::Face f : faces) {
      std::size_t k = 0;
      while (distinct_[k] != f) ++k;
      before += below_[state * distinct_.size() + k];
      state -= stride_[k];
    }
    return before + 1;
  }

 private:
  DealRanker() = default;
  std::vector<fastwar::Face> distinct_;
  std::vector<std::uint32_t> stride_;  // the weight of each face's count in a state
  std::uint32_t full_ = 0;             // the state of the whole deck
  std::vector<std::uint64_t> below_;   // by state, then face
};

// The deals of a space asked for one after another, as a run and its
// records ask for them: the deal after the last one given is its next
// permutation (a few swaps), any other is found by its number. Keeps one
// deal's faces; the space must outlive the walker.
class DealWalker {
 public:
  // The faces are followed by a line of spare room, so that the walkers of
  // threads that were made one after another share no line of memory.
  explicit DealWalker(const DealSpace& space) : space_(space) {
    faces_.reserve(space.cards() + kSpare);
    faces_.resize(space.cards());
  }
  static constexpr std::size_t kSpare = 64 / sizeof(fastwar::Face);

  // The faces of deal index (1 to the space's count()), valid until the
  // next call.
  std::span<const fastwar::Face> deal(std::uint64_t index);

 private:
  const DealSpace& space_;
  std::vector<fastwar::Face> faces_;
  std::uint64_t last_ = 0;  // the deal in faces_, 0 for none
};

// The multinomial coefficient (sum of counts)! / prod(count!), or nothing
// when it does not fit in 64 bits.
std::optional<std::uint64_t> multinomial(std::span<const std::uint32_t> counts);

}  // namespace warlab
