#include "decks/deck.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::pair<int, char>> sorted(const std::vector<card>& cards) {
  std::vector<std::pair<int, char>> v;
  for (const card& c : cards) v.emplace_back(c.face, c.suit);
  std::sort(v.begin(), v.end());
  return v;
}

TEST(ShuffledDeck, IsAPermutationOfTheStandardDeck) {
  const auto standard = sorted(warlab::standard_deck());
  ASSERT_EQ(standard.size(), 52u);
  EXPECT_EQ(std::adjacent_find(standard.begin(), standard.end()), standard.end());
  EXPECT_EQ(standard.front(), std::make_pair(2, 'C'));
  EXPECT_EQ(standard.back(), std::make_pair(14, 'S'));
  for (std::uint64_t seed : {0ull, 1ull, 2ull, 99ull, 0xFFFFFFFFFFFFFFFFull}) {
    EXPECT_EQ(sorted(warlab::shuffled_deck(seed)), standard) << seed;
  }
}

// Over many seeds every card lands in every position about equally often.
// The seeds are fixed, so this cannot flake; a shuffle that draws from the
// wrong range (one that never leaves a card in place, say) fails it by far.
TEST(ShuffledDeck, PlacesTheCardsUniformly) {
  constexpr int kSeeds = 26000;  // 500 expected per (card, position) of the two cards watched
  int where_first[52] = {}, where_last[52] = {};
  for (int seed = 0; seed < kSeeds; ++seed) {
    const std::vector<card> deck = warlab::shuffled_deck(static_cast<std::uint64_t>(seed));
    for (int pos = 0; pos < 52; ++pos) {
      if (deck[pos].face == 2 && deck[pos].suit == 'C') ++where_first[pos];
      if (deck[pos].face == 14 && deck[pos].suit == 'S') ++where_last[pos];
    }
  }
  for (const int* where : {where_first, where_last}) {
    double chi2 = 0;
    for (int pos = 0; pos < 52; ++pos) chi2 += (where[pos] - 500.0) * (where[pos] - 500.0) / 500.0;
    EXPECT_LT(chi2, 100.0);  // 51 degrees of freedom: p < 1e-4 above 100
  }
}

TEST(DeckText, WritesThirteenCardsALine) {
  std::vector<card> cards;
  for (int i = 0; i < 14; ++i) cards.push_back(card{i - 1, 'x'});
  EXPECT_EQ(warlab::deck_text(cards), "-1x 0x 1x 2x 3x 4x 5x 6x 7x 8x 9x 10x 11x\n12x\n");
  EXPECT_EQ(warlab::deck_text({}), "");
}

}  // namespace
