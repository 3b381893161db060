// Games played through a memo of positions against the same games played
// plainly: the same result (outcome, battles, wars, period, final tie) and
// the same least cycle positions, for decks of two- and three-bit cards,
// games started in batches and finished later as a counting worker plays
// them, tables small enough that positions keep replacing each other,
// tables shared by threads, and decks the memo does not serve.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine.h"
#include "position_memo.h"
#include "random.h"

namespace {

using fastwar::Engine;
using fastwar::Face;
using fastwar::MemoTicket;
using fastwar::Outcome;
using fastwar::PositionMemo;
using fastwar::Result;
using fastwar::Rules;

// ranks faces from 2 up, suits cards of each, in order.
std::vector<Face> sorted_deck(int ranks, int suits) {
  std::vector<Face> deck;
  for (int r = 0; r < ranks; ++r) deck.insert(deck.end(), static_cast<std::size_t>(suits), r + 2);
  return deck;
}

// count distinct deals of deck in lexicographic order from deck itself on
// (every deal when count is larger).
std::vector<std::vector<Face>> deals_from(std::vector<Face> deck, std::size_t count) {
  std::vector<std::vector<Face>> deals;
  do {
    deals.push_back(deck);
  } while (deals.size() < count && std::next_permutation(deck.begin(), deck.end()));
  return deals;
}

// The deck shuffled by seed, as a start in the middle of the order.
std::vector<Face> shuffled(std::vector<Face> deck, std::uint64_t seed) {
  fastwar::shuffle(std::span<Face>(deck), seed);
  return deck;
}

struct Game {
  Result result;
  std::vector<Face> least, mirror;
  std::size_t least1 = 0, mirror1 = 0;
};

Game after(const Engine& engine, const Result& r) {
  Game g;
  g.result = r;
  engine.least_cycle_positions(g.least, g.least1, g.mirror, g.mirror1);
  return g;
}

// The same game; of a game finished for its cycle only (NeverEnding::cycle)
// that never ends, but for its battles and wars.
void expect_same(const Game& got, const Game& want, const std::vector<Face>& deck,
                 fastwar::NeverEnding never_ending = fastwar::NeverEnding::stop_battle) {
  std::string text;
  for (Face f : deck) text += std::to_string(f) + ' ';
  SCOPED_TRACE("deck " + text);
  ASSERT_EQ(got.result.outcome, want.result.outcome);
  if (never_ending == fastwar::NeverEnding::stop_battle ||
      want.result.outcome != Outcome::never_ending) {
    ASSERT_EQ(got.result.battles, want.result.battles);
    ASSERT_EQ(got.result.wars, want.result.wars);
  }
  ASSERT_EQ(got.result.period, want.result.period);
  ASSERT_EQ(got.result.final_tie, want.result.final_tie);
  ASSERT_EQ(got.least, want.least);
  ASSERT_EQ(got.least1, want.least1);
  ASSERT_EQ(got.mirror, want.mirror);
  ASSERT_EQ(got.mirror1, want.mirror1);
}

TEST(PositionMemo, GivesThePlainGames) {
  struct Row {
    const char* what;
    std::vector<std::vector<Face>> decks;
    unsigned checkpoint;
    unsigned log2_entries;
    std::size_t batch;  // games started before the first is finished; 0: play() each
  };
  const std::vector<Row> rows = {
      {"every deal of 3 x 4", deals_from(sorted_deck(3, 4), 40000), 8, 16, 16},
      {"every deal of 3 x 4, one at a time", deals_from(sorted_deck(3, 4), 40000), 8, 16, 0},
      {"every deal of 3 x 4, a table of 8", deals_from(sorted_deck(3, 4), 40000), 8, 3, 16},
      {"every deal of 3 x 4, looked up after 1 battle", deals_from(sorted_deck(3, 4), 40000), 1, 12,
       5},
      {"every deal of 3 x 4, looked up after 126 battles", deals_from(sorted_deck(3, 4), 40000),
       126, 12, 16},
      {"4 x 4 from the middle", deals_from(shuffled(sorted_deck(4, 4), 7), 60000), 8, 12, 16},
      {"4 x 4, a table of 64", deals_from(shuffled(sorted_deck(4, 4), 7), 60000), 16, 6, 3},
      {"5 x 4, three bits a card", deals_from(shuffled(sorted_deck(5, 4), 3), 60000), 8, 10, 16},
      {"4 x 5, twenty cards of two bits", deals_from(shuffled(sorted_deck(4, 5), 5), 40000), 12, 8,
       16},
      {"3 x 5, an odd deck", deals_from(shuffled(sorted_deck(3, 5), 9), 40000), 8, 8, 16},
      {"7 x 3, 21 cards of three bits", deals_from(shuffled(sorted_deck(7, 3), 9), 40000), 8, 12,
       16},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Engine plain, remembering;
    PositionMemo memo(row.checkpoint, row.log2_entries);
    std::vector<MemoTicket> tickets(std::max<std::size_t>(row.batch, 1));
    std::vector<std::size_t> started;
    std::uint64_t never_ending = 0;
    for (std::size_t i = 0; i < row.decks.size();) {
      if (row.batch == 0) {
        const Game want = after(plain, plain.play(row.decks[i]));
        never_ending += want.result.outcome == Outcome::never_ending;
        ASSERT_NO_FATAL_FAILURE(expect_same(
            after(remembering, remembering.play(row.decks[i], 0, memo)), want, row.decks[i]));
        ++i;
        continue;
      }
      started.clear();
      for (; i < row.decks.size() && started.size() < row.batch; ++i) {
        ASSERT_TRUE(remembering.start(row.decks[i], memo, tickets[started.size()]));
        started.push_back(i);
      }
      for (std::size_t k = 0; k < started.size(); ++k) {
        const std::vector<Face>& deck = row.decks[started[k]];
        const Game got = after(remembering, remembering.finish(tickets[k], memo));
        const Game want = after(plain, plain.play(deck));
        never_ending += want.result.outcome == Outcome::never_ending;
        ASSERT_NO_FATAL_FAILURE(expect_same(got, want, deck));
      }
    }
    // The memo was put to work: positions found, never-ending games among the
    // games, and in a small table positions written over others.
    EXPECT_GT(memo.hits(), 0u);
    EXPECT_GT(never_ending, 0u);
    if (row.log2_entries <= 8) {
      EXPECT_GT(memo.replaced(), 0u);
    }
  }
}

// Memos of four threads over one shared table, each playing every fourth
// deal in batches, give the plain games; a thread finds positions that the
// others remembered (more hits than a memo of its own deals alone), and
// the cycles of the shared list read the same from every thread. A small
// table makes the threads write over each other's lines (and find less
// than four tables of their own).
TEST(PositionMemo, ThreadsSharingATableGiveThePlainGames) {
  struct Row {
    const char* what;
    std::vector<std::vector<Face>> decks;
    unsigned log2_entries;
    bool roomy;  // whether the table holds the positions: sharing it then finds more
  };
  const std::vector<Row> rows = {
      {"every deal of 3 x 4", deals_from(sorted_deck(3, 4), 40000), 16, true},
      {"4 x 4 from the middle, a table of 256", deals_from(shuffled(sorted_deck(4, 4), 7), 40000),
       8, false},
      {"5 x 4, three bits a card", deals_from(shuffled(sorted_deck(5, 4), 3), 40000), 16, true},
  };
  constexpr std::size_t kThreads = 4;
  constexpr std::size_t kBatch = 16;
  for (const fastwar::NeverEnding mode :
       {fastwar::NeverEnding::stop_battle, fastwar::NeverEnding::cycle}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.what) +
                   (mode == fastwar::NeverEnding::cycle ? ", cycles only" : ""));
      std::vector<Game> want;
      Engine plain;
      for (const std::vector<Face>& deck : row.decks)
        want.push_back(after(plain, plain.play(deck)));

