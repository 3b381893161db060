// Coin functions, second form: the record is handled as the 32-bit word it
// travels as, one byte per count with quarters lowest. Each coin costs one
// division, whose quotient is the count and from which the remainder follows.
//
// The record and the word are converted with the compiler's built-in bit
// cast, which std::bit_cast wraps: std::bit_cast is a function template that
// an unoptimised build leaves as a weak definition in the object, an
// external name the module must not define.
#include <bit>
#include <cstdint>

#include "coins.h"

static_assert(std::endian::native == std::endian::little,
              "quarters must be the lowest byte of the record's word");

namespace {

// Returns how many coins of the given value fit into remaining and leaves
// what is left over in remaining.
constexpr std::uint32_t take_coins(std::uint32_t& remaining, std::uint32_t value) {
  const std::uint32_t count = remaining / value;
  remaining -= count * value;
  return count;
}

// The count in the byte that starts at bit shift of word, read as unsigned.
constexpr int count_at(std::uint32_t word, int shift) {
  return static_cast<int>((word >> shift) & 0xFFu);
}

}  // namespace

int set_coins(int cents, coins_t* coins) {
  if (cents < 0 || cents > 99) return 1;
  std::uint32_t rest = static_cast<std::uint32_t>(cents);
  std::uint32_t word = take_coins(rest, 25);
  word |= take_coins(rest, 10) << 8;
  word |= take_coins(rest, 5) << 16;
  word |= rest << 24;
  *coins = __builtin_bit_cast(coins_t, word);
  return 0;
}

int total_coins(coins_t coins) {
  const std::uint32_t word = __builtin_bit_cast(std::uint32_t, coins);
  return count_at(word, 0) * 25 + count_at(word, 8) * 10 + count_at(word, 16) * 5 +
         count_at(word, 24);
}
