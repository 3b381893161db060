#include "runs/run.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

#include "position_memo.h"
#include "runs/all_deals.h"
#include "runs/seeded_games.h"

namespace warlab {

namespace {

constexpr std::uint64_t kMaxNumber = std::numeric_limits<std::uint64_t>::max();
constexpr auto kProgressPeriod = std::chrono::milliseconds(100);

// Calls the progress callback at most once a period: every 64 games it
// looks at the clock, and while the calling thread waits for games.
class ProgressConsumer : public GameConsumer {
 public:
  explicit ProgressConsumer(const std::function<void(std::uint64_t)>& progress)
      : progress_(progress) {}
  int take(const GameResult&, std::string_view) override {
    if ((++done_ & 63) == 0) call_if_due();
    return 0;
  }
  void idle() override { call_if_due(); }

 private:
  void call_if_due() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < kProgressPeriod) return;
    last_ = now;
    progress_(done_);
  }

  // Only a reference: the callback must outlive this consumer, as the caller's RunControl does
  // during play.
  const std::function<void(std::uint64_t)>& progress_;
  std::uint64_t done_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

__extension__ typedef unsigned __int128 u128;

// Part i of n of every deal of space under the mirrors layout: the parts
// hold nearly equal numbers of the later deals of pairs (and of deals that
// are their own mirrors), which are the deals such a shard plays, so that
// the shards' work is even. Part k ends at the least number up to which
// the later deals reach k / n of them all.
Range mirror_part(const DealSpace& space, std::uint64_t i, std::uint64_t n) {
  const std::uint64_t total = space.later_of_pairs_up_to(space.count());
  const auto end_of = [&](std::uint64_t k) -> std::uint64_t {
    if (k == n) return space.count();
    const auto target = static_cast<std::uint64_t>(static_cast<u128>(total) * k / n);
    if (target == 0) return 0;
    std::uint64_t low = 1, high = space.count();
    while (low < high) {
      const std::uint64_t middle = low + (high - low) / 2;
      if (space.later_of_pairs_up_to(middle) >= target) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    return low;
  };
  return Range{end_of(i - 1) + 1, end_of(i)};
}

std::string check_plan(const Plan& p) {
  if (p.jobs < 1) return "--jobs needs at least 1 thread";
  if (p.rules.war_cards < 1 || p.rules.war_cards > kMaxWarCards)
    return "--war-cards must be from 1 to " + std::to_string(kMaxWarCards);
  // Each value is turned into its word and back; one that does not survive the round trip is
  // refused.
  if (!order_of(order_word(p.rules.order)) || !short_rule_of(short_word(p.rules.when_short)))
    return "unknown rules";
  if (p.first < 1) return "--first must be at least 1";
  // 0 skips the bounds, since it leaves the memo's size to the run.
  if (p.memo_bits != 0 && (p.memo_bits < fastwar::PositionMemo::kMinLog2Entries ||
                           p.memo_bits > fastwar::PositionMemo::kMaxLog2Entries))
    return "the memo must have 2^" + std::to_string(fastwar::PositionMemo::kMinLog2Entries) +
           " to 2^" + std::to_string(fastwar::PositionMemo::kMaxLog2Entries) + " entries";
  if (p.deck.empty()) return "the deck has no cards";
  // This also refuses 0 shards, because a shard of at least 1 is then past the count.
  if (p.shard < 1 || p.shard > p.shards) return "--shard: the shard must be from 1 to its count";
  if (p.keep_logs && p.kind == RunKind::all_deals) return "--log cannot be used with --all-deals";
  if (p.keep_logs && !(p.rules == Rules{}))
    return "--log plays the engine's own rules only: leave out --war-cards, --return and --short";
  if (p.kind == RunKind::games) {
    if (p.count < 1) return "--games needs at least 1 game";
    // Compares by subtraction because first + count - 1 could wrap. With first at the maximum, a
    // count of 1 gives 0 > 0 and passes, while 2 gives 1 > 0 and is refused. The test for a count
    // of 0 must come before it, or count - 1 would wrap.
    if (p.count - 1 > kMaxNumber - p.first)
      return "--first and --games go past the last game number";
  }
  return "";
}

}  // namespace

std::optional<Run> Run::prepare(Plan plan, std::string& why) {
  if (why = check_plan(plan); !why.empty()) return std::nullopt;
  Run run;
  RunSetup& setup = run.setup_;
  setup.kind = plan.kind;
  setup.rules = plan.rules;
  setup.deck = plan.deck;
  setup.deck_options = plan.deck_options;
  setup.seed = plan.seed;
  setup.first = plan.first;
  if (plan.kind == RunKind::games) {
    setup.last = plan.first + plan.count - 1;
  } else {
    std::sort(setup.deck.begin(), setup.deck.end(), [](const card& a, const card& b) {
      return a.face != b.face ? a.face < b.face : a.suit < b.suit;
    });
    std::vector<fastwar::Face> faces;
    for (const card& c : setup.deck) faces.push_back(c.face);
    std::string refusal;
    run.deals_ = DealSpace::of(faces, refusal);
    if (!run.deals_) {
      why = "--all-deals: " + refusal;
      return std::nullopt;
    }
    const std::uint64_t deals = run.deals_->count();
    if (plan.first > deals || (plan.count != 0 && plan.count - 1 > deals - plan.first)) {
      why =
          "the deck has " + std::to_string(deals) + " deals; --first and --deals go past the last";
      return std::nullopt;
    }
    setup.last = plan.count != 0 ? plan.first + plan.count - 1 : deals;
  }
  if (plan.layout == Layout::mirrors &&
      (!run.deals_ || !MirroredDeals::applies(*run.deals_, plan.rules))) {
    why =
        "--layout mirrors needs --all-deals of a deck of an even number of cards, under an order "
        "other than shuffled";
    return std::nullopt;
  }
  // Every deal of the deck in the mirrors layout: parts of even work.
  const bool whole_deck = run.deals_ && setup.first == 1 && setup.last == run.deals_->count();
  run.part_ = plan.layout == Layout::mirrors && whole_deck
                  ? mirror_part(*run.deals_, plan.shard, plan.shards)
                  : shard_of(setup.first, setup.last, plan.shard, plan.shards);
  if (plan.resume_after) {
    const std::uint64_t kept = *plan.resume_after;
    if (kept + 1 < run.part_.first || kept > run.part_.last) {
      why = "the kept result ends at " + std::to_string(kept) + ", outside the numbers " +
            std::to_string(run.part_.first) + " to " + std::to_string(run.part_.last) +
            " that this run plays";
      return std::nullopt;
    }
    run.part_.first = kept + 1;
  }
  run.plan_ = std::move(plan);
  return run;
}

RunReport Run::play(std::span<GameConsumer* const> outputs, const RunControl& control) const {
  RunReport report;
  report.result.setup = setup_;
  report.stop.planned_first = part_.first;
  report.stop.planned_last = part_.last;
  const std::uint64_t games = count();
  const bool paired_shard = plan_.layout == Layout::mirrors;
  if (paired_shard) {
    if (!outputs.empty() || plan_.keep_logs)
      throw std::invalid_argument("a run of the mirrors layout takes no outputs of its games");
    report.result.layout = Layout::mirrors;
    report.result.shard = plan_.shard;
    report.result.shards = plan_.shards;
  }
  if (games == 0) return report;

  std::unique_ptr<GameSource> source;
  if (deals_) {
    source = std::make_unique<AllDeals>(*deals_, plan_.rules);
  } else {
    source = std::make_unique<SeededGames>(setup_.deck, setup_.seed, plan_.keep_logs, plan_.rules);
  }
  StreamPlan stream;
  stream.first = part_.first;
  stream.games = games;
  stream.jobs = plan_.jobs;
  stream.keep_logs = plan_.keep_logs;
  stream.stop = control.stop;
  const auto report_prefix = [&](const StreamOutcome& outcome) {
    report.error = outcome.error;
    report.stop.interrupted = outcome.stopped;
    if (outcome.error == 0 && control.progress) control.progress(outcome.delivered);
    if (outcome.delivered > 0)
      report.result.covered.push_back({part_.first, part_.first + outcome.delivered - 1});
  };
  if (outputs.empty() && !plan_.keep_logs) {
    // Nothing needs the games one by one: the workers count them, and every
    // deal that has its mirror within the part stands for both. Stopped,
    // the run keeps the prefix up to its last end where no deal waits for a
    // mirror after it, so that nothing is left to play.
    // A shard of the mirrors layout pairs its deals with mirrors anywhere
    // in the run; the ranges layout, within the part it plays.
    std::optional<MirroredDeals> mirrored;
    if (paired_shard) {
      mirrored.emplace(*deals_, plan_.rules, Range{setup_.first, setup_.last}, plan_.memo_bits,
                       plan_.jobs, part_);
    } else if (deals_ && MirroredDeals::serves(*deals_, plan_.rules)) {
      mirrored.emplace(*deals_, plan_.rules, part_, plan_.memo_bits, plan_.jobs);
    }
    StreamTally counted = tally_games(stream, mirrored ? *mirrored : *source, control.progress);
    report_prefix(counted.outcome);
    report.result.tally = std::move(counted.tally);
    report.result.cycles = std::move(counted.cycles);
    return report;
  }

  std::vector<GameConsumer*> consumers(outputs.begin(), outputs.end());
  std::optional<ProgressConsumer> progress;
  if (control.progress) consumers.push_back(&progress.emplace(control.progress));

  StreamTally delivered = run_games(stream, *source, consumers);
  report_prefix(delivered.outcome);
  report.result.tally = std::move(delivered.tally);
  report.result.cycles = std::move(delivered.cycles);
  return report;
}

}  // namespace warlab
