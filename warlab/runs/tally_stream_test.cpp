// The tallied path of a run (no output takes games, so the workers count
// them) held against the ordered path (a consumer that takes every game
// forces it), which hands every game to the calling thread: the results
// must be the same bytes, whole or stopped.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "decks/deck.h"
#include "results/run_result.h"
#include "runs/run.h"
#include "runs/runs_test.h"

namespace {

using warlab::Plan;
using warlab::RunKind;

using runs_test::counted_in_workers;
using runs_test::played_in_order;
using runs_test::prepared;

Plan deals(int ranks, int suits) { return runs_test::every_deal(ranks, suits); }

TEST(TalliedRun, GivesTheOrderedRunsBytes) {
  struct Row {
    const char* what;
    Plan plan;
  };
  std::vector<Row> rows;
  for (unsigned jobs : {1u, 2u, 3u, 7u, 16u}) {
    Plan p = deals(4, 3);  // 369,600 deals, many of them endless
    p.jobs = jobs;
    rows.push_back({"every deal of 4 x 3", p});
  }
  {
    Plan p = deals(3, 4);
    p.jobs = 5;
    p.rules.war_cards = 1;
    p.rules.when_short = fastwar::ShortRule::discard;
    rows.push_back({"3 x 4, one war card, discard", p});
    p.rules.war_cards = 2;
    p.rules.order = fastwar::ReturnOrder::pairs;
    p.rules.when_short = fastwar::ShortRule::loses;
    rows.push_back({"3 x 4, two war cards, pairs, loses", p});
  }
  {
    Plan p = deals(4, 3);
    p.jobs = 4;
    p.shard = 3;
    p.shards = 7;
    rows.push_back({"a shard of deals", p});
    p.shard = 1;
    p.shards = 1;
    p.first = 1000;
    p.count = 1;
    rows.push_back({"one deal", p});
    p.count = 5;
    rows.push_back({"fewer deals than threads", p});
    p.count = 4097;
    rows.push_back({"a block and one deal", p});
  }
  {
    Plan p;
    p.deck = warlab::standard_deck();
    p.seed = 99;
    p.first = 17;
    p.count = 20000;
    p.jobs = 6;
    rows.push_back({"seeded games", p});
    p.rules.order = fastwar::ReturnOrder::shuffled;
    p.rules.battle_limit = 3000;
    rows.push_back({"seeded games, shuffled order, a battle limit", p});
  }
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what + std::string(", jobs ") + std::to_string(r.plan.jobs));
    const warlab::Run run = prepared(r.plan);
    EXPECT_EQ(counted_in_workers(run), played_in_order(run));
  }
}

// Stopped at any moment, a tallied run counts a whole prefix of its
// numbers: its result is the result of a plain run of the numbers it
// covers, and progress never went past it or down.
TEST(TalliedRun, StoppedCountsExactlyTheCoveredPrefix) {
  struct Row {
    const char* what;
    Plan plan;
    std::uint64_t after;  // games progress reports before the stop; 0: stopped at once
  };
  std::vector<Row> rows;
  for (std::uint64_t after : {0u, 1u, 50000u, 300000u}) {
    Plan p = deals(4, 4);  // 63,063,000 deals, far more than a test plays
    p.first = 333;
    p.jobs = 5;
    rows.push_back({"every deal of 4 x 4", p, after});
  }
  {
    Plan p = deals(4, 4);
    p.first = 333;
    p.jobs = 5;
    p.memo_bits = 3;  // positions that keep replacing each other
    rows.push_back({"every deal of 4 x 4, a memo of 8 positions", p, 100000});
  }
  {
    Plan p;
    p.deck = warlab::standard_deck();
    p.seed = 4;
    p.count = 1000000000000;
    p.jobs = 3;
    rows.push_back({"seeded games", p, 20000});
  }
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.what) + ", after " + std::to_string(r.after));
    const warlab::Run run = prepared(r.plan);
    std::atomic<int> stop{r.after == 0 ? 1 : 0};
    std::atomic<std::uint64_t> seen{0};
    std::vector<std::uint64_t> calls;
    warlab::RunControl control;
    control.stop = &stop;
    control.progress = [&](std::uint64_t counted) {
      calls.push_back(counted);
      seen.store(counted);
    };
    bool forced = false;
    std::thread stopper([&] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (seen.load() < r.after && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      forced = seen.load() < r.after;
      stop.store(2);
    });
    const warlab::RunReport report = run.play({}, control);
    stopper.join();
    ASSERT_FALSE(forced) << "progress never reported " << r.after << " games";
    EXPECT_EQ(report.error, 0);
    EXPECT_TRUE(report.stop.interrupted);
    const std::uint64_t counted = report.result.tally.games();
    EXPECT_GE(counted, r.after);
    EXPECT_LT(counted, run.count());
    ASSERT_FALSE(calls.empty());
    for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_LE(calls[i - 1], calls[i]) << i;
    EXPECT_EQ(calls.back(), counted);
    if (counted == 0) {
      EXPECT_TRUE(report.result.covered.empty());
      warlab::RunResult nothing;
      nothing.setup = report.result.setup;
      EXPECT_EQ(to_json(report.result, "test"), to_json(nothing, "test"));
      continue;
    }
    ASSERT_EQ(report.result.covered.size(), 1u);
    EXPECT_EQ(report.result.covered[0].first, r.plan.first);
    EXPECT_EQ(report.result.covered[0].last, r.plan.first + counted - 1);

    Plan prefix = r.plan;
    prefix.count = counted;
    warlab::RunReport plain = prepared(prefix).play({});
    EXPECT_FALSE(plain.stop.interrupted);
    plain.result.setup = report.result.setup;  // the same numbers, of the longer run
    EXPECT_EQ(to_json(report.result, "test"), to_json(plain.result, "test"));
  }
}

}  // namespace
