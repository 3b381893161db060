// Both coin modules in one binary: changecalc_alt under its own names, and a
// copy of changecalc.o whose two names were given a changecalc_ prefix.
// Records are built and inspected byte by byte, so the tests see the layout
// the modules see.
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "coins.h"

extern "C" {
int changecalc_set_coins(int cents, coins_t* coins);
int changecalc_total_coins(coins_t coins);
}
static_assert(std::is_same_v<decltype(changecalc_set_coins), decltype(set_coins)>);
static_assert(std::is_same_v<decltype(changecalc_total_coins), decltype(total_coins)>);

namespace {

using Bytes = std::array<std::uint8_t, 4>;  // quarters, dimes, nickels, pennies
constexpr std::array<int, 4> kCoinValue = {25, 10, 5, 1};

coins_t record_of(const Bytes& bytes) {
  coins_t c;
  std::memcpy(&c, bytes.data(), sizeof c);
  return c;
}

Bytes bytes_of(const coins_t& c) {
  Bytes b;
  std::memcpy(b.data(), &c, sizeof c);
  return b;
}

std::string show(const Bytes& b) {
  return std::to_string(b[0]) + "," + std::to_string(b[1]) + "," + std::to_string(b[2]) + "," +
         std::to_string(b[3]);
}

struct Module {
  const char* name;
  int (*set)(int, coins_t*);
  int (*total)(coins_t);
  bool signed_counts;  // how total reads a byte of 128 to 255
};

// Names the module in test names and failure messages.
void PrintTo(const Module& m, std::ostream* os) { *os << m.name; }

const Module kChangecalc = {"changecalc", changecalc_set_coins, changecalc_total_coins, true};
const Module kChangecalcAlt = {"changecalc_alt", set_coins, total_coins, false};

class CoinModule : public ::testing::TestWithParam<Module> {};

TEST_P(CoinModule, SplitsKnownAmountsIntoAllFourBytes) {
  const struct {
    int cents;
    Bytes coins;
  } cases[] = {
      {99, {3, 2, 0, 4}}, {41, {1, 1, 1, 1}}, {30, {1, 0, 1, 0}}, {24, {0, 2, 0, 4}},
      {0, {0, 0, 0, 0}},  {25, {1, 0, 0, 0}}, {10, {0, 1, 0, 0}}, {5, {0, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    coins_t rec = record_of({0xEE, 0xEE, 0xEE, 0xEE});
    EXPECT_EQ(GetParam().set(c.cents, &rec), 0) << c.cents;
    EXPECT_EQ(show(bytes_of(rec)), show(c.coins)) << c.cents << " cents";
  }
}

// Greedy: each count is the most coins of its value that fit into what the
// larger coins left, and the coins add up to the amount.
TEST_P(CoinModule, EveryAmountIsTheGreedySplitAndTotalsBack) {
  for (int cents = 0; cents <= 99; ++cents) {
    coins_t rec = record_of({0x7F, 0x80, 0x7F, 0x80});
    ASSERT_EQ(GetParam().set(cents, &rec), 0) << cents;
    const Bytes b = bytes_of(rec);
    int rest = cents;
    for (int i = 0; i < 4; ++i) {
      const int count = b[i];
      rest -= count * kCoinValue[i];
      EXPECT_TRUE(rest >= 0 && rest < kCoinValue[i])
          << cents << " cents gave " << show(b) << ", wrong at byte " << i;
    }
    EXPECT_EQ(GetParam().total(rec), cents) << show(b);
  }
}

TEST_P(CoinModule, RefusalLeavesEveryByteAsItWas) {
  const int refused[] = {-1, 100, -100, 1000, INT_MIN, INT_MAX};
  const Bytes presets[] = {{0xA5, 0x5A, 0x7F, 0x80}, {0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF}};
  for (const Bytes& preset : presets) {
    for (int cents : refused) {
      coins_t rec = record_of(preset);
      EXPECT_EQ(GetParam().set(cents, &rec), 1) << cents;
      EXPECT_EQ(show(bytes_of(rec)), show(preset)) << cents;
    }
  }
}

TEST_P(CoinModule, TotalsFixedRecords) {
  EXPECT_EQ(GetParam().total(record_of({1, 1, 1, 1})), 41);
  EXPECT_EQ(GetParam().total(record_of({0, 0, 0, 0})), 0);
  EXPECT_EQ(GetParam().total(record_of({3, 2, 0, 4})), 99);
  EXPECT_EQ(GetParam().total(record_of({127, 127, 127, 127})), 41 * 127);
}

// Every value of every byte alone: shows that each byte is read from its own
// place with its own coin value, and how bytes above 127 are read.
TEST_P(CoinModule, ReadsEachByteInItsPlace) {
  for (int field = 0; field < 4; ++field) {
    for (int value = 0; value <= 255; ++value) {
      Bytes b = {0, 0, 0, 0};
      b[field] = static_cast<std::uint8_t>(value);
      const int count = GetParam().signed_counts ? static_cast<std::int8_t>(value) : value;
      EXPECT_EQ(GetParam().total(record_of(b)), count * kCoinValue[field]) << show(b);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modules, CoinModule, ::testing::Values(kChangecalc, kChangecalcAlt),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CrossModule, DimesByte255ReadsAsMinusOneOr255) {
  const coins_t rec = record_of({0, 255, 0, 0});
  EXPECT_EQ(changecalc_total_coins(rec), -10);
  EXPECT_EQ(total_coins(rec), 2550);
}

TEST(CrossModule, FilledByOneTotalledByTheOther) {
  for (int cents = 0; cents <= 99; ++cents) {
    coins_t plain = record_of({0xEE, 0xEE, 0xEE, 0xEE});
    coins_t alt = record_of({0x11, 0x11, 0x11, 0x11});
    ASSERT_EQ(changecalc_set_coins(cents, &plain), 0);
    ASSERT_EQ(set_coins(cents, &alt), 0);
    EXPECT_EQ(show(bytes_of(plain)), show(bytes_of(alt))) << cents << " cents";
    EXPECT_EQ(total_coins(plain), cents);
    EXPECT_EQ(changecalc_total_coins(alt), cents);
  }
}

TEST(CrossModule, TotalsAgreeForCountsUpTo127) {
  const std::uint8_t counts[] = {0, 1, 2, 9, 64, 126, 127};
  for (std::uint8_t q : counts)
    for (std::uint8_t d : counts)
      for (std::uint8_t n : counts)
        for (std::uint8_t p : counts) {
          const coins_t rec = record_of({q, d, n, p});
          EXPECT_EQ(changecalc_total_coins(rec), total_coins(rec)) << show(bytes_of(rec));
          EXPECT_EQ(total_coins(rec), q * 25 + d * 10 + n * 5 + p) << show(bytes_of(rec));
        }
}

}  // namespace
