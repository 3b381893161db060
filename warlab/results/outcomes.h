// How a game can end, and the words every output uses for each ending: one
// table, so that the records, the JSON results, the summary and the plot
// cannot disagree.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "engine.h"

namespace warlab {

// The compact engine's outcomes, which cover the logged engine's too.
using fastwar::Outcome;

struct OutcomeWords {
  Outcome outcome;
  const char* json;    // the key of the JSON results' counts
  const char* record;  // the winner column of the per-game records
  const char* label;   // the summary's row
};

// Every outcome, in the order of its enumerator's value (so that
// kOutcomes[static_cast<int>(o)] is o's row).
inline constexpr OutcomeWords kOutcomes[] = {
    {Outcome::player1, "player1", "1", "player 1 wins"},
    {Outcome::player2, "player2", "2", "player 2 wins"},
    {Outcome::drawn, "drawn", "draw", "drawn"},
    {Outcome::endless, "never_ending", "draw", "never ending"},
    {Outcome::unfinished, "unfinished", "unfinished", "unfinished"},
};
inline constexpr std::size_t kOutcomeCount = std::size(kOutcomes);

// The row of an outcome; outcome must be one of the enumerators.
constexpr const OutcomeWords& words_of(Outcome outcome) {
  return kOutcomes[static_cast<std::size_t>(outcome)];
}

// The outcome whose JSON word this is, or nothing.
constexpr std::optional<Outcome> outcome_of_json(std::string_view word) {
  for (const OutcomeWords& o : kOutcomes) {
    if (word == o.json) return o.outcome;
  }
  return std::nullopt;
}

}  // namespace warlab
