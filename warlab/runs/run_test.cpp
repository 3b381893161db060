#include "runs/run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "decks/deck.h"
#include "files.h"
#include "outputs/output_file.h"
#include "outputs/outputs.h"
#include "runs/runs_test.h"

namespace {

using warlab::Plan;
using warlab::RunKind;

using runs_test::prepared;

// Plays the run with its records into the file at path, as a program
// would: the output started, the run played, the output finished and
// closed.
warlab::RunReport play_with_records(const warlab::Run& run, const std::string& path,
                                    const warlab::RunControl& control = {}) {
  const std::unique_ptr<warlab::OutputFile> standard = warlab::OutputFile::standard();
  warlab::RecordsOutput records(warlab::Destination(path, *standard), run.deals());
  EXPECT_FALSE(records.start());
  warlab::GameConsumer* const outputs[] = {&records};
  const warlab::RunReport report = run.play(outputs, control);
  EXPECT_FALSE(records.finish(report.result, report.stop));
  EXPECT_EQ(records.close(), 0);
  return report;
}

Plan many_games() {
  Plan p;
  p.deck = warlab::standard_deck();
  p.seed = 12;
  p.first = 501;
  p.count = 1000000000000;  // far more than a test plays
  p.jobs = 3;
  return p;
}

Plan every_deal_of_sixteen_cards() {
  Plan p;
  p.kind = RunKind::all_deals;
  p.deck = warlab::standard_cards(4, 4);  // 63,063,000 deals
  p.deck_options = "--ranks 4 --suits 4";
  p.first = 1001;
  p.count = 0;
  p.jobs = 3;
  return p;
}

// A run stopped from another thread, once progress has reported some games,
// or before it starts, ends with a whole prefix of its numbers: the result
// covers first to first + delivered - 1, its tally counts those games, its
// records are those of the same numbers played without a stop, and its
// Stop says that it was interrupted.
TEST(RunStop, FromAnotherThreadLeavesAWholePrefix) {
  struct Row {
    const char* what;
    Plan plan;
    std::uint64_t after;  // games that progress reports before the stop; 0: stopped at once
  };
  const Row rows[] = {
      {"games", many_games(), 2000},
      {"every deal", every_deal_of_sixteen_cards(), 2000},
      {"games stopped before they start", many_games(), 0},
  };
  testsupport::TempDir dir;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const warlab::Run run = prepared(r.plan);
    std::atomic<int> stop{0};
    std::atomic<std::uint64_t> seen{0};
    std::vector<std::uint64_t> calls;
    warlab::RunControl control;
    control.stop = &stop;
    control.progress = [&](std::uint64_t delivered) {
      calls.push_back(delivered);
      seen.store(delivered);
    };
    bool forced = false;
    if (r.after == 0) stop.store(1);
    std::thread stopper([&] {
      // A run that never reports enough is stopped all the same, so that
      // the test fails rather than waits for a trillion games.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (seen.load() < r.after && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      forced = seen.load() < r.after;
      stop.store(2);
    });
    const warlab::RunReport report = play_with_records(run, dir.path("stopped.csv"), control);
    stopper.join();
    ASSERT_FALSE(forced) << "progress never reported " << r.after << " games";

    EXPECT_EQ(report.error, 0);
    EXPECT_TRUE(report.stop.interrupted);
    EXPECT_EQ(report.stop.planned_last, run.part().last);
    const std::uint64_t delivered = report.result.tally.games();
    EXPECT_GE(delivered, r.after);
    EXPECT_LT(delivered, run.count());
    if (delivered == 0) {
      EXPECT_TRUE(report.result.covered.empty());
    } else {
      ASSERT_EQ(report.result.covered.size(), 1u);
      EXPECT_EQ(report.result.covered[0].first, r.plan.first);
      EXPECT_EQ(report.result.covered[0].last, r.plan.first + delivered - 1);
    }
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), delivered);

    // The same numbers played to their end give the same records.
    if (delivered > 0) {
      Plan prefix = r.plan;
      prefix.count = delivered;
      const warlab::RunReport whole = play_with_records(prepared(prefix), dir.path("prefix.csv"));
      EXPECT_FALSE(whole.stop.interrupted);
      EXPECT_EQ(whole.result.tally.games(), delivered);
    } else {
      // A header and nothing else.
      const std::unique_ptr<warlab::OutputFile> standard = warlab::OutputFile::standard();
      warlab::RecordsOutput records(warlab::Destination(dir.path("prefix.csv"), *standard),
                                    run.deals());
      EXPECT_FALSE(records.start());
      EXPECT_EQ(records.close(), 0);
    }
    EXPECT_EQ(testsupport::read_file(dir.path("stopped.csv")),
              testsupport::read_file(dir.path("prefix.csv")));
  }
}

