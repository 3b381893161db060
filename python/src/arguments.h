// The arguments of the module's calls, read from Python values and checked
// as warplay checks its options: a value that warplay would refuse raises
// ValueError with warplay's own words, which name the option the argument
// stands for ("--war-cards: '0' is too small (at least 1)"), so that a
// message reads the same from the command line and from Python. A value of
// the wrong type raises TypeError, naming the Python argument.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "decks/deck.h"
#include "pilekit.h"
#include "rules/rules.h"
#include "runs/cpus.h"

namespace warplay_py {

namespace py = pybind11;

// The library's limits, as the checks of arguments compare them.
inline constexpr std::uint64_t kMaxRanks = warlab::kMaxRanks;
inline constexpr std::uint64_t kMaxSuits = warlab::kMaxSuits;
inline constexpr std::uint64_t kMaxCards = warlab::kMaxCards;  // ranks times suits
inline constexpr std::uint64_t kMaxJobs = warlab::kMaxJobs;
inline constexpr std::uint64_t kMaxNumber = std::numeric_limits<std::uint64_t>::max();

// A Python argument and the warplay option that it stands for.
struct Arg {
  const char* name;    // "war_cards"
  const char* option;  // "--war-cards"
};

// The whole number value gives (an int, or anything with __index__, such
// as a NumPy integer, but not a bool), in [min, max].
std::uint64_t count_arg(py::handle value, Arg arg, std::uint64_t min, std::uint64_t max);

// A rule set from its three values: war_cards (an int), return_order and
// short (words of warlab's tables).
warlab::Rules rules_of(py::handle war_cards, py::handle return_order, py::handle short_rule);

// The rules argument of a call: None for the default rules, or a Rules.
warlab::Rules rules_arg(py::handle rules);

// Worker threads: None for the CPUs this process may use (at most
// kMaxJobs), else 1 to kMaxJobs.
unsigned jobs_arg(py::handle jobs);

// A percentage of a percentile, 1 to 100.
int percent_arg(py::handle percent);

// A shard (i, n) with 1 <= i <= n; None for (1, 1).
struct Shard {
  std::uint64_t i = 1;
  std::uint64_t n = 1;
};
Shard shard_arg(py::handle shard);

// The deck a run or a game plays, and how warplay's options give it again.
struct DeckArg {
  std::vector<card> cards;
  std::string options;  // "" (the standard deck), "--ranks R --suits S", "--deck 'FILE'", ...
  bool chosen = false;  // whether ranks, suits or deck was given
};

// The deck of ranks and suits (either may be None: 13 ranks, 4 suits), or
// of deck: a deck file's path (str, bytes or os.PathLike; "-" is standard
// input) or a sequence of card texts ("10H"); the standard deck when all
// three are None. A deck file that cannot be read raises OSError; one with
// tokens that are not card texts warns (UserWarning) as warplay does. A
// deck without cards is refused (ValueError), as warplay refuses one.
DeckArg deck_arg(py::handle ranks, py::handle suits, py::handle deck);

}  // namespace warplay_py
