#include "random.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "shuffled_deck.h"

namespace {

using warplay::draw_below;
using warplay::SplitMix64;

// A source that hands out a fixed list of words, upper halves given.
struct Scripted {
  std::vector<std::uint32_t> words;
  std::size_t used = 0;
  std::uint64_t operator()() {
    return static_cast<std::uint64_t>(words.at(used++)) << 32 | 0xDEADBEEFu;
  }
};

TEST(SplitMix64, MatchesThePublishedSequenceForSeedZero) {
  SplitMix64 g(0);
  EXPECT_EQ(g(), 0xE220A8397B1DCDAFu);
  EXPECT_EQ(g(), 0x6E789E6AA1B965F4u);
  EXPECT_EQ(g(), 0x06C45D188009454Fu);
  EXPECT_EQ(g(), 0xF88BB8A8724C81ECu);
}

TEST(SplitMix64, GameSeedIsTheIthOutputOfTheRunSeed) {
  for (std::uint64_t s : {0ull, 1ull, 0xFFFFFFFFFFFFFFFFull}) {
    SplitMix64 g(s);
    for (std::uint64_t i = 1; i <= 50; ++i)
      EXPECT_EQ(warplay::game_seed(s, i), g()) << s << " " << i;
  }
}

TEST(DrawBelow, StaysBelowTheBound) {
  SplitMix64 g(42);
  for (std::uint32_t bound : {1u, 2u, 3u, 7u, 52u, 1000u, 0x80000001u, 0xFFFFFFFFu}) {
    for (int i = 0; i < 20000; ++i) ASSERT_LT(draw_below(g, bound), bound) << bound;
    // The extreme words too.
    for (std::uint32_t w : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
      Scripted s{{w, w, w, 0xFFFFFFFFu}};
      EXPECT_LT(draw_below(s, bound), bound) << bound << " " << w;
    }
  }
}

TEST(DrawBelow, RejectsTheProductsThatWouldBiasIt) {
  struct Row {
    const char* what;
    std::uint32_t bound;
    std::vector<std::uint32_t> words;
    std::uint32_t result;
    std::size_t used;
  };
  const Row rows[] = {
      // 2^32 mod 3 is 1: the word whose product has low half 0 is redrawn.
      {"low half 0 < 1, redrawn", 3, {0, 0xFFFFFFFF}, 2, 2},
      {"low half 1 is kept", 3, {0xAAAAAAAB}, 2, 1},
      {"several redraws in a row", 3, {0, 0, 0, 0x55555556}, 1, 4},
      // 2^32 mod (2^31 + 1) is 2^31 - 1: low halves below it are redrawn.
      {"large bound, low half 2, redrawn", 0x80000001u, {2, 1}, 0, 2},
      {"large bound, top word", 0x80000001u, {0xFFFFFFFF}, 0x80000000u, 1},
      {"bound 1 never redraws", 1, {0}, 0, 1},
      {"power of two never redraws", 64, {0, 0x04000000}, 0, 1},
  };
  for (const Row& r : rows) {
    Scripted s{r.words};
    EXPECT_EQ(draw_below(s, r.bound), r.result) << r.what;
    EXPECT_EQ(s.used, r.used) << r.what;
  }
}

// ---- Shuffling -------------------------------------------------------------

std::vector<std::pair<int, char>> sorted(const std::vector<card>& cards) {
  std::vector<std::pair<int, char>> v;
  for (const card& c : cards) v.emplace_back(c.face, c.suit);
  std::sort(v.begin(), v.end());
  return v;
}

TEST(ShuffledDeck, IsAPermutationOfTheStandardDeck) {
  const auto standard = sorted(warplay::standard_deck());
  ASSERT_EQ(standard.size(), 52u);
  EXPECT_EQ(std::adjacent_find(standard.begin(), standard.end()), standard.end());
  EXPECT_EQ(standard.front(), std::make_pair(2, 'C'));
  EXPECT_EQ(standard.back(), std::make_pair(14, 'S'));
  for (std::uint64_t seed : {0ull, 1ull, 2ull, 99ull, 0xFFFFFFFFFFFFFFFFull}) {
    EXPECT_EQ(sorted(warplay::shuffled_deck(seed)), standard) << seed;
  }
}

// Over many seeds every card lands in every position about equally often.
// The seeds are fixed, so this cannot flake; a shuffle that draws from the
// wrong range (one that never leaves a card in place, say) fails it by far.
TEST(ShuffledDeck, PlacesTheCardsUniformly) {
  constexpr int kSeeds = 26000;  // 500 expected per (card, position) of the two cards watched
  int where_first[52] = {}, where_last[52] = {};
  for (int seed = 0; seed < kSeeds; ++seed) {
    const std::vector<card> deck = warplay::shuffled_deck(static_cast<std::uint64_t>(seed));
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
  EXPECT_EQ(warplay::deck_text(cards), "-1x 0x 1x 2x 3x 4x 5x 6x 7x 8x 9x 10x 11x\n12x\n");
  EXPECT_EQ(warplay::deck_text({}), "");
}

}  // namespace