      const std::shared_ptr<PositionMemo::Shared> table = PositionMemo::share(row.log2_entries);
      std::vector<Game> got(row.decks.size());
      std::vector<std::uint64_t> hits(kThreads), alone_hits(kThreads);
      std::vector<std::thread> threads;
      for (std::size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
          Engine engine;
          PositionMemo memo(8, table);
          std::vector<MemoTicket> tickets(kBatch);
          std::vector<std::size_t> started;
          for (std::size_t i = t; i < row.decks.size();) {
            started.clear();
            for (; i < row.decks.size() && started.size() < kBatch; i += kThreads) {
              if (!engine.start(row.decks[i], memo, tickets[started.size()])) return;
              started.push_back(i);
            }
            for (std::size_t k = 0; k < started.size(); ++k)
              got[started[k]] = after(engine, engine.finish(tickets[k], memo, mode));
          }
          hits[t] = memo.hits();
          // The same deals through a memo of this thread's own.
          Engine alone_engine;
          PositionMemo alone(8, row.log2_entries);
          for (std::size_t i = t; i < row.decks.size(); i += kThreads)
            alone_engine.play(row.decks[i], 0, alone);
          alone_hits[t] = alone.hits();
        });
      }
      for (std::thread& th : threads) th.join();
      for (std::size_t i = 0; i < row.decks.size(); ++i)
        ASSERT_NO_FATAL_FAILURE(expect_same(got[i], want[i], row.decks[i], mode));
      std::uint64_t shared_hits = 0, own_hits = 0;
      for (std::size_t t = 0; t < kThreads; ++t) {
        shared_hits += hits[t];
        own_hits += alone_hits[t];
      }
      EXPECT_GT(shared_hits, 0u);
      if (row.roomy) {
        EXPECT_GT(shared_hits, own_hits);
      }
    }
  }
  EXPECT_THROW(PositionMemo::share(PositionMemo::kMaxLog2Entries + 1), std::invalid_argument);
  EXPECT_THROW(PositionMemo(8, std::shared_ptr<PositionMemo::Shared>()), std::invalid_argument);
}

