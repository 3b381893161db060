// The arguments of the module's calls: Python values taken as they come,
// typed for the signatures that help() shows, and checked as warplay checks
// its options, one function a kind of argument. A value that warplay refuses
// raises ValueError in its words, naming the option that the argument stands
// for ("--war-cards: '0' is too small (at least 1)"); a value of the wrong
// type raises TypeError, naming the argument.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pilekit.h"
#include "results/run_setup.h"
#include "rules/rules.h"

namespace warplay_py {

namespace py = pybind11;

// A type's name as a template argument: implicit, so that a string literal
// is one (Typed<"int">).
template <std::size_t N>
struct TypeName {
  char text[N];
  constexpr TypeName(const char (&name)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = name[i];
  }
};

// A value as it comes, under the type that the signature gives it
// (pybind11 would call it "object").
template <TypeName Name>
struct Typed : py::object {
  using py::object::object;
  static bool check_(py::handle value) { return value.ptr() != nullptr; }
};

using Int = Typed<"int">;
using OptionalInt = Typed<"Optional[int]">;
using Str = Typed<"str">;
using OptionalShard = Typed<"Optional[Tuple[int, int]]">;
using OptionalRules = Typed<"Optional[warplay.Rules]">;
using OptionalDeck = Typed<"Union[str, os.PathLike, Sequence[str], None]">;
using OptionalProgress = Typed<"Optional[Callable[[int, int], object]]">;
using Path = Typed<"Union[str, os.PathLike]">;
using ResultObject = Typed<"warplay.Result">;

// The whole numbers that the calls take, each standing for a warplay option
// and having its range (arguments.cpp): n (--games), seed, first, count
// (--deals), ranks, suits, war_cards and jobs.
enum class Count { games, seed, first, deals, ranks, suits, war_cards, jobs };

// The number value gives (an int, or anything with __index__ such as a
// NumPy integer, but not a bool), within the range of count.
std::uint64_t count_arg(py::handle value, Count count);

// A rule set from war_cards, return_order and short (words of warlab's tables).
warlab::Rules rules_of(Int war_cards, Str return_order, Str short_rule);

// None for the default rules, or a Rules.
warlab::Rules rules_arg(py::handle rules);

// Worker threads: None for the CPUs this process may use, else a Count::jobs.
unsigned jobs_arg(py::handle jobs);

// A shard (i, n) with 1 <= i <= n; None for (1, 1).
std::pair<std::uint64_t, std::uint64_t> shard_arg(py::handle shard);

// The layout of shards that a word of --layout names ("ranges", "mirrors").
warlab::Layout layout_arg(py::handle layout);

// The percent of a percentile, an int from 1 to 100.
int percent_arg(py::handle percent);

// The progress callback of a run: None, or a callable.
py::object progress_arg(py::handle progress);

// A file's name from a path (str, bytes or os.PathLike), as os.fsencode has it.
std::string path_arg(py::handle path);

// The deck a run or a game plays, and how warplay's options give it again.
struct DeckArg {
  std::vector<card> cards;  // never empty
  std::string options;      // "" (the standard deck), "--ranks R --suits S", "--deck 'FILE'", ...
};

// The deck of ranks and suits (either may be None: 13 ranks, 4 suits), or
// of deck: a deck file's path (str, bytes or os.PathLike; "-" is standard
// input) or a sequence of card texts ("10H"). The standard deck when all
// three are None, which a run of every deal (every_deal) refuses. A deck
// file that cannot be read raises OSError; one with tokens that are not
// card texts warns (UserWarning), as warplay does; a deck without cards is
// refused, as warplay refuses one.
DeckArg deck_arg(py::handle ranks, py::handle suits, py::handle deck, bool every_deal = false);

// Raises the OSError of errno error, for the file name when there is one.
[[noreturn]] void raise_os_error(int error, const std::string* name = nullptr);

}  // namespace warplay_py

namespace pybind11::detail {

template <warplay_py::TypeName Name>
struct handle_type_name<warplay_py::Typed<Name>> {
  static constexpr auto name = const_name(Name.text);
};

}  // namespace pybind11::detail
