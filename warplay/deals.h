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

namespace warplay {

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

// The multinomial coefficient (sum of counts)! / prod(count!), or nothing
// when it does not fit in 64 bits.
std::optional<std::uint64_t> multinomial(std::span<const std::uint32_t> counts);

}  // namespace warplay
