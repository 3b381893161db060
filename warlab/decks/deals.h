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

 private:
  DealSpace() = default;
  std::vector<fastwar::Face> sorted_;    // the faces in increasing order
  std::vector<fastwar::Face> distinct_;  // each face once, increasing
  std::vector<std::uint32_t> counts_;    // how many of each distinct face
  std::uint64_t count_ = 0;
};

// The deals of a space asked for one after another, as a run and its
// records ask for them: the deal after the last one given is its next
// permutation (a few swaps), any other is found by its number. Keeps one
// deal's faces; the space must outlive the walker.
class DealWalker {
 public:
  explicit DealWalker(const DealSpace& space) : space_(space), faces_(space.cards()) {}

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
