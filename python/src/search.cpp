/*
 * Turns Python arguments into a checked SearchPlan, runs the search with the GIL released and
 * hands the result back as a dict. Arguments arrive as plain Python objects and are read one by
 * one, so each refusal is raised before the search starts. While it runs, the progress callback is
 * the one place that takes the GIL back, to serve signals and the caller's callable. An exception
 * there is parked and the stop flag set, so the search still returns a result, which then travels
 * on the exception.
 */
#include "search.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <optional>
#include <string>

#include "arguments.h"
#include "request/options.h"
#include "search/search.h"

namespace py = pybind11;

namespace warplay_py {

namespace {

using OptionalStr = Typed<"Optional[str]">;
using SearchDict = Typed<"dict[str, Any]">;

// 1000 ms / 250 ms gives the four calls a second that kSearchDoc promises, so the two change
// together.
constexpr auto kCallbackPeriod = std::chrono::milliseconds(250);

constexpr const char* kSearchDoc =
    R"doc(Searches the deals of a deck for the most extreme games, as warplay search
does, and returns its JSON as a dict.

Each of jobs runs one chain of simulated annealing over swaps of two cards,
on its own share of evaluations and its own stream from seed, so the same
seed, evaluations and jobs give the same result. A game is played as
result() plays a deck, under rules (the shuffled return order is refused).

ranks, suits: a deck of ranks faces (2 upwards) in suits suits (default
    13 and 4, the standard deck) ...
deck: ... or a deck file's path (str or os.PathLike) or a sequence of
    card texts such as ["10H", "2C"].
rules: a Rules (default: the engine's own rules).
objective: "battles" (the longest game that ends, the default), "wars"
    (the most wars of a game that ends) or "endless" (a game that never
    ends, the longest period first, else the longest game).
evaluations: games to play over all the chains (at least 1).
seconds: None, or a whole number of seconds after which the search ends
    whatever its evaluations; where it ends then depends on the clock.
seed: the search's seed (0 to 2^64 - 1).
jobs: chains, one thread each (default: the CPUs this process may use).
walk_width: positions kept at each step of the walk back that lengthens
    the best game (default 64, as --walk-width; wider finds longer games,
    at more cost).
resume: None, or the JSON text (json.dumps of a dict this returned, or
    warplay search --json) of a search of the same deck, rules, objective,
    seed and jobs, which the search goes on from exactly, up to
    evaluations.
progress: None, or a callable progress(done, total) called on this
    thread with the evaluations played, at most four times a second.

The dict holds objective, rules, deck, seed, jobs, budget, evaluations
(played), stopped, best (the best distinct deals: battles, wars,
outcome, period of one that never ends, and cards in deck-file order,
which result(deck=cards) replays), lengthened (when the search found
one, the best deal lengthened by walking its game back, in the same
form) and chains (where each chain is).
The search runs with the GIL released; Ctrl-C stops it within a second
and raises KeyboardInterrupt, whose attribute result holds the dict of
the search so far (which resume= goes on from).)doc";

// Checks the type, then the decimal text against the option's row, and converts to 64 bits only
// after both pass. option must name a row that option_of finds, as the row is dereferenced
// untested.
std::uint64_t table_count(py::handle value, const char* option) {
  const warlab::OptionInfo* row = warlab::option_of(option);
  // bool is a subclass of int in Python, so without the first test True would be read as 1.
  if (PyBool_Check(value.ptr()) || !py::isinstance<py::int_>(value))
    throw py::type_error(std::string(row->python) + " must be an int, not " +
                         py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>());
  const std::string text = py::str(value).cast<std::string>();
  if (const std::string why = warlab::count_problem(*row, text); !why.empty())
    throw py::value_error(why);
  return value.cast<std::uint64_t>();
}

// The words listed in the refusal come from the option's own row, joined so that a and b read "a,
// b".
warlab::Objective objective_arg(py::handle value) {
  if (!py::isinstance<py::str>(value)) throw py::type_error("objective must be a str");
  const std::string word = value.cast<std::string>();
  if (const std::optional<warlab::Objective> o = warlab::objective_of(word)) return *o;
  std::string list;
  for (const std::string& w : warlab::option_of("--objective")->words)
    list += (list.empty() ? "" : ", ") + w;
  throw py::value_error("--objective: '" + word + "' is not one of " + list);
}

// Goes through the JSON text, so the dict has the form that resume reads back after json.dumps.
// The caller must hold the GIL.
py::object as_dict(const warlab::SearchResult& result) {
  return py::module_::import("json").attr("loads")(
      warlab::search_json(result, "warplay " WARPLAY_VERSION));
}

SearchDict search(OptionalInt ranks, OptionalInt suits, OptionalDeck deck, OptionalRules rules,
                  Str objective, Int evaluations, OptionalInt seconds, Int seed, OptionalInt jobs,
                  Int walk_width, OptionalStr resume, OptionalProgress progress_callback) {
  warlab::SearchPlan plan;
  DeckArg d = deck_arg(ranks, suits, deck);
  plan.deck = std::move(d.cards);
  plan.deck_options = std::move(d.options);
  plan.rules = rules_arg(rules);
  plan.objective = objective_arg(objective);
  plan.evaluations = table_count(evaluations, "--evaluations");
  // None becomes 0.0, which stands for no time limit.
  plan.seconds = seconds.is_none() ? 0.0 : static_cast<double>(table_count(seconds, "--seconds"));
  plan.seed = count_arg(seed, Count::seed);
  plan.jobs = jobs_arg(jobs);
  plan.walk_width = static_cast<unsigned>(table_count(walk_width, "--walk-width"));
  const py::object progress = progress_arg(progress_callback);
  // An empty string means no problem. The whole plan is checked here, before resume is compared
  // with it.
  if (const std::string why = warlab::search_problem(plan); !why.empty())
    throw py::value_error(why);
  // Must outlive the search, which is given a pointer into it.
  std::optional<warlab::SearchResult> kept;
  if (!resume.is_none()) {
    if (!py::isinstance<py::str>(resume)) throw py::type_error("resume must be a str or None");
    std::string why;
    kept = warlab::search_from_json(resume.cast<std::string>(), why);
    if (!kept) throw py::value_error("resume: " + why);
    if (why = warlab::continue_problem(plan, *kept); !why.empty())
      throw py::value_error("resume: cannot be gone on with: " + why);
  }

  // Relaxed order is enough for this flag, as no other data is published through it.
  std::atomic<int> stop{0};
  std::exception_ptr failure;  // what stopped the search from Python
  // Starts at the clock's epoch, so the first report need not wait a period once the clock reads
  // 250 ms or more.
  std::chrono::steady_clock::time_point last_call{};
  warlab::SearchControl control;
  control.stop = &stop;
  // Called by the search on this thread, without the GIL.
  control.progress = [&](std::uint64_t done, const std::string&) {
    py::gil_scoped_acquire gil;
    // After a failure, later calls do nothing while the search winds down, which keeps the first
    // exception.
    if (failure) return;
    try {
      // Runs pending signal handlers. After Ctrl-C this gives a nonzero result with
      // KeyboardInterrupt set, which the throw picks up.
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      const auto now = std::chrono::steady_clock::now();
      if (!progress.is_none() && now - last_call >= kCallbackPeriod) {
        // Set before the call, so the callable's own running time counts towards the period: after
        // a report at 0 ms, calls at 100 and 240 ms are skipped and one at 260 ms reports.
        last_call = now;
        progress(done, plan.evaluations);
      }
    } catch (...) {
      failure = std::current_exception();
      stop.store(1, std::memory_order_relaxed);
    }
  };
  // The lambda's scope ends the release, so the GIL is held again before any Python object is
  // touched below, even when the search throws.
  const warlab::SearchResult result = [&] {
    py::gil_scoped_release release;
    return warlab::search(plan, control, kept ? &*kept : nullptr);
  }();
  py::object dict = as_dict(result);
  // Catches a signal that came after the last progress call, unless an earlier failure is already
  // waiting to be raised.
  if (!failure && PyErr_CheckSignals() != 0)
    failure = std::make_exception_ptr(py::error_already_set());
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (py::error_already_set& e) {
      // Caught by reference and rethrown as it is, so the caller sees the same exception object
      // with the dict attached. Exceptions of other C++ types pass through without it.
      if (e.value()) py::setattr(e.value(), "result", dict);
      throw;
    }
  }
  return py::reinterpret_borrow<SearchDict>(dict);
}

}  // namespace

void register_search(py::module_& m) {
  const auto none = [](const char* name) { return py::arg(name) = py::none(); };
  // Only ranks and suits may be given by position; kw_only makes every later argument need its
  // name.
  m.def("search", &search, kSearchDoc, none("ranks"), none("suits"), py::kw_only(), none("deck"),
        none("rules"), py::arg("objective") = "battles", py::arg("evaluations") = 1'000'000,
        none("seconds"), py::arg("seed") = 1, none("jobs"),
        py::arg("walk_width") = warlab::kDefaultWalkWidth, none("resume"), none("progress"));
}

}  // namespace warplay_py
