#include "engine.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "playwar_result.h"
#include "subprocess.h"
#include "war_model.h"

namespace {

using fastwar::Engine;
using fastwar::Face;
using fastwar::Outcome;
using fastwar::Result;

using war_model::Random;  // the tests' own generator, the same with every library

std::vector<Face> standard_faces() {
  std::vector<Face> faces;
  for (int suit = 0; suit < 4; ++suit) {
    for (Face face = 2; face <= 14; ++face) faces.push_back(face);
  }
  return faces;
}

std::string text_of(const std::vector<Face>& deck) {
  std::string text;
  for (Face f : deck) text += std::to_string(f) + ' ';
  return text;
}

// Whether the engine's result is playwar's, field by field.
::testing::AssertionResult same_as_playwar(Engine& engine, const std::vector<Face>& deck) {
  const Result got = engine.play(deck);
  const testsupport::PlaywarResult want = testsupport::playwar_result(deck);
  if (!want.consistent) {
    return ::testing::AssertionFailure() << "playwar's closing line disagrees with its record";
  }
  const int winner = got.outcome == Outcome::player1 ? 1 : got.outcome == Outcome::player2 ? 2 : 0;
  const bool never_ending = got.outcome == Outcome::never_ending;
  if (winner == want.winner && never_ending == (want.winner == 0) &&
      got.battles == static_cast<std::uint64_t>(want.battles) &&
      got.wars == static_cast<std::uint64_t>(want.wars) &&
      got.period == static_cast<std::uint64_t>(want.period)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "deck " << text_of(deck) << "\n  engine:  outcome " << static_cast<int>(got.outcome)
         << " battles " << got.battles << " wars " << got.wars << " period " << got.period
         << "\n  playwar: winner " << want.winner << " battles " << want.battles << " wars "
         << want.wars << " period " << want.period;
}

TEST(DefaultRules, SmallCasesByHand) {
  struct Row {
    const char* name;
    std::vector<Face> deck;
    Result want;
  };
  const Row rows[] = {
      {"empty deck", {}, {Outcome::player2, 0, 0, 0}},
      {"one card", {5}, {Outcome::player1, 0, 0, 0}},
      {"tie with both hands empty goes to player 2", {4, 4}, {Outcome::player2, 1, 0, 0}},
      {"war with one card each", {6, 6, 2, 3}, {Outcome::player2, 1, 1, 0}},
      {"worked example", {7, 7, 2, 3, 4, 5, 9, 8}, {Outcome::player1, 1, 1, 0}},
      {"two wars in one battle",
       {5, 5, 1, 1, 1, 1, 7, 7, 2, 3, 2, 3, 9, 8},
       {Outcome::player1, 1, 2, 0}},
      {"faces compare as signed", {-1, 0}, {Outcome::player2, 1, 0, 0}},
      {"extreme faces", {INT32_MIN, INT32_MAX}, {Outcome::player2, 1, 0, 0}},
      // Hands 3 4 | 4. Player 2 wins 3 against 4: 4 | 3 4; player 1 wins
      // 4 against 3: 3 4 | 4, the deal again. The watch saved the position
      // after battle 1 and sees it again after battle 3.
      {"repeats from the first battle on", {3, 4, 4}, {Outcome::never_ending, 3, 0, 2}},
  };
  Engine engine;
  for (const Row& row : rows) {
    const Result got = engine.play(row.deck);
    EXPECT_EQ(got.outcome, row.want.outcome) << row.name;
    EXPECT_EQ(got.battles, row.want.battles) << row.name;
    EXPECT_EQ(got.wars, row.want.wars) << row.name;
    EXPECT_EQ(got.period, row.want.period) << row.name;
    EXPECT_TRUE(same_as_playwar(engine, row.deck)) << row.name;
  }
}

// Shuffled standard decks, the engine's main use, in shards that can run at
// once. (Such games nearly always end: none of these decks repeats.)
class ShuffledStandardDecks : public ::testing::TestWithParam<int> {};

TEST_P(ShuffledStandardDecks, EqualPlaywar) {
  const int decks = testsupport::kAddressSanitizer ? 500 : 5000;
  Random random(20261222 + static_cast<std::uint64_t>(GetParam()));
  Engine engine;
  std::vector<Face> deck = standard_faces();
  for (int i = 0; i < decks; ++i) {
    random.shuffle(deck);
    ASSERT_TRUE(same_as_playwar(engine, deck)) << "deck " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(DefaultRules, ShuffledStandardDecks, ::testing::Range(0, 4));

// The engine's least cycle position of the game it played last, as hands.
war_model::Position least_position(const Engine& engine) {
  std::vector<Face> faces;
  std::size_t hand1 = 0;
  engine.least_cycle_position(faces, hand1);
  const auto split = faces.begin() + static_cast<std::ptrdiff_t>(hand1);
  return {war_model::Hand(faces.begin(), split), war_model::Hand(split, faces.end())};
}

// Whether the engine's least cycle position of its last game (of deck) is
// the model's, which keeps every position of the game: for a game that
// ends, both are empty.
::testing::AssertionResult least_position_as_model(const Engine& engine,
                                                   const std::vector<Face>& deck) {
  if (least_position(engine) == war_model::play(engine.rules(), deck).least) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "deck " << text_of(deck) << ": not the model's least position of the cycle";
}

// Every deck of up to 8 cards over the faces 1 to 3: most games never end,
// and every short-hand war and final tie occurs. They are played packed, so
// a cycle's least position is found from hands unpacked onto the tape.
TEST(DefaultRules, EqualsPlaywarOnEveryDeckOfUpTo8CardsOver3Faces) {
  Engine engine;
  for (std::size_t n = 0; n <= 8; ++n) {
    std::vector<Face> deck(n, 1);
    for (;;) {
      ASSERT_TRUE(same_as_playwar(engine, deck));
      ASSERT_TRUE(least_position_as_model(engine, deck));
      std::size_t i = 0;  // the next deck, counting in base 3
      while (i < n && deck[i] == 3) deck[i++] = 1;
      if (i == n) break;
      ++deck[i];
    }
  }
}

TEST(DefaultRules, EqualsPlaywarOnRandomDecksOfFewFaces) {
  Random random(7);
  Engine engine;
  const int decks = testsupport::kAddressSanitizer ? 1000 : 3000;
  for (int i = 0; i < decks; ++i) {
    const std::size_t n = 9 + random.below(40);
    const std::size_t faces = 1 + random.below(5);
    std::vector<Face> deck(n);
    for (Face& f : deck) f = static_cast<Face>(random.below(faces)) - 2;
    ASSERT_TRUE(same_as_playwar(engine, deck));
  }
}

// Whether the least cycle position of the engine's last game, a never-ending
// one, lies on the cycle and is its least: the model, started from that
// position instead of a deal, finds a cycle of the engine's period whose
// least position is the start itself (a position off the cycle is none of
// the cycle's).
::testing::AssertionResult least_position_on_cycle(const Engine& engine, const Result& game,
                                                   const std::vector<Face>& deck) {
  const war_model::Position least = least_position(engine);
  const war_model::Game from_least = war_model::play_from(engine.rules(), least);
  if (from_least.outcome == Outcome::never_ending && from_least.period == game.period &&
      from_least.least == least) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "deck " << text_of(deck) << ": from the engine's least position the model finds "
         << (from_least.outcome == Outcome::never_ending ? "a cycle of period "
                                                         : "no cycle, period ")
         << from_least.period << " (the engine's " << game.period << ")"
         << (from_least.least == least ? "" : " whose least position is another");
}

// Every deal of a small deck, in lexicographic order: the workload of an
// enumeration, with many wars cut short.
TEST(DefaultRules, EqualsPlaywarOnEveryDealOfSmallDecks) {
  Engine engine;
  for (const std::vector<Face>& sorted :
       {std::vector<Face>{1, 1, 1, 2, 2, 2, 3, 3, 3}, std::vector<Face>{1, 1, 2, 2, 3, 3, 4, 4}}) {
    std::vector<Face> deck = sorted;
    do {
      ASSERT_TRUE(same_as_playwar(engine, deck));
      const Result game = engine.play(deck);
      if (game.outcome == Outcome::never_ending) {
        ASSERT_TRUE(least_position_on_cycle(engine, game, deck));
      }
    } while (std::next_permutation(deck.begin(), deck.end()));
  }
}

// Decks of up to 32 cards are played with two, four or three bits a card
// when their faces allow: at most 4 distinct faces, at most 16 cards of at
// most 16, or at most 21 cards of at most 8. Decks at each width's limits,
// decks just past them, and one Engine going from one set of faces to
// another.
TEST(DefaultRules, EqualsPlaywarOnSmallDecksAtEachWidth) {
  struct Shape {
    std::size_t cards;
    std::size_t faces;
    Face lowest;  // faces lowest, lowest + step, ...
    Face step;
  };
  const Shape shapes[] = {
      {32, 4, 2, 1},
      {17, 5, 0, 1},
      {33, 4, 0, 1},
      {16, 4, -1000000, 999},
      {12, 6, INT32_MIN, 858993459},
      // more faces than the table of faces holds, between two decks that fit
      {16, 16, -8, 1},
      {17, 17, 0, 1},
      {16, 16, 0, 1},
      // three bits a card
      {20, 5, 2, 1},
      {21, 8, 0, 1},
      {17, 8, -1000000, 999},
      {20, 5, INT32_MIN, 858993459},
      {22, 5, 0, 1},  // past: on the tape
      {21, 9, 0, 1},
      {20, 6, 3, 1},
  };
  Random random(23);
  Engine engine;
  for (int round = 0; round < 3; ++round) {
    for (const Shape& shape : shapes) {
      std::vector<Face> deck(shape.cards);
      for (std::size_t i = 0; i < deck.size(); ++i) {
        const auto k = static_cast<std::uint32_t>(i % shape.faces);
        deck[i] = static_cast<Face>(static_cast<std::uint32_t>(shape.lowest) +
                                    k * static_cast<std::uint32_t>(shape.step));
      }
      for (int i = 0; i < 100; ++i) {
        random.shuffle(deck);
        ASSERT_TRUE(same_as_playwar(engine, deck)) << shape.cards << " cards";
      }
    }
  }
}

// Deals of 5 faces x 4 suits, played three bits a card: random deals, a
// run of consecutive deals of the enumeration from a random one, and
// never-ending ones, whose least cycle position is checked on the model.
TEST(DefaultRules, EqualsPlaywarOnDealsOfFiveFacesByFour) {
  Random random(29);
  Engine engine;
  std::vector<Face> deck;
  for (Face f = 2; f <= 6; ++f) deck.insert(deck.end(), 4, f);
  const int decks = testsupport::kAddressSanitizer ? 400 : 3000;
  for (int i = 0; i < decks; ++i) {
    random.shuffle(deck);
    ASSERT_TRUE(same_as_playwar(engine, deck)) << "deck " << i;
  }
  for (int i = 0; i < decks; ++i) {
    std::next_permutation(deck.begin(), deck.end());
    ASSERT_TRUE(same_as_playwar(engine, deck)) << "deal " << i << " after the random one";
  }
  // Every deal of 17 cards of 5 faces, the fewest cards played three bits a
  // card (every 7th under the sanitizers).
  std::vector<Face> few(13, 1);
  for (Face f = 2; f <= 5; ++f) few.push_back(f);
  int k = 0;
  do {
    if (!testsupport::kAddressSanitizer || k++ % 7 == 0) {
      ASSERT_TRUE(same_as_playwar(engine, few));
    }
  } while (std::next_permutation(few.begin(), few.end()));
  int never_ending = 0;
  for (int i = 0; i < 20000000 && never_ending < 20; ++i) {
    std::next_permutation(deck.begin(), deck.end());
    const Result game = engine.play(deck);
    if (game.outcome != Outcome::never_ending) continue;
    ++never_ending;
    ASSERT_TRUE(least_position_on_cycle(engine, game, deck));
    ASSERT_TRUE(same_as_playwar(engine, deck));
  }
  EXPECT_EQ(never_ending, 20);
}

// Repeating games of up to 32 cards over 4 faces, stopped early, late and
// long after the first hundred battles.
TEST(DefaultRules, EqualsPlaywarOnRepeatingSmallDecks) {
  Random random(17);
  Engine engine;
  int early = 0, late = 0, later = 0;
  for (int i = 0; i < 100000 && (early < 20 || late < 20 || later < 20); ++i) {
    std::vector<Face> deck(16 + random.below(17));
    for (Face& f : deck) f = static_cast<Face>(1 + random.below(4));
    const Result r = engine.play(deck);
    if (r.outcome != Outcome::never_ending) continue;
    int& seen = r.battles <= 127 ? early : r.battles <= 255 ? late : later;
    if (seen == 20) continue;
    ++seen;
    ASSERT_TRUE(same_as_playwar(engine, deck));
  }
  EXPECT_EQ(early + late + later, 60);
}

// Games of more than 5,000 battles, which the engine plays twice: once
// without looking for a repeat, then again from the deal under the watch.
TEST(DefaultRules, EqualsPlaywarOnGamesOfThousandsOfBattles) {
  Random random(5);
  Engine engine;
  int ended = 0, repeated = 0;
  for (int i = 0; i < 100000 && (ended < 3 || repeated < 3); ++i) {
    std::vector<Face> deck(60 + random.below(20));
    const std::size_t faces = 5 + random.below(9);
    for (Face& f : deck) f = static_cast<Face>(random.below(faces));
    const Result r = engine.play(deck);
    if (r.battles < 5000 || r.battles > 20000) continue;
    int& seen = r.outcome == Outcome::never_ending ? repeated : ended;
    if (seen == 3) continue;
    ++seen;
    ASSERT_TRUE(same_as_playwar(engine, deck));
  }
  EXPECT_EQ(ended, 3);
  EXPECT_EQ(repeated, 3);
}

// Large decks, long enough to copy the hands back to the start of the tape
// several times and to make long wars. Player 1's faces are drawn from 8 to 17 and player 2's from
// 0 to 9, so that the games end within about one battle a card and playwar's log, a line of every
// card at each battle, stays small enough (under the sanitizers, only the first deck).
TEST(DefaultRules, EqualsPlaywarOnLargeDecks) {
  Random random(11);
  Engine engine;
  const std::vector<std::size_t> sizes = {1999, 3000, 4096};
  for (std::size_t n : sizes) {
    if (testsupport::kAddressSanitizer && n != sizes.front()) break;
    std::vector<Face> deck(n);
    for (std::size_t i = 0; i < n; ++i) {
      deck[i] = static_cast<Face>((i % 2 == 0 ? 8 : 0) + random.below(10));
    }
    const Result got = engine.play(deck);
    EXPECT_GT(got.wars, 0u) << n;
    EXPECT_GT(got.battles, n / 4) << n;
    EXPECT_TRUE(same_as_playwar(engine, deck)) << n;
  }
}

// A game of a large deck, which lasts hundreds of thousands of battles, is
// given up soon after the stop flag is up, and played as before while it
// is down; a game that is over within kStopLook battles is never given up.
TEST(Engine, GivesAGameUpOnlyOnceTheStopFlagIsUp) {
  fastwar::Rules pairs, shuffled;
  pairs.war_cards = 2;
  pairs.order = fastwar::ReturnOrder::pairs;
  pairs.when_short = fastwar::ShortRule::discard;
  shuffled.order = fastwar::ReturnOrder::shuffled;
  for (const fastwar::Rules& rules : {fastwar::Rules{}, pairs, shuffled}) {
    SCOPED_TRACE(static_cast<int>(rules.order));
    Random random(8);
    std::vector<Face> deck;
    for (int copies = 0; copies < 60; ++copies) {
      for (Face f : standard_faces()) deck.push_back(f);
    }
    random.shuffle(deck);
    Engine engine(rules);
    const Result whole = engine.play(deck, 5);
    ASSERT_GT(whole.battles, 2 * Engine::kStopLook);
    EXPECT_FALSE(whole.stopped);

    std::atomic<bool> stop{false};
    engine.stop_when(&stop);
    const Result down = engine.play(deck, 5);
    EXPECT_EQ(down.outcome, whole.outcome);
    EXPECT_EQ(down.battles, whole.battles);
    EXPECT_EQ(down.wars, whole.wars);
    EXPECT_FALSE(down.stopped);

    stop.store(true);
    const Result up = engine.play(deck, 5);
    EXPECT_TRUE(up.stopped);
    EXPECT_GE(up.battles, Engine::kStopLook);
    EXPECT_LT(up.battles, Engine::kStopLook + 1024);
    std::vector<Face> cycle{1};
    std::size_t hand1 = 9;
    engine.least_cycle_position(cycle, hand1);
    EXPECT_TRUE(cycle.empty());

    const std::vector<Face> standard = standard_faces();
    const Result short_game = engine.play(standard, 5);
    EXPECT_FALSE(short_game.stopped);
    EXPECT_EQ(short_game.battles, Engine(rules).play(standard, 5).battles);
  }
}

// Counts the allocations of this test program; the engine's claim that a
// batch of games allocates only for a larger deck than before is held to it.
std::size_t allocations = 0;

TEST(Engine, AllocatesOnlyForALargerDeckThanBefore) {
  // Small decks that end and that repeat, played packed, and shuffled
  // standard decks, under the default rules and two others.
  const std::vector<Face> ends = {3, 4, 4, 1, 2}, repeats = {1, 2, 1, 3, 2};
  ASSERT_EQ(Engine().play(repeats).outcome, Outcome::never_ending);
  fastwar::Rules pairs, shuffled;
  pairs.war_cards = 2;
  pairs.order = fastwar::ReturnOrder::pairs;
  pairs.when_short = fastwar::ShortRule::discard;
  shuffled.order = fastwar::ReturnOrder::shuffled;
  shuffled.when_short = fastwar::ShortRule::loses;
  for (const fastwar::Rules& rules : {fastwar::Rules{}, pairs, shuffled}) {
    Engine engine(rules);
    Random random(3);
    std::vector<Face> deck = standard_faces();
    engine.play(ends);
    const std::size_t first = allocations;
    engine.play(repeats);
    EXPECT_EQ(allocations, first) << "a game of the same size";
    engine.play(deck);
    const std::size_t before = allocations;
    for (int i = 0; i < 1000; ++i) {
      random.shuffle(deck);
      engine.play(deck, static_cast<std::uint64_t>(i));
      engine.play(ends);
      engine.play(repeats);
    }
    EXPECT_EQ(allocations, before);
    const std::vector<Face> large(5000, 1);
    const std::size_t sized = allocations;
    engine.play(large);
    EXPECT_GT(allocations, sized) << "a deck larger than the buffer has room for";
  }
}

}  // namespace

// g++ takes the pairing of a replaced operator new with free() for a
// mismatch; it is the replacement's own pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