TEST(PositionMemo, LeavesAloneWhatItDoesNotServe) {
  PositionMemo memo(8, 8);
  MemoTicket ticket;
  const std::vector<Face> four_bits = shuffled(sorted_deck(8, 2), 1);  // 8 faces, 16 cards
  const std::vector<Face> tape = shuffled(sorted_deck(9, 4), 2);       // 36 cards
  const std::vector<Face> small = shuffled(sorted_deck(3, 4), 3);
  Engine engine;
  EXPECT_FALSE(engine.start(four_bits, memo, ticket));
  EXPECT_FALSE(engine.start(tape, memo, ticket));
  Engine other_rules(Rules{2, fastwar::ReturnOrder::shuffled, fastwar::ShortRule::discard});
  EXPECT_FALSE(other_rules.start(small, memo, ticket));
  for (const std::vector<Face>& deck : {four_bits, tape, small}) {
    for (Engine* e : {&engine, &other_rules}) {
      Engine plain(e->rules());
      const Game want = after(plain, plain.play(deck, 5));
      ASSERT_NO_FATAL_FAILURE(expect_same(after(*e, e->play(deck, 5, memo)), want, deck));
    }
  }
}

// Under every rule set that treats the players alike: war cards 1 to 4,
// each order but the shuffled, each short rule. Whole games of deals of
// 3 x 4 from the first, and of 4 x 4 and 5 x 4 from the middle, started in batches
// through one memo a rule set (a small one for 4 x 4, so that positions
// replace each other), against the same games played plainly; among them
// the drawn games of discard and loses, the final ties of play_all and
// never-ending games found in the memo.
TEST(PositionMemo, EveryRuleSetGivesThePlainGames) {
  using fastwar::ReturnOrder;
  using fastwar::ShortRule;
  struct Deck {
    const char* what;
    std::vector<std::vector<Face>> deals;
    unsigned log2_entries;
  };
  const std::vector<Deck> decks = {
      {"3 x 4 from the first deal", deals_from(sorted_deck(3, 4), 6000), 12},
      {"4 x 4 from the middle", deals_from(shuffled(sorted_deck(4, 4), 7), 2000), 6},
      {"5 x 4 from the middle", deals_from(shuffled(sorted_deck(5, 4), 3), 2000), 10},
      {"3 x 5 from the middle, an odd deck", deals_from(shuffled(sorted_deck(3, 5), 5), 2000), 10},
      {"7 x 3 from the middle, an odd deck", deals_from(shuffled(sorted_deck(7, 3), 9), 120), 10},
  };
  for (int w = 1; w <= 4; ++w) {
    for (ReturnOrder o :
         {ReturnOrder::loser_first, ReturnOrder::winner_first, ReturnOrder::pairs}) {
      for (ShortRule sr : {ShortRule::play_all, ShortRule::discard, ShortRule::loses}) {
        const Rules rules{w, o, sr};
        std::uint64_t drawn = 0;
        for (const Deck& deck : decks) {
          const std::string what = std::string(deck.what) + ", war cards " + std::to_string(w) +
                                   ", order " + std::to_string(static_cast<int>(o)) + ", short " +
                                   std::to_string(static_cast<int>(sr));
          Engine plain(rules);
          std::vector<Game> want;
          for (const std::vector<Face>& deal : deck.deals) {
            want.push_back(after(plain, plain.play(deal)));
            drawn += want.back().result.outcome == Outcome::drawn;
          }
          for (const fastwar::NeverEnding mode :
               {fastwar::NeverEnding::stop_battle, fastwar::NeverEnding::cycle}) {
            SCOPED_TRACE(what + (mode == fastwar::NeverEnding::cycle ? ", cycles only" : ""));
            Engine remembering(rules);
            PositionMemo memo(8, deck.log2_entries);
            MemoTicket tickets[16];
            for (std::size_t i = 0; i < deck.deals.size(); i += 16) {
              const std::size_t n = std::min<std::size_t>(16, deck.deals.size() - i);
              for (std::size_t k = 0; k < n; ++k)
                ASSERT_TRUE(remembering.start(deck.deals[i + k], memo, tickets[k]));
              for (std::size_t k = 0; k < n; ++k) {
                const Game got = after(remembering, remembering.finish(tickets[k], memo, mode));
                ASSERT_NO_FATAL_FAILURE(expect_same(got, want[i + k], deck.deals[i + k], mode));
              }
            }
            EXPECT_GT(memo.hits(), 0u);
          }
        }
        if (sr != ShortRule::play_all) {
          EXPECT_GT(drawn, 0u) << "war cards " << w << ", order " << static_cast<int>(o);
        }
      }
    }
  }
}

