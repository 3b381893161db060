/*
 * Checks the seeded generator against fixed outputs, then checks that game_seed reaches the same
 * outputs by index. The bounded draw runs on real generator output for its range. Scripted words
 * then drive it into redraws that random input would seldom reach, with both the result and the
 * number of words consumed compared.
 */
#include "random.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

using fastwar::draw_below;
using fastwar::SplitMix64;

// A source that hands out a fixed list of words, upper halves given.
struct Scripted {
  std::vector<std::uint32_t> words;
  std::size_t used = 0;
  std::uint64_t operator()() {
    // The fixed low half is filler: expected results follow from the upper word alone. Drawing
    // past the list makes at() throw, so a runaway redraw fails instead of looping.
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
      EXPECT_EQ(fastwar::game_seed(s, i), g()) << s << " " << i;
  }
}

TEST(DrawBelow, StaysBelowTheBound) {
  SplitMix64 g(42);
  for (std::uint32_t bound : {1u, 2u, 3u, 7u, 52u, 1000u, 0x80000001u, 0xFFFFFFFFu}) {
    for (int i = 0; i < 20000; ++i) ASSERT_LT(draw_below(g, bound), bound) << bound;
    // The extreme words too.
    for (std::uint32_t w : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
      // The last word ends any redrawing: times bound it leaves low half 2^32 - bound, never under
      // 2^32 mod bound.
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
  // For example, 0xAAAAAAAB * 3 = 0x200000001: high half 2 is the result, low half 1 is kept.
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

}  // namespace
