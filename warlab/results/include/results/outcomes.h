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
  const char* word;   // in the records' winner column and the JSON results
  const char* label;  // the summary's row
};

// Every outcome, in the order of its enumerator's value (so that
// kOutcomes[static_cast<int>(o)] is o's row).
inline constexpr OutcomeWords kOutcomes[] = {
    {Outcome::player1, "player1", "player 1 wins"},
    {Outcome::player2, "player2", "player 2 wins"},
    {Outcome::drawn, "drawn", "drawn"},
    {Outcome::never_ending, "never_ending", "never ending"},
    {Outcome::unfinished, "unfinished", "unfinished"},
};
inline constexpr std::size_t kOutcomeCount = std::size(kOutcomes);

// The row of an outcome; outcome must be one of the enumerators.
constexpr const OutcomeWords& words_of(Outcome outcome) {
  return kOutcomes[static_cast<std::size_t>(outcome)];
}

// The outcome this word names, or nothing.
constexpr std::optional<Outcome> outcome_named(std::string_view word) {
  for (const OutcomeWords& o : kOutcomes) {
    if (word == o.word) return o.outcome;
  }
  return std::nullopt;
}

}  // namespace warlab