// Games of cycles of 10^4 to 10^5 battles (3 x 7 under one war card and
// pairs): finished for their cycles only, they are given up at positions
// of cycles the memo was told, own or shared by threads, and give the
// outcome, period and least cycle positions of the plain games.
TEST(PositionMemo, GivesUpGamesAtKnownCycles) {
  const Rules rules{1, fastwar::ReturnOrder::pairs, fastwar::ShortRule::play_all};
  const std::vector<std::vector<Face>> deals = deals_from(shuffled(sorted_deck(3, 7), 11), 300);
  std::vector<Game> want;
  std::size_t never_ending = 0;
  Engine plain(rules);
  for (const std::vector<Face>& deck : deals) {
    want.push_back(after(plain, plain.play(deck)));
    never_ending += want.back().result.outcome == Outcome::never_ending;
  }
  ASSERT_GT(never_ending, deals.size() / 4);
  const std::shared_ptr<PositionMemo::Shared> table = PositionMemo::share(12);
  for (const std::size_t threads : {std::size_t{1}, std::size_t{3}}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    std::vector<Game> got(deals.size());
    std::vector<std::uint64_t> found(threads);
    std::vector<std::thread> running;
    for (std::size_t t = 0; t < threads; ++t) {
      running.emplace_back([&, t] {
        Engine engine(rules);
        PositionMemo memo = threads == 1 ? PositionMemo(8, 12) : PositionMemo(8, table);
        MemoTicket ticket;
        for (std::size_t i = t; i < deals.size(); i += threads) {
          if (!engine.start(deals[i], memo, ticket)) return;
          got[i] = after(engine, engine.finish(ticket, memo, fastwar::NeverEnding::cycle));
        }
        found[t] = memo.cycle_points_found();
      });
    }
    for (std::thread& th : running) th.join();
    for (std::size_t i = 0; i < deals.size(); ++i)
      ASSERT_NO_FATAL_FAILURE(expect_same(got[i], want[i], deals[i], fastwar::NeverEnding::cycle));
    std::uint64_t all_found = 0;
    for (const std::uint64_t f : found) all_found += f;
    EXPECT_GT(all_found, never_ending / 4);
  }
}

