// The search's evaluations a second beside a --games run's games a second,
// on the same deck and rules, one job and several: a search evaluates deals
// with the engine that runs play games with, so the ratio of the two rates
// (search_rate.sh prints it) is what a search spends beyond the games on
// its moves, its choice of what to keep, and its threads.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "decks/deck.h"
#include "runs/run.h"
#include "search/search.h"

namespace {

// The decks and rules measured: the standard deck under the default rules
// and under 1 war card, pairs, discard (the records' rules), and 4 x 4,
// whose games are short, so that what a search adds to a game shows most.
struct Case {
  const char* name;
  int ranks, suits;
  warlab::Rules rules;
  std::uint64_t games;  // an iteration's games or evaluations
};

warlab::Rules records_rules() {
  warlab::Rules rules;
  rules.war_cards = 1;
  rules.order = warlab::ReturnOrder::pairs;
  rules.when_short = warlab::ShortRule::discard;
  return rules;
}

const Case kCases[] = {
    {"52_default", 13, 4, {}, 200'000},
    {"52_pairs_discard", 13, 4, records_rules(), 100'000},
    {"4x4_default", 4, 4, {}, 2'000'000},
};

void search(benchmark::State& state, const Case& c) {
  warlab::SearchPlan plan;
  plan.deck = warlab::standard_cards(c.ranks, c.suits);
  plan.rules = c.rules;
  plan.jobs = static_cast<unsigned>(state.range(0));
  plan.evaluations = c.games * plan.jobs;
  for (auto _ : state) {
    const warlab::SearchResult r = warlab::search(plan, {});
    if (r.evaluations != plan.evaluations) state.SkipWithError("the search fell short");
    benchmark::DoNotOptimize(r.best.front().result.battles);
  }
  state.counters["per_second"] = benchmark::Counter(
      static_cast<double>(plan.evaluations) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

void games(benchmark::State& state, const Case& c) {
  warlab::Plan plan;
  plan.kind = warlab::RunKind::games;
  plan.deck = warlab::standard_cards(c.ranks, c.suits);
  plan.rules = c.rules;
  plan.jobs = static_cast<unsigned>(state.range(0));
  plan.count = c.games * plan.jobs;
  std::string why;
  const std::optional<warlab::Run> run = warlab::Run::prepare(plan, why);
  if (!run) {
    state.SkipWithError(why.c_str());
    return;
  }
  for (auto _ : state) {
    const warlab::RunReport report = run->play({});
    if (report.result.tally.games() != plan.count) state.SkipWithError("the run fell short");
    benchmark::DoNotOptimize(report.result.tally.games());
  }
  state.counters["per_second"] =
      benchmark::Counter(static_cast<double>(plan.count) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

const bool kRegistered = [] {
  for (const Case& c : kCases) {
    for (const char* kind : {"search", "games"}) {
      benchmark::RegisterBenchmark((std::string(kind) + "/" + c.name).c_str(),
                                   kind[0] == 's' ? search : games, c)
          ->Arg(1)
          ->Arg(4)
          ->ArgName("jobs")
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
