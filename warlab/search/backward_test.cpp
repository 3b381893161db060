#include "search/backward.h"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using fastwar::Face;
using fastwar::ReturnOrder;
using fastwar::Rules;
using fastwar::ShortRule;
using warlab::Position;

// A shuffled deck of ranks faces from 2, four of each.
std::vector<Face> shuffled_deck(int ranks, std::mt19937_64& random) {
  std::vector<Face> deck;
  for (int f = 2; f < 2 + ranks; ++f) deck.insert(deck.end(), 4, f);
  std::shuffle(deck.begin(), deck.end(), random);
  return deck;
}

std::vector<Rules> every_rule_set() {
  std::vector<Rules> all;
  for (int w = 1; w <= 4; ++w) {
    for (ReturnOrder order :
         {ReturnOrder::loser_first, ReturnOrder::winner_first, ReturnOrder::pairs}) {
      for (ShortRule when_short : {ShortRule::play_all, ShortRule::discard, ShortRule::loses}) {
        Rules r;
        r.war_cards = w;
        r.order = order;
        r.when_short = when_short;
        all.push_back(r);
      }
    }
  }
  return all;
}

std::string name_of(const Rules& r) {
  return "w" + std::to_string(r.war_cards) + " order " + std::to_string(static_cast<int>(r.order)) +
         " short " + std::to_string(static_cast<int>(r.when_short));
}

// Under each deterministic rule set, on deals of 5 x 4 and 7 x 4: the
// battles play_battle plays are the engine's (a game's length and wars
// the same); the position before each battle in which no hand was short
// is among the predecessors of the position after it; and every
// predecessor listed plays forward, without a short hand, to the position
// it was listed for.
TEST(Backward, UndoesEachBattleThatTheEnginePlays) {
  std::mt19937_64 random(11);
  for (const Rules& rules : every_rule_set()) {
    SCOPED_TRACE(name_of(rules));
    fastwar::Engine engine(rules);
    int games_ended = 0, battles_undone = 0, wars_undone = 0;
    for (int game = 0; game < 12; ++game) {
      const std::vector<Face> deal = shuffled_deck(game % 2 == 0 ? 5 : 7, random);
      const fastwar::Result expected = engine.play(deal);
      Position p = warlab::position_of_deal(deal);
      std::uint64_t battles = 0, wars = 0;
      bool goes_on = true;
      std::vector<Position> before;
      while (goes_on && battles < 20'000) {
        const Position was = p;
        const warlab::BattleTrace trace = warlab::play_battle(rules, p);
        goes_on = trace.goes_on;
        ++battles;
        wars += trace.wars;
        if (!goes_on || trace.short_hand || battles > 200) continue;
        before.clear();
        warlab::predecessors(rules, p, before);
        EXPECT_NE(std::find(before.begin(), before.end(), was), before.end()) << battles;
        ++battles_undone;
        wars_undone += trace.wars != 0;
        for (Position q : before) {
          const warlab::BattleTrace back = warlab::play_battle(rules, q);
          EXPECT_TRUE(back.goes_on && !back.short_hand);
          EXPECT_EQ(q, p) << battles;
        }
      }
      if (expected.outcome == fastwar::Outcome::never_ending) continue;
      ASSERT_FALSE(goes_on) << game;
      ++games_ended;
      EXPECT_EQ(battles, expected.battles) << game;
      EXPECT_EQ(wars, expected.wars) << game;
    }
    EXPECT_GT(games_ended, 0);
    EXPECT_GT(battles_undone, 100);
    EXPECT_GT(wars_undone, 0);
  }
}

// A deal found by walking back plays, under the engine, a game longer by
// what it says, and deals the same faces. On 6 x 4 under 1 war card, the
// pairs order and discard, some of a few deals are lengthened.
TEST(Backward, ExtendsAGameByTheBattlesItSays) {
  std::mt19937_64 random(5);
  for (const Rules& rules : every_rule_set()) {
    if (rules.war_cards > 1) continue;
    SCOPED_TRACE(name_of(rules));
    fastwar::Engine engine(rules);
    int extended = 0;
    for (int game = 0; game < 4; ++game) {
      const std::vector<Face> deal = shuffled_deck(6, random);
      const fastwar::Result base = engine.play(deal);
      if (base.outcome == fastwar::Outcome::never_ending) continue;
      const auto found = warlab::extend_backwards(rules, deal, {16, 16, 64});
      if (!found) continue;
      ++extended;
      EXPECT_GT(found->gained, 0u);
      std::vector<Face> a = deal, b = found->deal;
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      EXPECT_EQ(a, b);
      const fastwar::Result longer = engine.play(found->deal);
      EXPECT_EQ(longer.outcome, base.outcome);
      EXPECT_EQ(longer.battles, base.battles + found->gained) << game;
    }
    if (rules.war_cards == 1 && rules.order == ReturnOrder::pairs &&
        rules.when_short == ShortRule::discard) {
      EXPECT_GT(extended, 0);
    }
  }
}

// The edges: a position with an empty hand has no predecessors, nor has any
// position under the shuffled order; play_battle refuses that order; and a
// deal's position gives the deal back.
TEST(Backward, Edges) {
  Rules rules;
  rules.war_cards = 1;
  rules.order = ReturnOrder::pairs;
  std::vector<Position> out;
  warlab::predecessors(rules, Position{{5, 3, 4}, {}}, out);
  EXPECT_TRUE(out.empty());
  // Hand 1 ends in 5 3 (player 1 won 5 over 3) and hand 2 in 9 2: two.
  warlab::predecessors(rules, Position{{4, 5, 3}, {7, 9, 2}}, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], (Position{{5, 4}, {3, 7, 9, 2}}));
  EXPECT_EQ(out[1], (Position{{2, 4, 5, 3}, {9, 7}}));
  Rules shuffled = rules;
  shuffled.order = ReturnOrder::shuffled;
  out.clear();
  warlab::predecessors(shuffled, Position{{4, 5, 3}, {7, 9, 2}}, out);
  EXPECT_TRUE(out.empty());
  Position p{{1}, {2}};
  EXPECT_THROW(warlab::play_battle(shuffled, p), std::invalid_argument);
  const std::vector<Face> deal{1, 2, 3, 4, 5};
  const Position dealt = warlab::position_of_deal(deal);
  EXPECT_TRUE(warlab::is_deal(dealt, 5));
  EXPECT_FALSE(warlab::is_deal(Position{{1, 3}, {2, 4, 5}}, 5));
  EXPECT_EQ(warlab::deal_of(dealt), deal);
}

}  // namespace
