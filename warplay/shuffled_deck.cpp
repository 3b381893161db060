/*
 * Builds the 52 cards in a fixed order, shuffles them from a seed, and turns card lists into
 * deck-file text or appends them to a queue.
 */
#include "shuffled_deck.h"

#include "random.h"

namespace warplay {

std::vector<card> standard_deck() {
  std::vector<card> cards;
  cards.reserve(52);
  for (char suit : {'C', 'D', 'H', 'S'}) {
    for (int face = 2; face <= 14; ++face) cards.push_back(card{face, suit});
  }
  return cards;
}

std::vector<card> shuffled_deck(std::uint64_t seed) {
  std::vector<card> cards = standard_deck();
  shuffle(std::span<card>(cards), seed);
  return cards;
}

std::string deck_text(const std::vector<card>& cards) {
  std::string text;
  char buf[PILEKIT_CARD_TEXT_SIZE];
  for (std::size_t i = 0; i < cards.size(); ++i) {
    text += card2str(cards[i], buf);
    // Lines end after indexes 12, 25, 38 and 51; a shorter last line gets its newline too.
    text += (i % 13 == 12 || i + 1 == cards.size()) ? '\n' : ' ';
  }
  return text;
}

void append_cards(const std::vector<card>& cards, queue* deck) {
  for (const card& c : cards) queue_add(deck, c);
}

}  // namespace warplay
