#include "results/run_setup.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "decks/deck.h"

namespace {

using warlab::RunKind;
using warlab::RunSetup;

RunSetup setup_of(RunKind kind) {
  RunSetup s;
  s.kind = kind;
  s.deck = warlab::standard_cards(3, 2);  // 2C 3C 4C 2D 3D 4D
  s.deck_options = "--ranks 3 --suits 2";
  s.seed = 7;
  s.first = 1;
  s.last = 100;
  return s;
}

// One change to a setup, and what differs_from says of it for a run of
// games and for a run of every deal. Each is checked both ways round.
struct Change {
  const char* what;
  void (*change)(RunSetup&);
  std::string games;
  std::string all_deals;
};

const Change kChanges[] = {
    {"nothing", [](RunSetup&) {}, "", ""},
    {"the kind",
     [](RunSetup& s) { s.kind = s.kind == RunKind::games ? RunKind::all_deals : RunKind::games; },
     "one is a run of games, the other of all deals",
     "one is a run of games, the other of all deals"},
    {"the war cards", [](RunSetup& s) { s.rules.war_cards = 1; }, "the war cards differ",
     "the war cards differ"},
    {"the return order", [](RunSetup& s) { s.rules.order = fastwar::ReturnOrder::pairs; },
     "the return orders differ", "the return orders differ"},
    {"the short rule", [](RunSetup& s) { s.rules.when_short = fastwar::ShortRule::loses; },
     "the rules for a short hand differ", "the rules for a short hand differ"},
    {"the battle limit", [](RunSetup& s) { s.rules.battle_limit = 1000; },
     "the battle limits differ", "the battle limits differ"},
    // The same cards in another order: another game of each seed, but the
    // same deals.
    {"the deck's order", [](RunSetup& s) { std::swap(s.deck[0], s.deck[4]); }, "the decks differ",
     ""},
    // The same faces in other suits: suits never decide a deal.
    {"the deck's suits",
     [](RunSetup& s) {
       for (card& c : s.deck) c.suit = c.suit == 'C' ? 'H' : 'S';
     },
     "the decks differ", ""},
    {"a face of the deck", [](RunSetup& s) { s.deck[1].face = 9; }, "the decks differ",
     "the decks differ"},
    {"a card fewer", [](RunSetup& s) { s.deck.pop_back(); }, "the decks differ",
     "the decks differ"},
    {"a card more", [](RunSetup& s) { s.deck.push_back(s.deck.front()); }, "the decks differ",
     "the decks differ"},
    {"the seed", [](RunSetup& s) { s.seed = 8; }, "the seeds differ", ""},
    // What is not the run itself: its range (a shard, a resumed part) and
    // the words that gave its deck.
    {"the range",
     [](RunSetup& s) {
       s.first = 51;
       s.last = 70;
     },
     "", ""},
    {"the deck's options", [](RunSetup& s) { s.deck_options = "--deck 'six.deck'"; }, "", ""},
};

TEST(RunSetup, DiffersFromNamesTheFirstThingThatMakesItAnotherRun) {
  for (const RunKind kind : {RunKind::games, RunKind::all_deals}) {
    const bool games = kind == RunKind::games;
    for (const Change& c : kChanges) {
      const RunSetup a = setup_of(kind);
      RunSetup b = a;
      c.change(b);
      const std::string& expected = games ? c.games : c.all_deals;
      EXPECT_EQ(a.differs_from(b), expected) << c.what << (games ? " (games)" : " (all deals)");
      EXPECT_EQ(b.differs_from(a), expected) << c.what << (games ? " (games)" : " (all deals)");
    }
  }
}

}  // namespace
