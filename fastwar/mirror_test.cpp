// A deal and its mirror, the deal with the two hands exchanged (the cards of
// each pair of positions swapped), under every deterministic rule set: the
// same battles, wars and period, the winner mirrored but for the final tie
// of play_all (reported by final_tie, won by player 2 both ways), and the
// mirror cycle's least position (least_cycle_positions) the least position
// of the mirror deal's own cycle.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine.h"
#include "war_model.h"

namespace {

using fastwar::Engine;
using fastwar::Face;
using fastwar::Outcome;
using fastwar::Result;
using fastwar::ReturnOrder;
using fastwar::Rules;
using fastwar::ShortRule;

std::vector<Face> mirrored(const std::vector<Face>& deck) {
  std::vector<Face> m = deck;
  for (std::size_t i = 0; i + 1 < m.size(); i += 2) std::swap(m[i], m[i + 1]);
  return m;
}

Outcome mirrored(Outcome o) {
  return o == Outcome::player1 ? Outcome::player2 : o == Outcome::player2 ? Outcome::player1 : o;
}

std::string text_of(const std::vector<Face>& deck) {
  std::string s;
  for (Face f : deck) s += std::to_string(f) + ' ';
  return s;
}

std::vector<Rules> deterministic_rules() {
  std::vector<Rules> all;
  for (int w = 1; w <= 4; ++w)
    for (ReturnOrder o : {ReturnOrder::loser_first, ReturnOrder::winner_first, ReturnOrder::pairs})
      for (ShortRule s : {ShortRule::play_all, ShortRule::discard, ShortRule::loses})
        all.push_back(Rules{w, o, s});
  return all;
}

// Plays deck and its mirror and checks every figure; counts final ties.
::testing::AssertionResult mirror_holds(Engine& engine, Engine& other,
                                        const std::vector<Face>& deck, std::uint64_t& ties) {
  const Result a = engine.play(deck);
  const std::vector<Face> m = mirrored(deck);
  const Result b = other.play(m);
  const auto fail = [&](const char* what) {
    return ::testing::AssertionFailure() << what << " differs for the deck " << text_of(deck);
  };
  if (a.battles != b.battles || a.wars != b.wars || a.period != b.period) return fail("a count");
  if (a.final_tie != b.final_tie) return fail("final_tie");
  if (a.final_tie) {
    ++ties;
    if (engine.rules().when_short != ShortRule::play_all) return fail("a final tie off play_all");
    if (a.outcome != Outcome::player2 || b.outcome != Outcome::player2) return fail("the winner");
  } else if (b.outcome != mirrored(a.outcome)) {
    return fail("the winner");
  }
  if (a.outcome == Outcome::never_ending) {
    std::vector<Face> least, mirror, want;
    std::size_t least1 = 0, mirror1 = 0, want1 = 0;
    engine.least_cycle_positions(least, least1, mirror, mirror1);
    std::vector<Face> alone;
    std::size_t alone1 = 0;
    engine.least_cycle_position(alone, alone1);
    if (least != alone || least1 != alone1) return fail("the least position");
    other.least_cycle_position(want, want1);
    if (mirror != want || mirror1 != want1) return fail("the mirror cycle's least position");
  } else {
    std::vector<Face> least{1}, mirror{1};
    std::size_t least1 = 1, mirror1 = 1;
    engine.least_cycle_positions(least, least1, mirror, mirror1);
    if (!least.empty() || !mirror.empty() || least1 != 0 || mirror1 != 0)
      return fail("an ended game's cycle");
  }
  return ::testing::AssertionSuccess();
}

// The final tie, decks worked by hand (dealt player 1 first).
TEST(FinalTie, SmallDecksByHand) {
  struct Row {
    std::vector<Face> deck;
    Rules rules;
    Outcome outcome;
    bool final_tie;
  };
  const Rules all{};
  const Rules one_card{1, ReturnOrder::loser_first, ShortRule::play_all};
  const Rules discard{3, ReturnOrder::loser_first, ShortRule::discard};
  const Row rows[] = {
      {{5, 5}, all, Outcome::player2, true},
      {{5, 6}, all, Outcome::player2, false},
      {{6, 5}, all, Outcome::player1, false},
      {{5, 5, 5, 5}, all, Outcome::player2, true},   // one war of a card each, tied again
      {{3, 3, 4, 2}, all, Outcome::player1, false},  // the war's card decides
      {{3, 3, 2, 4}, all, Outcome::player2, false},
      {{3, 3, 4, 4, 2, 2}, all, Outcome::player2, true},
      {{3, 3, 4, 4, 2, 2}, one_card, Outcome::player2, true},
      {{5, 5}, discard, Outcome::drawn, false},  // the table leaves: both empty
  };
  Engine engines[] = {Engine(all), Engine(one_card), Engine(discard)};
  for (const Row& r : rows) {
    SCOPED_TRACE(text_of(r.deck));
    Engine& engine = r.rules == all ? engines[0] : r.rules == one_card ? engines[1] : engines[2];
    const Result got = engine.play(r.deck);
    EXPECT_EQ(got.outcome, r.outcome);
    EXPECT_EQ(got.final_tie, r.final_tie);
    // The same game on the tape: faces too far apart to be packed.
    std::vector<Face> wide = r.deck;
    for (Face& f : wide) f *= 100000;
    const Result tape = engine.play(wide);
    EXPECT_EQ(tape.outcome, r.outcome);
    EXPECT_EQ(tape.final_tie, r.final_tie);
  }
}

// Every deal of 3 ranks x 4 suits (and 2 x 4), under each of the 36
// deterministic rule sets.
TEST(Mirror, EveryDealOfSmallDecksUnderEveryRuleSet) {
  for (const Rules& rules : deterministic_rules()) {
    SCOPED_TRACE("war cards " + std::to_string(rules.war_cards) + ", order " +
                 std::to_string(static_cast<int>(rules.order)) + ", short " +
                 std::to_string(static_cast<int>(rules.when_short)));
    Engine engine(rules), other(rules);
    for (const std::vector<Face>& sorted :
         {std::vector<Face>{1, 1, 1, 1, 2, 2, 2, 2},
          std::vector<Face>{1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}}) {
      std::vector<Face> deck = sorted;
      std::uint64_t ties = 0, deals = 0;
      do {
        ASSERT_TRUE(mirror_holds(engine, other, deck, ties));
        ++deals;
      } while (std::next_permutation(deck.begin(), deck.end()));
      if (rules.when_short == ShortRule::play_all && sorted.size() == 12) {
        EXPECT_GT(ties, 0u);
      }
      if (rules.when_short != ShortRule::play_all) {
        EXPECT_EQ(ties, 0u);
      }
      EXPECT_EQ(deals, sorted.size() == 8 ? 70u : 34650u);
    }
  }
}

// Random deals of larger decks: packed (under the default rules) and on the
// tape, with long games and long cycles among them.
TEST(Mirror, RandomDealsOfLargerDecks) {
  struct Deck {
    int ranks, suits, deals;
  };
  const Deck decks[] = {{4, 4, 3000}, {5, 4, 3000}, {4, 8, 2000}, {13, 4, 1000}, {10, 2, 3000}};
  war_model::Random random(77);
  std::vector<Rules> rule_sets = deterministic_rules();
  for (const Deck& d : decks) {
    std::vector<Face> deck;
    for (int r = 0; r < d.ranks; ++r)
      for (int s = 0; s < d.suits; ++s) deck.push_back(r + 2);
    for (std::size_t k = 0; k < rule_sets.size(); k += 1) {
      const Rules& rules = rule_sets[k];
      // Every rule set on the small decks, the default and a few on the rest.
      if (d.ranks * d.suits > 20 && !(rules == Rules{}) && k % 7 != 0) continue;
      SCOPED_TRACE(std::to_string(d.ranks) + " x " + std::to_string(d.suits) + ", rule set " +
                   std::to_string(k));
      Engine engine(rules), other(rules);
      std::uint64_t ties = 0;
      for (int i = 0; i < d.deals; ++i) {
        for (std::size_t j = deck.size(); j-- > 1;)
          std::swap(deck[j], deck[random.unbiased_below(static_cast<std::uint32_t>(j + 1))]);
        ASSERT_TRUE(mirror_holds(engine, other, deck, ties));
      }
    }
  }
}

// Under the default rules few deals never end (about 1 in 2,600 of 4 x 4):
// the first ones met walking the deals in order from a random deal, packed
// (4 x 4, 5 x 4 on the tape) and with faces far apart (on the tape).
TEST(Mirror, EndlessDealsOfTheDefaultRules) {
  war_model::Random random(5);
  for (int ranks : {4, 5}) {
    for (Face spread : {1, 1000}) {
      SCOPED_TRACE(std::to_string(ranks) + " x 4, faces " + std::to_string(spread) + " apart");
      std::vector<Face> deck;
      for (int r = 0; r < ranks; ++r)
        for (int s = 0; s < 4; ++s) deck.push_back(r * spread);
      for (std::size_t j = deck.size(); j-- > 1;)
        std::swap(deck[j], deck[random.unbiased_below(static_cast<std::uint32_t>(j + 1))]);
      Engine engine, other;
      std::uint64_t ties = 0, never_ending = 0;
      for (int k = 0; k < 2000000 && never_ending < 12; ++k) {
        if (!std::next_permutation(deck.begin(), deck.end())) continue;
        if (engine.play(deck).outcome != Outcome::never_ending) continue;
        ++never_ending;
        ASSERT_TRUE(mirror_holds(engine, other, deck, ties));
      }
      EXPECT_EQ(never_ending, 12u);
    }
  }
}

}  // namespace
