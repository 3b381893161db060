// Decks in their starting order, shuffled from a seed, and their text as a
// deck file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pilekit.h"

namespace warlab {

// The largest deck shapes a program offers: faces 2 upwards, suits C D H S
// and then the other letters, and the cards of a shape.
inline constexpr int kMaxRanks = 1000000;
inline constexpr int kMaxSuits = 26;
inline constexpr std::uint64_t kMaxCards = 10'000'000;

// The starting order of a deck of ranks faces (2 upwards) in suits suits
// (C, D, H, S, then further letters; at most 26): suit by suit, each from
// the least face up.
std::vector<card> standard_cards(int ranks, int suits);

// The 52 cards in their fixed starting order: standard_cards(13, 4), suits
// C, D, H, S, and within each suit the faces 2 to 14.
std::vector<card> standard_deck();

// The cards shuffled from seed by shuffle() of random.h. The same seed
// always gives the same order.
std::vector<card> shuffled(std::vector<card> cards, std::uint64_t seed);

// The standard deck shuffled from seed.
std::vector<card> shuffled_deck(std::uint64_t seed);

// The cards as a deck file: card texts separated by blanks, 13 to a line,
// every line ended by a newline. Reading it back gives the same cards.
std::string deck_text(const std::vector<card>& cards);

// Appends copies of the cards, in order, at the rear of deck.
void append_cards(const std::vector<card>& cards, queue* deck);

}  // namespace warlab
