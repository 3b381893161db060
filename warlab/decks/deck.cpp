/*
 * Makes decks suit by suit, shuffles them from a seed, and turns them into text or queue entries.
 * The shuffling functions work on a copy passed by value and return it, so the caller's cards keep
 * their order.
 */
#include "decks/deck.h"

#include <span>

#include "random.h"

using fastwar::game_seed;
using fastwar::shuffle;
using fastwar::SplitMix64;

namespace warlab {

namespace {

// Suit letters: the four of the standard deck, then the rest of the
// alphabet.
constexpr const char kSuits[] = "CDHSABEFGIJKLMNOPQRTUVWXYZ";

}  // namespace

std::vector<card> standard_cards(int ranks, int suits) {
  std::vector<card> cards;
  // Widened before multiplying, so that the product can't overflow an int.
  cards.reserve(static_cast<std::size_t>(ranks) * static_cast<std::size_t>(suits));
  for (int s = 0; s < suits; ++s) {
    for (int face = 2; face < 2 + ranks; ++face) cards.push_back(card{face, kSuits[s]});
  }
  return cards;
}

std::vector<card> standard_deck() { return standard_cards(13, 4); }

std::vector<card> shuffled(std::vector<card> cards, std::uint64_t seed) {
  shuffle(std::span<card>(cards), seed);
  return cards;
}

std::vector<card> shuffled_deck(std::uint64_t seed) { return shuffled(standard_deck(), seed); }

std::string deck_text(const std::vector<card>& cards) {
  std::string text;
  char buf[PILEKIT_CARD_TEXT_SIZE];
  for (std::size_t i = 0; i < cards.size(); ++i) {
    text += card2str(cards[i], buf);
    // Index 12 ends the first line; the last card ends its line wherever it falls, so 14 cards
    // give two lines.
    text += (i % 13 == 12 || i + 1 == cards.size()) ? '\n' : ' ';
  }
  return text;
}

void append_cards(const std::vector<card>& cards, queue* deck) {
  for (const card& c : cards) queue_add(deck, c);
}

}  // namespace warlab
