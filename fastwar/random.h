// Deterministic randomness for shuffling decks: the same seed gives the same
// numbers on every platform and compiler, since everything here is plain
// 64-bit unsigned arithmetic (which wraps by definition).
//
// Generator: SplitMix64. The state is one 64-bit word; each step adds the
// constant 0x9E3779B97F4A7C15 to it and returns the state mixed by
//   z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9
//   z = (z ^ (z >> 27)) * 0x94D049BB133111EB
//   z =  z ^ (z >> 31)
// (all modulo 2^64). Seeding sets the state to the seed itself.
//
// Bounded draw: Lemire's multiply-and-shift method with its rejection step,
// on the upper 32 bits of one generator output per attempt, so every value
// below the bound is equally likely.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

namespace fastwar {

class SplitMix64 {
 public:
  static constexpr std::uint64_t kGamma = 0x9E3779B97F4A7C15u;

  explicit constexpr SplitMix64(std::uint64_t seed) : state_(seed) {}

  constexpr std::uint64_t operator()() {
    state_ += kGamma;
    return mix(state_);
  }

  // The output function alone: a bijection of 64-bit words.
  static constexpr std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t state_;
};

// The seed of game i (counted from 1) of a run of many games from seed s:
// the i-th output of SplitMix64 seeded with s, that is mix(s + i * gamma).
// Playing that seed alone gives the same game.
constexpr std::uint64_t game_seed(std::uint64_t s, std::uint64_t i) {
  return SplitMix64::mix(s + i * SplitMix64::kGamma);
}

// Returns a value in [0, bound), every one equally likely. bound must be at
// least 1. source() must return a uniformly random 64-bit word; its upper 32
// bits x give the candidate x * bound / 2^32, which is rejected (and a new
// word drawn) while the low 32 bits of x * bound fall below 2^32 mod bound,
// the few products that would make some results more likely than others.
template <class Source>
constexpr std::uint32_t draw_below(Source& source, std::uint32_t bound) {
  std::uint64_t product = (source() >> 32) * bound;
  auto low = static_cast<std::uint32_t>(product);
  if (low < bound) {
    const std::uint32_t threshold = static_cast<std::uint32_t>(-bound) % bound;
    while (low < threshold) {
      product = (source() >> 32) * bound;
      low = static_cast<std::uint32_t>(product);
    }
  }
  return static_cast<std::uint32_t>(product >> 32);
}

// Shuffles items by Fisher-Yates from a SplitMix64 seeded with seed: for i
// from the last index down to 1, item i is swapped with item
// draw_below(generator, i + 1). The same seed always gives the same order.
template <class T>
constexpr void shuffle(std::span<T> items, std::uint64_t seed) {
  SplitMix64 generator(seed);
  for (auto i = static_cast<std::uint32_t>(items.size()); i-- > 1;) {
    using std::swap;
    swap(items[i], items[draw_below(generator, i + 1)]);
  }
}

}  // namespace fastwar
