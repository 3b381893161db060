// The tallied path of a run (no output takes games, so the workers count
// them) held against the ordered path (a consumer that takes every game
// forces it), which hands every game to the calling thread: the results
// must be the same bytes, whole or stopped.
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
#include "results/run_result.h"
#include "runs/all_deals.h"
#include "runs/game_stream.h"
#include "runs/run.h"
#include "runs/runs_test.h"
#include "runs/seeded_games.h"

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
    Plan p = deals(4, 3);  // 369,600 deals, many of them never ending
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
    p.rules = {};
    p.first = 18446744073709551615u - 99;
    p.count = 100;
    rows.push_back({"seeded games up to the last number", p});
  }
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what + std::string(", jobs ") + std::to_string(r.plan.jobs));
    const warlab::Run run = prepared(r.plan);
    EXPECT_EQ(counted_in_workers(run), played_in_order(run));
  }
}

// Stopped at any moment, a tallied run counts a whole prefix of its
// numbers: its result is the result of a plain run of the numbers it
// covers, and progress never went down before its last call, which gives
// that prefix. Of a run whose deals' mirrors lie outside it, or of games,
// the prefix is all that progress reported; of every deal from the start,
// whose deals wait for mirrors far ahead, it is cut back to where none
// waits.
TEST(TalliedRun, StoppedCountsExactlyTheCoveredPrefix) {
  struct Row {
    const char* what;
    Plan plan;
    std::uint64_t after;  // games progress reports before the stop; 0: stopped at once
    bool owes;            // whether its deals wait for mirrors within it
  };
  std::vector<Row> rows;
  for (std::uint64_t after : {0u, 1u, 50000u, 300000u}) {
    // Deals of 5 x 4 that start 2 2 3 6, 2 2 4 2 or 2 2 4 3, whose mirrors
    // (2 2 6 3, 2 2 2 4, 2 2 3 4) all lie outside them.
    Plan p = deals(5, 4);
    p.first = 3055402351 + 333;
    p.count = 900000000;  // far more than a test plays
    p.jobs = 5;
    rows.push_back({"5 x 4, deals without their mirrors", p, after, false});
  }
  {
    Plan p = deals(5, 4);
    p.first = 3055402351 + 333;
    p.count = 900000000;
    p.jobs = 5;
    p.memo_bits = 3;  // positions that keep replacing each other
    rows.push_back({"5 x 4, a memo of 8 positions", p, 100000, false});
    p = deals(4, 4);
    p.first = 333;
    p.jobs = 5;  // 63,063,000 deals
    rows.push_back({"every deal of 4 x 4", p, 100000, true});
  }
  {
    Plan p;
    p.deck = warlab::standard_deck();
    p.seed = 4;
    p.count = 1000000000000;
    p.jobs = 3;
    rows.push_back({"seeded games", p, 20000, false});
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
    EXPECT_LT(counted, run.count());
    ASSERT_FALSE(calls.empty());
    for (std::size_t i = 1; i + 1 < calls.size(); ++i) EXPECT_LE(calls[i - 1], calls[i]) << i;
    EXPECT_EQ(calls.back(), counted);
    if (!r.owes) {
      EXPECT_GE(counted, r.after);
      EXPECT_LE(calls.size() > 1 ? calls[calls.size() - 2] : 0, counted);
    }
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

// A source whose players count what another's count, and which tells how
// many numbers the workers were asked to count once the stop flag was up:
// it raises the flag itself once stop_at numbers have been counted.
class Watched : public warlab::GameSource {
 public:
  Watched(const warlab::GameSource& inner, std::atomic<int>& stop, std::uint64_t stop_at)
      : inner_(inner), stop_(stop), stop_at_(stop_at) {}

  std::unique_ptr<warlab::GamePlayer> player() const override {
    return std::make_unique<Player>(inner_.player(), *this);
  }

  mutable std::atomic<std::uint64_t> counted{0};     // numbers counted
  mutable std::atomic<std::uint64_t> after_stop{0};  // of them, asked for once the flag was up

 private:
  class Player : public warlab::GamePlayer {
   public:
    Player(std::unique_ptr<warlab::GamePlayer> inner, const Watched& source)
        : inner_(std::move(inner)), source_(source) {}
    int play(std::uint64_t number, warlab::GameResult& result, warlab::LogText* log) override {
      return inner_->play(number, result, log);
    }
    int count_run(std::uint64_t first, std::uint64_t n, warlab::GameResult& game,
                  warlab::GameTally& tally) override {
      if (source_.stop_.load() != 0) source_.after_stop += n;
      const int error = inner_->count_run(first, n, game, tally);
      if (source_.counted.fetch_add(n) + n >= source_.stop_at_) source_.stop_.store(1);
      return error;
    }
    std::uint64_t count_batch() const override { return inner_->count_batch(); }
    std::uint64_t take_owed() override { return inner_->take_owed(); }

   private:
    std::unique_ptr<warlab::GamePlayer> inner_;
    const Watched& source_;
  };

  const warlab::GameSource& inner_;
  std::atomic<int>& stop_;
  std::uint64_t stop_at_;
};

// Whether the deals of pairs up to end are counted whole by a run of
// pairs that stops there: none of them has its mirror after end within
// pairs, so none waits for a game that the run would not play.
bool owes_nothing(const warlab::DealSpace& space, warlab::Range pairs, std::uint64_t end) {
  const std::optional<warlab::DealRanker> ranker = warlab::DealRanker::of(space);
  warlab::DealWalker walker(space);
  std::vector<fastwar::Face> faces(space.cards());
  for (std::uint64_t d = pairs.first; d <= end; ++d) {
    const std::span<const fastwar::Face> deal = walker.deal(d);
    std::copy(deal.begin(), deal.end(), faces.begin());
    for (std::size_t k = 0; k + 1 < faces.size(); k += 2) std::swap(faces[k], faces[k + 1]);
    const std::uint64_t mirror = ranker ? ranker->rank(faces) : space.rank(faces);
    if (mirror > end && mirror <= pairs.last) return false;
  }
  return true;
}

// A stop ends a tallied run at once: its workers count nothing that they
// were asked for after it but the run each had begun (a few numbers), and
// nothing is played afterwards to complete what they counted. What is
// kept is still a whole prefix, the result of a plain run of its numbers:
// of every deal counted in mirror pairs, one that ends where no deal waits
// for its mirror, however far the workers got; and the part resumed after
// it completes the run, byte for byte.
TEST(TalliedRun, AStopPlaysNothingMoreAndKeepsAWholePrefix) {
  struct Row {
    const char* what;
    Plan plan;
    std::uint64_t stop_at;  // numbers counted when the stop comes
    // Whether the kept prefix is known to stop short of the workers (1) or
    // to reach them (2); 0 when it depends on how the workers got there.
    int kept;
  };
  std::vector<Row> rows;
  {
    // The first 3150 deals of 4 x 4 (hands 2 2 2 2 3 3 ...) mirror one
    // another, and most of those after them up to 31500 pair across any
    // point between, so that one thread stopped after some 20000 keeps
    // the first blocks only (blocks of 1575 deals).
    Plan p = deals(4, 4);
    p.count = 50400;
    rows.push_back({"4 x 4, the first deals, one thread", p, 20000, 1});
    p.rules = fastwar::Rules{1, fastwar::ReturnOrder::winner_first, fastwar::ShortRule::play_all};
    rows.push_back({"the same under other rules", p, 20000, 1});
    p.rules = {};
    p.jobs = 3;
    rows.push_back({"the same over three threads", p, 20000, 0});
    // Deals whose first two cards are 2 3: their mirrors start 3 2, later.
    p.first = 3153151;
    p.count = 60000;
    p.jobs = 1;
    rows.push_back({"4 x 4, deals without their mirrors", p, 30000, 2});
    p.rules.order = fastwar::ReturnOrder::shuffled;  // no mirror pairs
    p.jobs = 2;
    rows.push_back({"4 x 4, the shuffled order", p, 30000, 0});
  }
  {
    Plan p;
    p.deck = warlab::standard_deck();
    p.seed = 12;
    p.count = 30000;
    p.jobs = 3;
    rows.push_back({"seeded games", p, 10000, 0});
  }
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const warlab::Run run = prepared(r.plan);
    const warlab::Range part = run.part();
    std::optional<warlab::MirroredDeals> mirrored;
    std::optional<warlab::AllDeals> plain;
    std::optional<warlab::SeededGames> seeded;
    const warlab::GameSource* source = nullptr;
    if (run.deals() == nullptr) {
      source = &seeded.emplace(run.setup().deck, run.setup().seed, false, r.plan.rules);
    } else if (warlab::MirroredDeals::applies(*run.deals(), r.plan.rules)) {
      source = &mirrored.emplace(*run.deals(), r.plan.rules, part, 0, r.plan.jobs);
    } else {
      source = &plain.emplace(*run.deals(), r.plan.rules);
    }
    std::atomic<int> stop{0};
    const Watched watched(*source, stop, r.stop_at);
    warlab::StreamPlan stream;
    stream.first = part.first;
    stream.games = run.count();
    stream.jobs = r.plan.jobs;
    stream.stop = &stop;
    const warlab::StreamTally counted = warlab::tally_games(stream, watched, {});

    ASSERT_EQ(counted.outcome.error, 0);
    ASSERT_TRUE(counted.outcome.stopped);
    std::unique_ptr<warlab::GamePlayer> one = source->player();
    EXPECT_LE(watched.after_stop.load(), r.plan.jobs * one->count_batch());
    const std::uint64_t kept = counted.outcome.delivered;
    EXPECT_LE(kept, watched.counted.load());
    if (r.kept == 1) {
      EXPECT_GT(kept, 0u);
      EXPECT_LT(kept, watched.counted.load());
    } else if (r.kept == 2) {
      EXPECT_EQ(kept, watched.counted.load());
    }
    if (mirrored) {
      EXPECT_TRUE(owes_nothing(*run.deals(), part, part.first + kept - 1));
    }

    warlab::RunResult stopped;
    stopped.setup = run.setup();
    if (kept > 0) stopped.covered.push_back({part.first, part.first + kept - 1});
    stopped.tally = counted.tally;
    stopped.cycles = counted.cycles;
    if (kept > 0) {
      Plan prefix = r.plan;
      prefix.count = kept;
      warlab::RunResult exact = prepared(prefix).play({}).result;
      exact.setup = run.setup();
      EXPECT_EQ(to_json(stopped, "test"), to_json(exact, "test"));
    }

    Plan rest = r.plan;
    rest.resume_after = part.first + kept - 1;
    const warlab::RunResult resumed = prepared(rest).play({}).result;
    std::string why;
    const std::optional<warlab::RunResult> whole =
        warlab::merge_results({stopped, resumed}, {"stopped", "resumed"}, why);
    ASSERT_TRUE(whole) << why;
    EXPECT_EQ(to_json(*whole, "test"), to_json(run.play({}).result, "test"));
  }
}

}  // namespace
