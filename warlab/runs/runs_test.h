// What the tests of runs share: a plan prepared or the test stopped, a run
// played with every game handed over in order or counted in the workers,
// each as the bytes of its JSON result, and a plan of every deal.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "decks/deck.h"
#include "results/run_result.h"
#include "runs/run.h"

namespace runs_test {

inline warlab::Run prepared(const warlab::Plan& plan) {
  std::string why;
  std::optional<warlab::Run> run = warlab::Run::prepare(plan, why);
  if (!run) throw std::runtime_error("cannot prepare the run: " + why);
  return std::move(*run);
}

// Takes every game and does nothing with it: the run must hand each over,
// in order, to the calling thread.
class TakesGames : public warlab::GameConsumer {
 public:
  int take(const warlab::GameResult&, std::string_view) override {
    ++taken;
    return 0;
  }
  std::uint64_t taken = 0;
};

// The run played with every game handed over in order.
inline std::string played_in_order(const warlab::Run& run) {
  TakesGames sink;
  warlab::GameConsumer* const outputs[] = {&sink};
  const warlab::RunReport report = run.play(outputs);
  EXPECT_EQ(report.error, 0);
  EXPECT_EQ(sink.taken, run.count());
  return warlab::to_json(report.result, "test");
}

// The run played with no output, so that the workers count its games (in
// mirror pairs, for every deal where the rules allow).
inline std::string counted_in_workers(const warlab::Run& run) {
  const warlab::RunReport report = run.play({});
  EXPECT_EQ(report.error, 0);
  EXPECT_FALSE(report.stop.interrupted);
  EXPECT_EQ(report.result.tally.games(), run.count());
  return warlab::to_json(report.result, "test");
}

// Every deal of ranks faces in suits suits, on one thread, default rules.
inline warlab::Plan every_deal(int ranks, int suits) {
  warlab::Plan p;
  p.kind = warlab::RunKind::all_deals;
  p.deck = warlab::standard_cards(ranks, suits);
  p.count = 0;
  return p;
}

}  // namespace runs_test
