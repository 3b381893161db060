// Selections by masks made from a sign. The winner of a battle is a coin
// toss, so the hot loops choose the winner's tail and the order of the cards
// by arithmetic on such masks, which the compiler cannot turn back into
// branches that would be mispredicted half of the time.
#pragma once

#include <cstdint>

namespace fastwar {

// All ones when d is negative, else zero: the sign spread over the word,
// from the unsigned bits so that no signed shift is involved.
constexpr std::uint64_t negative_mask(std::int64_t d) {
  return std::uint64_t{0} - (static_cast<std::uint64_t>(d) >> 63);
}

// if_set where mask is all ones, if_clear where it is 0.
template <class Word>
constexpr Word select_by_mask(Word mask, Word if_set, Word if_clear) {
  return if_clear ^ ((if_set ^ if_clear) & mask);
}

}  // namespace fastwar