// A deal packed by the caller plays as the same deal of faces; a packing
// the engine does not make is refused.
TEST(PositionMemo, StartsDealsPackedByTheCaller) {
  const std::vector<Face> faces = {2, 3, 4, 5, 6};
  const auto packed = [&](const std::vector<Face>& deck, unsigned bits) {
    fastwar::PackedDeal d{bits,
                          0,
                          0,
                          static_cast<unsigned>((deck.size() + 1) / 2),
                          static_cast<unsigned>(deck.size() / 2),
                          faces};
    for (std::size_t i = 0; i < deck.size(); ++i) {
      const auto rank = static_cast<std::uint64_t>(deck[i] - 2);
      (i % 2 == 0 ? d.hand1 : d.hand2) |= rank << (bits * (i / 2));
    }
    return d;
  };
  PositionMemo memo(8, 10);
  Engine engine, plain;
  MemoTicket ticket;
  for (std::uint64_t seed = 1; seed <= 400; ++seed) {
    const std::vector<Face> deck = shuffled(sorted_deck(5, 4), seed);
    ASSERT_TRUE(engine.start(packed(deck, 3), memo, ticket));
    const Game want = after(plain, plain.play(deck));
    ASSERT_NO_FATAL_FAILURE(expect_same(after(engine, engine.finish(ticket, memo)), want, deck));
  }
  const std::vector<Face> deck = shuffled(sorted_deck(5, 4), 1);
  struct Bad {
    const char* what;
    fastwar::PackedDeal deal;
  };
  fastwar::PackedDeal d = packed(deck, 3);
  std::vector<Bad> bad;
  bad.push_back({"four bits", packed(deck, 4)});
  d.size2 = 0;
  bad.push_back({"an empty hand", d});
  d = packed(deck, 3);
  d.size1 = 4;  // cards above the hand's size
  bad.push_back({"cards above a hand", d});
  d = packed(shuffled(sorted_deck(5, 6), 1), 3);
  bad.push_back({"30 cards of three bits", d});
  d = packed(shuffled(sorted_deck(3, 4), 1), 2);
  d.faces = std::span<const Face>(faces).first(0);
  bad.push_back({"no faces", d});
  d.faces = faces;
  bad.push_back({"five faces for two bits", d});
  for (const Bad& b : bad) EXPECT_FALSE(engine.start(b.deal, memo, ticket)) << b.what;
  Engine shuffled_order(Rules{3, fastwar::ReturnOrder::shuffled});
  EXPECT_FALSE(shuffled_order.start(packed(deck, 3), memo, ticket));
}

// A memo serves one deck's faces: another deck empties it, and a game
// started before is refused rather than finished with the other faces.
TEST(PositionMemo, ServesOneDeckAtATime) {
  PositionMemo memo(4, 8);
  Engine engine, plain;
  const std::vector<Face> a = shuffled(sorted_deck(4, 4), 11);
  std::vector<Face> b = a;
  for (Face& f : b) f += 10;  // the same game, other faces
  MemoTicket old_ticket, ticket;
  ASSERT_TRUE(engine.start(a, memo, old_ticket));
  ASSERT_TRUE(engine.start(b, memo, ticket));
  EXPECT_THROW(engine.finish(old_ticket, memo), std::invalid_argument);
  const Game want = after(plain, plain.play(b));
  ASSERT_NO_FATAL_FAILURE(expect_same(after(engine, engine.finish(ticket, memo)), want, b));
  EXPECT_EQ(memo.faces(), (std::vector<Face>{12, 13, 14, 15}));
}

// Under discard a position may hold fewer cards than the deck: hand 2's
// last cards of rank 0 leave no bits, so that only the sizes tell such
// positions apart; a drawn rest is kept as drawn; and other rules empty
// the memo, since the same position plays on otherwise under them.
TEST(PositionMemo, TellsPositionsOfFewerCardsAndOtherRulesApart) {
  const Rules discard{1, fastwar::ReturnOrder::pairs, fastwar::ShortRule::discard};
  const Face faces[] = {2, 3, 4, 5};
  PositionMemo memo(8, 6);
  memo.serve(2, 16, faces, 4, discard);
  const PositionMemo::Key shorter{0x1B, 3, 4}, longer{0x1B, 3, 5};
  PositionMemo::Rest rest{};
  ASSERT_FALSE(memo.find(memo.fetch(shorter), shorter, rest));
  memo.remember(PositionMemo::Rest{Outcome::drawn, false, 7, 2, 0});
  ASSERT_FALSE(memo.find(memo.fetch(longer), longer, rest));
  memo.remember(PositionMemo::Rest{Outcome::player1, false, 9, 1, 0});
  ASSERT_TRUE(memo.find(memo.fetch(shorter), shorter, rest));
  EXPECT_EQ(rest.outcome, Outcome::drawn);
  EXPECT_EQ(rest.battles, 7u);
  EXPECT_EQ(rest.wars, 2u);
  ASSERT_TRUE(memo.find(memo.fetch(longer), longer, rest));
  EXPECT_EQ(rest.outcome, Outcome::player1);
  EXPECT_EQ(rest.battles, 9u);
  memo.serve(2, 16, faces, 4, Rules{2, fastwar::ReturnOrder::pairs, fastwar::ShortRule::discard});
  EXPECT_FALSE(memo.find(memo.fetch(shorter), shorter, rest));
}

TEST(PositionMemo, RefusesSizesOutOfRange) {
  EXPECT_THROW(PositionMemo(0, 10), std::invalid_argument);
  EXPECT_THROW(PositionMemo(127, 10), std::invalid_argument);
  EXPECT_THROW(PositionMemo(8, 2), std::invalid_argument);
  EXPECT_THROW(PositionMemo(8, 33), std::invalid_argument);
}

}  // namespace
