// The standard 52-card deck, shuffled from a seed, and its text as a deck
// file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pilekit.h"

namespace warplay {

// The 52 cards in their fixed starting order: suits C, D, H, S, and within
// each suit the faces 2 to 14.
std::vector<card> standard_deck();

// The standard deck shuffled from seed by shuffle() of random.h. The same
// seed always gives the same deck.
std::vector<card> shuffled_deck(std::uint64_t seed);

// The cards as a deck file: card texts separated by blanks, 13 to a line,
// every line ended by a newline. Reading it back gives the same cards.
std::string deck_text(const std::vector<card>& cards);

// Appends copies of the cards, in order, at the rear of deck.
void append_cards(const std::vector<card>& cards, queue* deck);

}  // namespace warplay
