// Every distinct deal of a deck: the distinct sequences of its faces (suits
// never decide, so deals that differ only in suits are one deal), numbered
// from 1 in lexicographic order of their face sequences.
#pragma once

#include <algorithm>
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

  // Writes deal number (1 to count()) into out (cards() faces).
  void deal(std::uint64_t number, std::span<fastwar::Face> out) const;
  // The number of the deal of these faces (cards() faces, the deck's own
  // in some order): deal(rank(faces)) gives them back. A few 128-bit
  // divisions a card; DealRanker is the fast one.
  std::uint64_t rank(std::span<const fastwar::Face> faces) const;

  // Of the deals numbered 1 to number (at most count()), of an even number
  // of cards: how many are the later deal of their mirror pair (the deal
  // with the faces of each pair of places exchanged), or their own mirror.
  // A count over the deck's multinomials, a few for each card and face.
  std::uint64_t later_of_pairs_up_to(std::uint64_t number) const;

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

  // The faces of deal number (1 to the space's count()), valid until the
  // next call.
  std::span<const fastwar::Face> deal(std::uint64_t number);

 private:
  const DealSpace& space_;
  std::vector<fastwar::Face> faces_;
  std::uint64_t last_ = 0;  // the deal in faces_, 0 for none
};

// The deals of a small space asked for one after another, as DealWalker
// gives them, kept packed as the compact engine packs a small deck: each
// face replaced by its rank among the space's distinct faces, `bits` bits a
// card, so that stepping to the next deal rewrites only the cards that
// change (on average a few) and a game starts from the hands as they are.
class PackedDealWalker {
 public:
  // Bits a card of the space's packed deals: 2 for at most 4 distinct faces
  // and 32 cards, 3 for at most 8 and 21 cards; 0 when neither.
  static unsigned bits_for(const DealSpace& space);

  // bits_for(space) must not be 0. The space must outlive the walker.
  explicit PackedDealWalker(const DealSpace& space);

  unsigned bits() const { return bits_; }
  // Moves to deal number (1 to the space's count()).
  void go(std::uint64_t number);

  // The deal as one word, its first card in the highest of its bits x
  // cards bits: the words of two deals compare as the deals do.
  std::uint64_t word() const { return word_; }
  // The dealt hands, each card's rank from the lowest bits on: player 1's
  // the cards at 0, 2, 4, ..., player 2's those at 1, 3, 5, ...
  std::uint64_t hand1() const { return hand_[0]; }
  std::uint64_t hand2() const { return hand_[1]; }

  // The word of the deal of faces (cards() faces of the space), and back.
  std::uint64_t word_of(std::span<const fastwar::Face> faces) const;
  void faces_of(std::uint64_t word, std::span<fastwar::Face> faces) const;
  // The word with the cards of each pair of places exchanged (an even
  // number of cards): the deal with the hands exchanged.
  std::uint64_t mirror(std::uint64_t word) const {
    return (word & even_) << bits_ | (word >> bits_ & even_);
  }

 private:
  void set_from(std::size_t at);      // rewrites the words from card at on
  void go_far(std::uint64_t number);  // go to a deal that is not the next

  const DealSpace& space_;
  unsigned bits_;
  std::size_t cards_;
  std::vector<std::uint8_t> ranks_;  // the deal's ranks, a line of spare room after
  std::vector<fastwar::Face> scratch_;
  std::uint64_t word_ = 0;
  std::uint64_t hand_[2] = {0, 0};
  std::uint64_t even_ = 0;  // the fields of the word's cards at 0, 2, 4, ... from its lowest
  std::uint64_t last_ = 0;  // the deal held, 0 for none
};

inline void PackedDealWalker::set_from(std::size_t at) {
  const std::uint64_t card = (std::uint64_t{1} << bits_) - 1;
  // The low bits of the word hold the cards from at on; hand p's cards from
  // at on are those from its (at + 1 - p) / 2-th on.
  const std::size_t low = bits_ * (cards_ - at);
  word_ &= low >= 64 ? 0 : ~std::uint64_t{0} << low;
  for (unsigned p = 0; p < 2; ++p) {
    const std::size_t from = bits_ * ((at + 1 - p) / 2);
    hand_[p] &= from >= 64 ? ~std::uint64_t{0} : ~(~std::uint64_t{0} << from);
  }
  for (std::size_t k = at; k < cards_; ++k) {
    const std::uint64_t r = ranks_[k] & card;
    word_ |= r << (bits_ * (cards_ - 1 - k));
    hand_[k & 1] |= r << (bits_ * (k / 2));
  }
}

inline void PackedDealWalker::go(std::uint64_t number) {
  if (last_ != 0 && number == last_ + 1) {
    // The next permutation: the last rise, its card exchanged with the last
    // greater one after it, and what follows reversed.
    std::size_t i = cards_ - 1;
    while (i > 0 && ranks_[i - 1] >= ranks_[i]) --i;
    if (i == 0) {
      std::reverse(ranks_.begin(), ranks_.end());
      set_from(0);
    } else {
      std::size_t j = cards_ - 1;
      while (ranks_[j] <= ranks_[i - 1]) --j;
      std::swap(ranks_[i - 1], ranks_[j]);
      std::reverse(ranks_.begin() + static_cast<std::ptrdiff_t>(i), ranks_.end());
      set_from(i - 1);
    }
  } else {
    go_far(number);
  }
  last_ = number;
}

// The multinomial coefficient (sum of counts)! / prod(count!), or nothing
// when it does not fit in 64 bits.
std::optional<std::uint64_t> multinomial(std::span<const std::uint32_t> counts);

}  // namespace warlab
