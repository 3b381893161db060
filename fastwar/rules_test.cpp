// The rule variants: the engine against the plain model of war_model.h on
// generated decks under every set of rules, and small decks worked by hand.
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine.h"
#include "playwar_result.h"
#include "subprocess.h"
#include "war_model.h"

namespace {

using fastwar::Engine;
using fastwar::Face;
using fastwar::Outcome;
using fastwar::Result;
using fastwar::ReturnOrder;
using fastwar::Rules;
using fastwar::ShortRule;
using war_model::Random;

const char* name(ReturnOrder o) {
  switch (o) {
    case ReturnOrder::loser_first:
      return "loser_first";
    case ReturnOrder::winner_first:
      return "winner_first";
    case ReturnOrder::pairs:
      return "pairs";
    case ReturnOrder::shuffled:
      return "shuffled";
  }
  return "?";
}

const char* name(ShortRule r) {
  switch (r) {
    case ShortRule::play_all:
      return "play_all";
    case ShortRule::discard:
      return "discard";
    case ShortRule::loses:
      return "loses";
  }
  return "?";
}

std::string describe(const Rules& r, const std::vector<Face>& deck, std::uint64_t seed) {
  std::string text = "war_cards " + std::to_string(r.war_cards) + ", " + name(r.order) + ", " +
                     name(r.when_short) + ", seed " + std::to_string(seed) + ", deck";
  for (Face f : deck) text += ' ' + std::to_string(f);
  return text;
}

std::string text_of(const Result& r) {
  return "outcome " + std::to_string(static_cast<int>(r.outcome)) + " battles " +
         std::to_string(r.battles) + " wars " + std::to_string(r.wars) + " period " +
         std::to_string(r.period);
}

// Whether the engine plays deck as the model does, and for a never-ending game
// finds the model's least position of the cycle. The model keeps every
// position, so it gives up after kModelBattles battles without an end or a
// repeat; such a game (some under pairs with one war card repeat only after
// millions of battles) is not played by the engine either, and counted in
// *skipped when given.
constexpr std::uint64_t kModelBattles = 5000;

::testing::AssertionResult same_as_model(Engine& engine, const std::vector<Face>& deck,
                                         std::uint64_t seed = 0, int* skipped = nullptr) {
  const war_model::Game want = war_model::play(engine.rules(), deck, seed, kModelBattles);
  if (want.outcome == Outcome::unfinished && want.battles > kModelBattles) {
    if (skipped != nullptr) ++*skipped;
    return ::testing::AssertionSuccess();
  }
  const Result got = engine.play(deck, seed);
  const Result want_result{want.outcome, want.battles, want.wars, want.period};
  if (got.outcome != want.outcome || got.battles != want.battles || got.wars != want.wars ||
      got.period != want.period) {
    return ::testing::AssertionFailure() << describe(engine.rules(), deck, seed) << "\n  engine "
                                         << text_of(got) << "\n  model  " << text_of(want_result);
  }
  std::vector<Face> least;
  std::size_t hand1 = 99;
  engine.least_cycle_position(least, hand1);
  std::vector<Face> want_least(want.least.first.begin(), want.least.first.end());
  want_least.insert(want_least.end(), want.least.second.begin(), want.least.second.end());
  if (least != want_least || hand1 != want.least.first.size()) {
    return ::testing::AssertionFailure() << describe(engine.rules(), deck, seed)
                                         << ": not the model's least position of the cycle";
  }
  return ::testing::AssertionSuccess();
}

std::vector<Face> random_deck(Random& random, std::size_t min_cards, std::size_t max_cards,
                              std::size_t max_faces) {
  std::vector<Face> deck(min_cards + random.below(max_cards - min_cards + 1));
  const std::size_t faces = 1 + random.below(max_faces);
  for (Face& f : deck) f = static_cast<Face>(random.below(faces));
  return deck;
}

// The model is held to playwar first, so that it can be trusted as the
// reference for the other rules.
TEST(Model, EqualsPlaywarUnderTheDefaultRules) {
  Random random(41);
  int never_ending = 0;
  const int decks = 2000;
  for (int i = 0; i < decks; ++i) {
    const std::vector<Face> deck = random_deck(random, 0, 20, 5);
    const war_model::Game g = war_model::play(Rules{}, deck);
    const testsupport::PlaywarResult want = testsupport::playwar_result(deck);
    ASSERT_TRUE(want.consistent);
    const int winner = g.outcome == Outcome::player1 ? 1 : g.outcome == Outcome::player2 ? 2 : 0;
    ASSERT_EQ(winner, want.winner) << describe(Rules{}, deck, 0);
    ASSERT_EQ(g.battles, static_cast<std::uint64_t>(want.battles)) << describe(Rules{}, deck, 0);
    ASSERT_EQ(g.wars, static_cast<std::uint64_t>(want.wars)) << describe(Rules{}, deck, 0);
    ASSERT_EQ(g.period, static_cast<std::uint64_t>(want.period)) << describe(Rules{}, deck, 0);
    never_ending += g.outcome == Outcome::never_ending;
  }
  EXPECT_GT(never_ending, decks / 20) << "the decks should include many repeating games";
}

TEST(Model, GeneratorIsSplitMix64) {
  Random random(0);
  EXPECT_EQ(random.next(), 0xE220A8397B1DCDAFu);  // SplitMix64's first output from seed 0
}

// Every set of rules, as a parameter: war_cards, order and short rule.
struct RuleSet {
  int war_cards;
  ReturnOrder order;
  ShortRule when_short;
};

std::vector<RuleSet> every_rule_set() {
  std::vector<RuleSet> sets;
  for (int w : {1, 2, 3, 4}) {
    for (ReturnOrder o : {ReturnOrder::loser_first, ReturnOrder::winner_first, ReturnOrder::pairs,
                          ReturnOrder::shuffled}) {
      for (ShortRule r : {ShortRule::play_all, ShortRule::discard, ShortRule::loses}) {
        sets.push_back({w, o, r});
      }
    }
  }
  return sets;
}

class EveryRuleSet : public ::testing::TestWithParam<RuleSet> {
 protected:
  Rules rules() const {
    Rules r;
    r.war_cards = GetParam().war_cards;
    r.order = GetParam().order;
    r.when_short = GetParam().when_short;
    r.battle_limit = 3000;
    return r;
  }
};

// Small decks of few faces (many wars cut short and many repeating games),
// and some shuffled standard decks.
TEST_P(EveryRuleSet, EqualsTheModel) {
  Engine engine(rules());
  Random random(static_cast<std::uint64_t>(GetParam().war_cards) * 100 +
                static_cast<std::uint64_t>(GetParam().order) * 10 +
                static_cast<std::uint64_t>(GetParam().when_short));
  const int small = 400;
  int outcomes[5] = {0, 0, 0, 0, 0};
  int skipped = 0;
  for (int i = 0; i < small; ++i) {
    const std::vector<Face> deck = random_deck(random, 0, 20, 5);
    const std::uint64_t seed = random.next();
    const int before = skipped;
    ASSERT_TRUE(same_as_model(engine, deck, seed, &skipped));
    if (skipped == before) ++outcomes[static_cast<int>(engine.play(deck, seed).outcome)];
  }
  EXPECT_LT(skipped, small / 20) << "games too long for the model";
  // The decks reach the outcomes these rules allow.
  EXPECT_GT(outcomes[static_cast<int>(Outcome::player1)], 0);
  EXPECT_GT(outcomes[static_cast<int>(Outcome::player2)], 0);
  EXPECT_EQ(outcomes[static_cast<int>(Outcome::drawn)] > 0,
            GetParam().when_short != ShortRule::play_all);
  EXPECT_EQ(outcomes[static_cast<int>(Outcome::never_ending)] > 0,
            GetParam().order != ReturnOrder::shuffled);
  std::vector<Face> standard;
  for (int suit = 0; suit < 4; ++suit) {
    for (Face face = 2; face <= 14; ++face) standard.push_back(face);
  }
  for (int i = 0; i < 10; ++i) {
    random.shuffle(standard);
    ASSERT_TRUE(same_as_model(engine, standard, random.next()));
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, EveryRuleSet, ::testing::ValuesIn(every_rule_set()),
                         [](const ::testing::TestParamInfo<RuleSet>& info) {
                           return std::string("war_cards") + std::to_string(info.param.war_cards) +
                                  "_" + name(info.param.order) + "_" + name(info.param.when_short);
                         });

// Rule sets of the worked decks.
Rules with(int war_cards, ReturnOrder order, ShortRule when_short) {
  Rules r;
  r.war_cards = war_cards;
  r.order = order;
  r.when_short = when_short;
  return r;
}

constexpr ReturnOrder kLoserFirst = ReturnOrder::loser_first;
constexpr ReturnOrder kWinnerFirst = ReturnOrder::winner_first;
constexpr ReturnOrder kPairs = ReturnOrder::pairs;
constexpr ShortRule kPlayAll = ShortRule::play_all;
constexpr ShortRule kDiscard = ShortRule::discard;
constexpr ShortRule kLoses = ShortRule::loses;

// Small decks whose whole course is written beside them. Hands are shown
// front first as "hand 1 | hand 2"; a stack's top is its last card.
TEST(WorkedDecks, EachRuleOnPaper) {
  struct Row {
    const char* course;
    std::vector<Face> deck;
    Rules rules;
    Result want;
  };
  const Row rows[] = {
      // 1 5 6 | 2 5 7. Battle 1: 1 < 2, player 2 takes 1 2: 5 6 | 5 7 1 2.
      // Battle 2: 5 = 5, and hand 1 holds one card.
      {"short hand 1 plays all: it adds 6, player 2 adds 7 1 2, 6 > 2; player 1 "
       "takes 2 1 7 5 then 6 5 and player 2 is empty",
       {1, 2, 5, 5, 6, 7},
       with(3, kLoserFirst, kPlayAll),
       {Outcome::player1, 2, 1, 0}},
      {"short hand 1 under discard: 5 5 leave, 6 | 7 1 2; battle 3: 6 < 7 and "
       "player 2 takes all",
       {1, 2, 5, 5, 6, 7},
       with(3, kLoserFirst, kDiscard),
       {Outcome::player2, 3, 0, 0}},
      {"short hand 1 loses at once",
       {1, 2, 5, 5, 6, 7},
       with(3, kLoserFirst, kLoses),
       {Outcome::player2, 2, 0, 0}},
      {"two war cards: player 1 adds 6, player 2 adds 7 1, 6 > 1: 1 7 5 6 5 | 2; "
       "1 < 2: 7 5 6 5 | 1 2; 7 > 1: 5 6 5 1 7 | 2; 5 > 2 and player 2 is empty",
       {1, 2, 5, 5, 6, 7},
       with(2, kLoserFirst, kPlayAll),
       {Outcome::player1, 5, 1, 0}},
      // 5 9 | 5 with one war card: hand 2 holds nothing after its face-up
      // card, hand 1 its one war card.
      {"an empty hand keeps its face-up card: 9 > 5",
       {5, 5, 9},
       with(1, kLoserFirst, kPlayAll),
       {Outcome::player1, 1, 1, 0}},
      {"an empty short hand under discard: 9 | (nothing) after the table leaves",
       {5, 5, 9},
       with(1, kLoserFirst, kDiscard),
       {Outcome::player1, 1, 0, 0}},
      {"an empty short hand loses",
       {5, 5, 9},
       with(1, kLoserFirst, kLoses),
       {Outcome::player1, 1, 0, 0}},
      {"with three war cards both hands are short: drawn",
       {5, 5, 9},
       with(3, kLoserFirst, kLoses),
       {Outcome::drawn, 1, 0, 0}},
      // 4 | 4: a war must be fought and neither hand can add a card.
      {"a tie with both hands empty goes to player 2",
       {4, 4},
       with(3, kLoserFirst, kPlayAll),
       {Outcome::player2, 1, 0, 0}},
      {"both hands emptied by discard: drawn",
       {4, 4},
       with(3, kLoserFirst, kDiscard),
       {Outcome::drawn, 1, 0, 0}},
      {"both hands short: drawn", {4, 4}, with(3, kLoserFirst, kLoses), {Outcome::drawn, 1, 0, 0}},
      // 5 7 | 5 7 with one war card: the first war adds 7 and 7, the second
      // must be fought with both hands empty.
      {"a second war cut short by play_all: the tie goes to player 2",
       {5, 5, 7, 7},
       with(1, kLoserFirst, kPlayAll),
       {Outcome::player2, 1, 1, 0}},
      {"a second war cut short by discard: drawn",
       {5, 5, 7, 7},
       with(1, kLoserFirst, kDiscard),
       {Outcome::drawn, 1, 1, 0}},
      {"a second war cut short by loses: drawn",
       {5, 5, 7, 7},
       with(1, kLoserFirst, kLoses),
       {Outcome::drawn, 1, 1, 0}},
      // 2 3 | 4. Battle 1: 2 < 4.
      {"the loser's card first: 3 | 2 4; 3 > 2: 2 3 | 4, the deal again, seen after "
       "battle 3 by the watch that saved the position after battle 1",
       {2, 4, 3},
       with(3, kLoserFirst, kPlayAll),
       {Outcome::never_ending, 3, 0, 2}},
      {"the winner's card first: 3 | 4 2; 3 < 4: player 2 takes 4 3",
       {2, 4, 3},
       with(3, kWinnerFirst, kPlayAll),
       {Outcome::player2, 2, 0, 0}},
      {"the higher card first, as winner_first without a war",
       {2, 4, 3},
       with(3, kPairs, kPlayAll),
       {Outcome::player2, 2, 0, 0}},
      // 3 1 2 | 3 2 with one war card. Battle 1: 3 = 3, the war adds 1 and
      // 2, 1 < 2: player 2 wins the stacks 3 1 and 3 2, and hand 1 is 2.
      {"loser_first returns 1 3 2 3: 2 | 1 3 2 3; 2 > 1: 1 2 | 3 2 3; 1 < 3: "
       "2 | 2 3 1 3; 2 = 2, hand 1 empty keeps its 2, player 2 adds 3, 2 < 3",
       {3, 3, 1, 2, 2},
       with(1, kLoserFirst, kPlayAll),
       {Outcome::player2, 4, 2, 0}},
      {"winner_first returns 2 3 1 3: 2 | 2 3 1 3; 2 = 2, player 2 adds 3, 2 < 3",
       {3, 3, 1, 2, 2},
       with(1, kWinnerFirst, kPlayAll),
       {Outcome::player2, 2, 2, 0}},
      {"pairs returns 2 1, then 3 3 (equal, player 2's first): 2 | 2 1 3 3; 2 = 2, "
       "player 2 adds 1, 2 > 1, pairs give 2 1 and the rest 2: 2 1 2 | 3 3; "
       "2 < 3: 1 2 | 3 3 2; 1 < 3: 2 | 3 2 3 1; 2 < 3",
       {3, 3, 1, 2, 2},
       with(1, kPairs, kPlayAll),
       {Outcome::player2, 5, 2, 0}},
  };
  for (const Row& row : rows) {
    Engine engine(row.rules);
    const Result got = engine.play(row.deck);
    EXPECT_EQ(text_of(got), text_of(row.want)) << row.course;
    EXPECT_TRUE(same_as_model(engine, row.deck)) << row.course;
  }
}

// The engine's least cycle position: its faces, then hand 1's size.
using Least = std::pair<std::vector<Face>, std::size_t>;

Least least_of(const Engine& engine) {
  Least least{{99}, 99};  // to be overwritten
  engine.least_cycle_position(least.first, least.second);
  return least;
}

TEST(WorkedDecks, LeastCyclePosition) {
  // 2 3 | 4 under the default rules goes through 3 | 2 4 and 2 3 | 4 once
  // it repeats; hand 1's 2 3 comes before 3.
  Engine engine;
  ASSERT_EQ(engine.play(std::vector<Face>{2, 4, 3}).outcome, Outcome::never_ending);
  EXPECT_EQ(least_of(engine), Least({2, 3, 4}, 2));
  // A game that ends has no cycle.
  ASSERT_EQ(engine.play(std::vector<Face>{2, 4}).outcome, Outcome::player2);
  EXPECT_EQ(least_of(engine), Least({}, 0));
  EXPECT_EQ(least_of(Engine{}), Least({}, 0)) << "before any game";
}

// The engine ranks the faces of small decks by a table kept from one deck
// to the next; the faces it reports must be the deck's own whatever came
// before: here a deck of faces 0 to 15, then one of 17 distinct faces, too
// many for a table, then 10 15 | 15, the repeating 2 3 | 4 in other faces.
TEST(WorkedDecks, LeastCyclePositionAfterDecksOfOtherFaces) {
  Engine engine;
  std::vector<Face> first(16), many(17);
  for (int i = 0; i < 16; ++i) first[static_cast<std::size_t>(i)] = i;
  for (int i = 0; i < 17; ++i) many[static_cast<std::size_t>(i)] = 10 * i;
  engine.play(first);
  engine.play(many);
  ASSERT_EQ(engine.play(std::vector<Face>{10, 15, 15}).outcome, Outcome::never_ending);
  EXPECT_EQ(least_of(engine), Least({10, 15, 15}, 2));
}

TEST(ShuffledOrder, IsReproducibleAndDrawnFromTheSeed) {
  Rules rules;
  rules.order = ReturnOrder::shuffled;
  Engine engine(rules);
  Random random(9);
  std::vector<Face> deck;
  for (int suit = 0; suit < 4; ++suit) {
    for (Face face = 2; face <= 14; ++face) deck.push_back(face);
  }
  random.shuffle(deck);
  std::vector<std::string> results;
  for (std::uint64_t seed = 0; seed < 20; ++seed) {
    const Result r = engine.play(deck, seed);
    EXPECT_EQ(text_of(engine.play(deck, seed)), text_of(r)) << seed;
    EXPECT_TRUE(r.outcome == Outcome::player1 || r.outcome == Outcome::player2) << seed;
    results.push_back(text_of(r));
  }
  std::sort(results.begin(), results.end());
  EXPECT_GT(std::unique(results.begin(), results.end()) - results.begin(), 10);
  // 2 3 | 4 repeats under loser_first; shuffled, the pile 2 4 is returned
  // as 2 4 or 4 2 and the game is never called never ending.
  for (std::uint64_t seed = 0; seed < 20; ++seed) {
    EXPECT_NE(engine.play(std::vector<Face>{2, 4, 3}, seed).outcome, Outcome::never_ending) << seed;
  }
}

TEST(ShuffledOrder, StopsAtTheBattleLimit) {
  Rules rules;
  rules.order = ReturnOrder::shuffled;
  std::vector<Face> deck;
  for (int suit = 0; suit < 4; ++suit) {
    for (Face face = 2; face <= 14; ++face) deck.push_back(face);
  }
  Random(4).shuffle(deck);
  for (std::uint64_t limit : {0u, 1u, 7u}) {
    rules.battle_limit = limit;
    Engine engine(rules);
    const Result r = engine.play(deck, 5);
    EXPECT_EQ(r.outcome, Outcome::unfinished) << limit;
    EXPECT_EQ(r.battles, limit);
    EXPECT_TRUE(same_as_model(engine, deck, 5)) << limit;
  }
}

TEST(Engine, RefusesFewerThanOneWarCard) {
  Rules rules;
  rules.war_cards = 0;
  EXPECT_THROW(Engine{rules}, std::invalid_argument);
}

}  // namespace
