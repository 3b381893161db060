// Every deal counted in the workers, where each worker plays its deals
// through a memo of positions, against every deal played plainly and
// handed over in order: the same result, byte for byte, for whole decks,
// ranges and shards, over one thread or several, with the memo as the run
// sizes it and with one so small that its positions keep replacing each
// other; under the default rules, and under every rule set that the memo
// serves. (A stopped run: tally_stream_test.cpp.)
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runs/run.h"
#include "runs/runs_test.h"

namespace {

using warlab::Plan;

TEST(MemoRun, GivesThePlainResult) {
  struct Row {
    const char* what;
    int ranks, suits;
    std::uint64_t first, count, shard, shards;
  };
  const std::vector<Row> rows = {
      {"every deal of 3 x 4", 3, 4, 1, 0, 1, 1},
      {"every deal of 4 x 3", 4, 3, 1, 0, 1, 1},
      {"a range of 4 x 3", 4, 3, 100000, 120000, 1, 1},
      {"a shard of 4 x 3", 4, 3, 1, 0, 2, 5},
      {"a range of 4 x 4", 4, 4, 31000000, 60000, 1, 1},
      {"a range of 5 x 4, three bits a card", 5, 4, 100000000000, 40000, 1, 1},
  };
  for (const Row& r : rows) {
    for (unsigned memo_bits : {0u, 3u}) {
      for (unsigned jobs : {1u, 6u}) {
        SCOPED_TRACE(std::string(r.what) + ", memo of 2^" + std::to_string(memo_bits) +
                     " (0: the run's own), jobs " + std::to_string(jobs));
        Plan p = runs_test::every_deal(r.ranks, r.suits);
        p.first = r.first;
        p.count = r.count;
        p.shard = r.shard;
        p.shards = r.shards;
        p.jobs = jobs;
        p.memo_bits = memo_bits;
        const warlab::Run run = runs_test::prepared(p);
        EXPECT_EQ(runs_test::counted_in_workers(run), runs_test::played_in_order(run));
      }
    }
  }
}

// Every one of the 36 rule sets that treat the players alike (war cards 1
// to 4, each order but the shuffled, each short rule), on a range of 4 x 4
// (two bits a card) and of 5 x 4 (three), with the run's memo and with a
// memo of 8 positions, and on every deal of 3 x 4 with the small memo.
// (Every deal of 3 x 4 and 4 x 3 with the run's memo: MirrorRun.)
TEST(MemoRun, EveryRuleSetGivesThePlainResult) {
  using fastwar::ReturnOrder;
  using fastwar::ShortRule;
  struct Row {
    const char* what;
    int ranks, suits;
    std::uint64_t first, count;
    unsigned memo_bits;
  };
  const std::vector<Row> rows = {
      {"every deal of 3 x 4", 3, 4, 1, 0, 3},
      {"a range of 4 x 4", 4, 4, 31000000, 4000, 0},
      {"a range of 4 x 4", 4, 4, 31000000, 4000, 3},
      {"a range of 5 x 4", 5, 4, 100000000000, 4000, 0},
      {"a range of 5 x 4", 5, 4, 100000000000, 4000, 3},
  };
  for (int w = 1; w <= 4; ++w) {
    for (ReturnOrder o :
         {ReturnOrder::loser_first, ReturnOrder::winner_first, ReturnOrder::pairs}) {
      for (ShortRule sr : {ShortRule::play_all, ShortRule::discard, ShortRule::loses}) {
        for (const Row& r : rows) {
          SCOPED_TRACE(std::string(r.what) + ", war cards " + std::to_string(w) + ", order " +
                       std::to_string(static_cast<int>(o)) + ", short " +
                       std::to_string(static_cast<int>(sr)) + ", memo of 2^" +
                       std::to_string(r.memo_bits) + " (0: the run's own)");
          Plan p = runs_test::every_deal(r.ranks, r.suits);
          p.rules = fastwar::Rules{w, o, sr};
          p.first = r.first;
          p.count = r.count;
          p.jobs = 3;
          p.memo_bits = r.memo_bits;
          const warlab::Run run = runs_test::prepared(p);
          ASSERT_EQ(runs_test::counted_in_workers(run), runs_test::played_in_order(run));
        }
      }
    }
  }
}

}  // namespace