// A stop gives up the games in play, however long: each game of a deck of
// 104,000 cards lasts seconds, and a run of two of them over two threads,
// stopped at its first report of progress, ends without either, whether
// its games go to an output or are counted in the workers.
TEST(RunStop, GivesUpTheLongGamesInPlay) {
  Plan p;
  for (int copies = 0; copies < 2000; ++copies) {
    for (const card& c : warlab::standard_deck()) p.deck.push_back(c);
  }
  p.seed = 3;
  p.count = 2;
  p.jobs = 2;
  const warlab::Run run = prepared(p);
  testsupport::TempDir dir;
  for (const bool records : {false, true}) {
    SCOPED_TRACE(records ? "records" : "counted in the workers");
    std::atomic<int> stop{0};
    warlab::RunControl control;
    control.stop = &stop;
    control.progress = [&](std::uint64_t) { stop.store(1); };
    const warlab::RunReport report =
        records ? play_with_records(run, dir.path("records.csv"), control) : run.play({}, control);
    EXPECT_EQ(report.error, 0);
    EXPECT_TRUE(report.stop.interrupted);
    EXPECT_EQ(report.result.tally.games(), 0u);
    EXPECT_TRUE(report.result.covered.empty());
  }
}

// The records and the result of a run are the same bytes on one thread and
// on many, whose blocks hold a few games each: seeded games, logged games
// (blocks of two) and every deal.
TEST(RunRecords, AreTheSameOnOneThreadAndOnMany) {
  Plan games = many_games();
  games.count = 20000;
  Plan logged = games;
  logged.count = 300;
  logged.keep_logs = true;
  Plan deals = every_deal_of_sixteen_cards();
  deals.count = 30000;
  struct Row {
    const char* what;
    Plan plan;
  };
  testsupport::TempDir dir;
  for (const Row& r :
       {Row{"games", games}, Row{"logged games", logged}, Row{"every deal", deals}}) {
    SCOPED_TRACE(r.what);
    std::string records[2];
    std::string results[2];
    for (int k = 0; k < 2; ++k) {
      Plan p = r.plan;
      p.jobs = k == 0 ? 1 : 16;
      const std::string path = dir.path("records" + std::to_string(k) + ".csv");
      const warlab::RunReport report = play_with_records(prepared(p), path);
      EXPECT_EQ(report.error, 0);
      EXPECT_EQ(report.result.tally.games(), p.count);
      records[k] = testsupport::read_file(path);
      results[k] = warlab::to_json(report.result, "test");
    }
    EXPECT_EQ(static_cast<std::uint64_t>(std::count(records[0].begin(), records[0].end(), '\n')),
              r.plan.count + 1);
    EXPECT_EQ(records[1], records[0]);
    EXPECT_EQ(results[1], results[0]);
  }
}

// Progress is reported with counts that never go down, each at most the
// run's size, the last of them the run's size.
TEST(RunProgress, CountsNeverGoDownAndEndAtTheTotal) {
  Plan games;
  games.deck = warlab::standard_deck();
  games.count = 100000;
  games.jobs = 3;
  Plan shard = games;
  shard.shard = 2;
  shard.shards = 3;
  Plan logged = games;
  logged.count = 500;
  logged.keep_logs = true;
  Plan deals = every_deal_of_sixteen_cards();
  deals.deck = warlab::standard_cards(4, 3);  // 369,600 deals
  deals.first = 1;
  struct Row {
    const char* what;
    Plan plan;
  };
  for (const Row& r : {Row{"games", games}, Row{"a shard of games", shard},
                       Row{"logged games", logged}, Row{"every deal", deals}}) {
    SCOPED_TRACE(r.what);
    const warlab::Run run = prepared(r.plan);
    std::vector<std::uint64_t> calls;
    warlab::RunControl control;
    control.progress = [&calls](std::uint64_t delivered) { calls.push_back(delivered); };
    const warlab::RunReport report = run.play({}, control);
    EXPECT_EQ(report.error, 0);
    EXPECT_FALSE(report.stop.interrupted);
    ASSERT_FALSE(calls.empty());
    for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_LE(calls[i - 1], calls[i]) << i;
    EXPECT_LE(calls.front(), run.count());
    EXPECT_EQ(calls.back(), run.count());
    EXPECT_EQ(report.result.tally.games(), run.count());
  }
}

}  // namespace
