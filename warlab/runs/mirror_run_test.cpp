// Every deal counted in mirror pairs (a run whose games no output takes)
// against every deal played and handed over in order (a consumer that
// takes every game forces that): the same result, byte for byte, under
// every deterministic rule set, for whole runs, ranges, shards and resumed
// parts, where a deal's mirror may lie outside the numbers played.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decks/deck.h"
#include "results/run_result.h"
#include "runs/run.h"
#include "runs/runs_test.h"

namespace {

using warlab::Plan;
using warlab::RunKind;

using runs_test::prepared;

// Every deal of the deck under rules, over a few threads.
Plan deals(int ranks, int suits, const fastwar::Rules& rules) {
  Plan p = runs_test::every_deal(ranks, suits);
  p.jobs = 8;
  p.rules = rules;
  return p;
}

std::string describe(const fastwar::Rules& r) {
  return "war cards " + std::to_string(r.war_cards) + ", order " +
         std::to_string(static_cast<int>(r.order)) + ", short " +
         std::to_string(static_cast<int>(r.when_short));
}

TEST(MirrorRun, EveryRuleSetGivesThePlainResult) {
  using fastwar::ReturnOrder;
  using fastwar::ShortRule;
  // 3 x 3, of an odd number of cards, pairs no deals: the memo alone.
  for (const auto& [ranks, suits] : {std::pair{3, 4}, std::pair{4, 3}, std::pair{3, 3}}) {
    for (int w = 1; w <= 4; ++w) {
      for (ReturnOrder o :
           {ReturnOrder::loser_first, ReturnOrder::winner_first, ReturnOrder::pairs}) {
        for (ShortRule s : {ShortRule::play_all, ShortRule::discard, ShortRule::loses}) {
          const fastwar::Rules rules{w, o, s};
          SCOPED_TRACE(std::to_string(ranks) + " x " + std::to_string(suits) + ", " +
                       describe(rules));
          const warlab::Run run = prepared(deals(ranks, suits, rules));
          ASSERT_EQ(runs_test::counted_in_workers(run), runs_test::played_in_order(run));
        }
      }
    }
  }
}

// Parts of the numbers: a deal whose mirror lies outside them counts for
// itself.
TEST(MirrorRun, RangesShardsAndResumedParts) {
  struct Row {
    const char* what;
    Plan plan;
  };
  std::vector<Row> rows;
  for (const fastwar::Rules& rules :
       {fastwar::Rules{}, fastwar::Rules{2, fastwar::ReturnOrder::pairs, fastwar::ShortRule::loses},
        fastwar::Rules{1, fastwar::ReturnOrder::winner_first, fastwar::ShortRule::play_all}}) {
    Plan p = deals(4, 3, rules);
    for (std::uint64_t shard : {1u, 2u, 3u}) {
      p.shard = shard;
      p.shards = 3;
      rows.push_back({"a third", p});
    }
    p.shard = 5;
    p.shards = 7;
    rows.push_back({"a seventh", p});
    p.shard = 1;
    p.shards = 1;
    p.first = 1000;
    p.count = 50000;
    rows.push_back({"a range", p});
    p.first = 184800;  // the middle: each deal's mirror is on the other side or near
    p.count = 2;
    rows.push_back({"two deals", p});
    p.first = 1;
    p.count = 1;
    rows.push_back({"the first deal", p});
    p.first = 369600;
    rows.push_back({"the last deal", p});
    p.first = 1;
    p.count = 0;
    p.shard = 2;
    p.shards = 4;
    p.resume_after = 150000;
    rows.push_back({"a resumed shard", p});
  }
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.what) + ", " + describe(r.plan.rules) + ", first " +
                 std::to_string(r.plan.first));
    const warlab::Run run = prepared(r.plan);
    EXPECT_EQ(runs_test::counted_in_workers(run), runs_test::played_in_order(run));
  }
}

}  // namespace
