// The core of the Python package warplay: runs of the War laboratory
// (warlab) from Python, their records as NumPy arrays, their results as
// objects, and single games with or without their log. A run plays with the
// GIL released, over its worker threads; the calling thread takes the GIL
// back only to look for signals (so that Ctrl-C stops the run) and to call
// the progress callback. The module's definition, at the end, is a table of
// bindings a class, a row a name, its docstring (docs.h) and what it binds.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "arguments.h"
#include "compare.h"
#include "decks/deals.h"
#include "decks/deck.h"
#include "decks/deck_files.h"
#include "docs.h"
#include "outputs/closing_line.h"
#include "outputs/output_file.h"
#include "outputs/outputs.h"
#include "outputs/summary.h"
#include "results/outcomes.h"
#include "results/run_result.h"
#include "runs/cpus.h"
#include "runs/one_game.h"
#include "runs/run.h"
#include "search.h"

namespace warplay_py {

namespace {

using warlab::GameResult;

// The winner codes of the records are the outcomes' enumerator values,
// which are their rows in kOutcomes, so OUTCOMES[code] is the code's word.
static_assert(std::ranges::all_of(warlab::kOutcomes, [](const warlab::OutcomeWords& o) {
  return &o - warlab::kOutcomes == static_cast<std::ptrdiff_t>(o.outcome);
}));

// The words of one of warlab's tables (outcomes, return orders, short rules).
template <class Row, std::size_t N>
py::tuple words_tuple(const Row (&rows)[N]) {
  py::tuple words(N);
  for (std::size_t i = 0; i < N; ++i) words[i] = rows[i].word;
  return words;
}

std::vector<std::string> deck_texts(const std::vector<card>& cards) {
  std::vector<std::string> texts;
  char buf[PILEKIT_CARD_TEXT_SIZE];
  for (const card& c : cards) texts.emplace_back(card2str(c, buf));
  return texts;
}

// A new array of T as arrays[name], for C++ to fill through the data returned
// as Data (T, or T's unsigned type, which may alias it). Read-only to Python
// for good (the records are a fact of the run): held by a capsule, not NumPy.
template <class T, class Data = T>
Data* new_array(py::dict& arrays, const char* name, std::vector<py::ssize_t> shape) {
  std::size_t size = 1;
  for (const py::ssize_t n : shape) size *= static_cast<std::size_t>(n);
  auto data = std::make_unique_for_overwrite<T[]>(size);
  T* raw = data.get();
  const py::capsule owner(raw, [](void* p) { delete[] static_cast<T*>(p); });
  py::array_t<T> array(std::move(shape), data.release(), owner);
  array.attr("setflags")(py::arg("write") = false);
  arrays[name] = array;
  return reinterpret_cast<Data*>(raw);
}

// The records of a run, a NumPy array a CSV column, by name and in order:
// game (or deal), seed (or faces, a row a deal), winner (the outcome's value),
// battles, wars (a field of a game each, int64 but seed), period (float64, NaN
// unless the game never ends). No object a game and no copy: the calling thread
// writes the games into arrays made for count() games before the first, so
// that taking one never allocates: 41 bytes a game, and a deal's faces (1
// byte a card, 4 for faces outside 0..255). Written back as CSV through
// warlab's RecordsOutput, so the bytes are warplay's.
using Field = std::uint64_t GameResult::*;

class Records : public warlab::RunOutput {
 public:
  // With the GIL held. ValueError for numbers past int64's; MemoryError,
  // saying what the records need, when they cannot be had.
  explicit Records(const warlab::Run& run) : count_(run.count()) {
    if (count_ != 0 && run.part().last >> 63 != 0)
      throw py::value_error("records=True: numbers past 2^63 - 1 do not fit the int64 columns");
    if (run.deals() != nullptr) space_ = *run.deals();
    const bool narrow = !space_ || std::ranges::all_of(run.setup().deck, [](card c) {
      return c.face >= 0 && c.face <= 255;
    });
    const std::size_t cards = space_ ? space_->cards() : 0;
    const auto need = static_cast<__uint128_t>(count_) * (41 + cards * (narrow ? 1 : 4));
    const auto bytes = static_cast<std::size_t>(
        std::min<__uint128_t>(need, std::numeric_limits<std::size_t>::max()));
    const auto refuse = [&] {
      const std::string why = "the records of " + std::to_string(count_) +
                              (space_ ? " deals" : " games") + " need " + std::to_string(bytes) +
                              " bytes, more than this process could have; records=False keeps "
                              "only the summary";
      PyErr_SetString(PyExc_MemoryError, why.c_str());
      throw py::error_already_set();
    };
    if (bytes > static_cast<std::size_t>(std::numeric_limits<py::ssize_t>::max())) refuse();
    const std::vector<py::ssize_t> rows{static_cast<py::ssize_t>(count_)};
    const std::vector<py::ssize_t> faces{rows[0], static_cast<py::ssize_t>(cards)};
    const auto number = [&](const char* name, Field field) {  // below 2^63: the same bits
      numbers_.emplace_back(new_array<std::int64_t, std::uint64_t>(arrays_, name, rows), field);
    };
    try {
      number(space_ ? "deal" : "game", &GameResult::number);
      if (!space_) {
        numbers_.emplace_back(new_array<std::uint64_t>(arrays_, "seed", rows), &GameResult::seed);
      } else if (narrow) {
        faces8_ = new_array<std::uint8_t>(arrays_, "faces", faces);
      } else {
        faces32_ = new_array<std::int32_t>(arrays_, "faces", faces);
      }
      winner_ = new_array<std::uint8_t>(arrays_, "winner", rows);
      number("battles", &GameResult::battles);
      number("wars", &GameResult::wars);
      period_ = new_array<double>(arrays_, "period", rows);
    } catch (const std::bad_alloc&) {
      refuse();
    }
    if (space_) deals_.emplace(*space_);
  }
  Records(const Records&) = delete;  // deals_ refers to space_

  bool takes_games() const override { return true; }

  // On the run's calling thread, without the GIL.
  int take(const GameResult& game, std::string_view) override {
    if (rows_ == count_) return ERANGE;  // a game more than the run has: none past the arrays
    const std::size_t i = rows_++;
    for (const auto& [data, field] : numbers_) data[i] = game.*field;
    winner_[i] = static_cast<std::uint8_t>(game.outcome);
    period_[i] = game.outcome == warlab::Outcome::never_ending ? double(game.period) : std::nan("");
    if (deals_) {
      const std::span<const fastwar::Face> faces = deals_->deal(game.number);
      if (faces8_ != nullptr) {
        std::ranges::transform(faces, faces8_ + i * faces.size(),
                               [](fastwar::Face f) { return static_cast<std::uint8_t>(f); });
      } else {
        std::ranges::copy(faces, faces32_ + i * faces.size());
      }
    }
    return 0;
  }

  // A new dict of the arrays of the games taken. With the GIL held.
  py::dict arrays() const {
    py::dict taken;
    const py::slice first_rows(py::int_(0), py::int_(rows_), py::none());
    for (const auto& [name, array] : arrays_) taken[name] = array[first_rows];
    return taken;
  }

  // Writes the games taken as warplay --records does to the file name ("-"
  // is standard output), with the GIL released; returns what failed.
  warlab::OutputError write(const std::string& name) const {
    py::gil_scoped_release release;
    const std::unique_ptr<warlab::OutputFile> standard = warlab::OutputFile::standard();
    if (!standard) return warlab::OutputError{ENOMEM, false, {}};
    warlab::RecordsOutput out(warlab::Destination(name, *standard), space_ ? &*space_ : nullptr);
    if (warlab::OutputError failure = out.start()) return failure;
    GameResult game;
    int error = 0;
    for (std::size_t i = 0; i < rows_ && error == 0; ++i) {
      for (const auto& [data, field] : numbers_) game.*field = data[i];
      game.outcome = static_cast<warlab::Outcome>(winner_[i]);
      game.period = std::isnan(period_[i]) ? 0 : static_cast<std::uint64_t>(period_[i]);
      error = out.take(game, {});
    }
    if (const int closed = out.close(); error == 0) error = closed;
    if (const int flushed = standard->finish(); error == 0) error = flushed;
    return warlab::OutputError{error, false, {}};
  }

 private:
  py::dict arrays_;  // made for count_ rows, of which rows_ are taken
  std::size_t count_ = 0, rows_ = 0;
  std::vector<std::pair<std::uint64_t*, Field>> numbers_;  // the 64-bit columns, number first
  std::uint8_t* winner_ = nullptr;
  double* period_ = nullptr;
  std::uint8_t* faces8_ = nullptr;           // deals whose faces are all in 0..255
  std::int32_t* faces32_ = nullptr;          // deals of other faces
  std::optional<warlab::DealSpace> space_;   // for a run of every deal
  std::optional<warlab::DealWalker> deals_;  // over space_
};

struct Game {
  std::uint64_t number = 0;           // its number in a run; 0 for a game played alone
  std::optional<std::uint64_t> seed;  // the seed its deck was shuffled from, if it was
  warlab::Outcome outcome = warlab::Outcome::player2;
  std::uint64_t battles = 0, wars = 0, period = 0;  // period: 0 unless it never ends
  friend bool operator==(const Game&, const Game&) = default;
};

// A Game of the result r of a game (a warlab::GameResult or a fastwar::Result).
template <class R>
Game game_of(std::uint64_t number, std::optional<std::uint64_t> seed, const R& r) {
  return {number,    seed,   r.outcome,
          r.battles, r.wars, r.outcome == warlab::Outcome::never_ending ? r.period : 0};
}

std::string game_repr(const Game& g) {
  std::string text = "Game(winner='" + std::string(warlab::words_of(g.outcome).word) +
                     "', battles=" + std::to_string(g.battles) +
                     ", wars=" + std::to_string(g.wars) + ", period=" + std::to_string(g.period);
  if (g.number != 0) text += ", number=" + std::to_string(g.number);
  if (g.seed) text += ", seed=" + std::to_string(*g.seed);
  return text + ")";
}

std::string rules_repr(const warlab::Rules& r) {
  return "Rules(war_cards=" + std::to_string(r.war_cards) + ", return_order='" +
         warlab::order_word(r.order) + "', short='" + warlab::short_word(r.when_short) + "')";
}

// The deck of one game: the cards given, or the deck shuffled from seed.
std::vector<card> game_cards(py::handle deck, std::uint64_t seed, py::handle ranks,
                             py::handle suits) {
  // deck_arg runs even when a deck is given, as it also refuses a deck combined with ranks or
  // suits. seed plays no part in the cards of a given deck.
  const DeckArg d = deck_arg(ranks, suits, deck);
  return deck.is_none() ? warlab::shuffled(d.cards, seed) : d.cards;
}

Game result(OptionalDeck deck, Int seed_value, OptionalRules rules_value, OptionalInt ranks,
            OptionalInt suits) {
  const std::uint64_t seed = count_arg(seed_value, Count::seed);
  const warlab::Rules rules = rules_arg(rules_value);
  std::vector<fastwar::Face> faces;
  for (const card& c : game_cards(deck, seed, ranks, suits)) faces.push_back(c.face);
  py::gil_scoped_release release;
  return game_of(0, deck.is_none() ? std::optional(seed) : std::nullopt,
                 warlab::play_result(faces, rules, seed));
}

py::str game_log(OptionalDeck deck, Int seed, OptionalInt ranks, OptionalInt suits) {
  const std::vector<card> cards = game_cards(deck, count_arg(seed, Count::seed), ranks, suits);
  warlab::LogText log;
  const int error = [&] {
    py::gil_scoped_release release;
    GameResult ignored;
    return warlab::play_cards_logged(cards, ignored, log);
  }();
  const std::unique_ptr<char, decltype(&std::free)> owner(log.data, &std::free);
  if (error != 0) throw std::bad_alloc();
  return py::bytes(log.data, log.size).attr("decode")("utf-8", "surrogateescape");
}

std::vector<std::string> shuffled_deck(Int seed, OptionalInt ranks, OptionalInt suits,
                                       OptionalDeck deck) {
  const std::uint64_t s = count_arg(seed, Count::seed);
  return deck_texts(warlab::shuffled(deck_arg(ranks, suits, deck).cards, s));
}

struct Result {
  warlab::RunResult run;
  warlab::Stop stop;
  std::shared_ptr<const Records> records;  // of a run played here with records
  std::string name;                        // the file it was read from, for merge's messages

  bool games() const { return run.setup.kind == warlab::RunKind::games; }
  const Records& recorded() const {
    if (!records)
      throw py::value_error(
          "this result has no records: a result read from JSON or merged keeps only its "
          "summary, as does a run played with records=False");
    return *records;
  }
};

py::object to_pandas(const Result& r) {
  const py::object pandas = py::module_::import("pandas");
  const py::slice all{py::none(), py::none(), py::none()};
  py::dict data;
  for (const auto& [key, array] : r.recorded().arrays()) {
    if (key.equal(py::str("winner"))) {
      data[key] =
          pandas.attr("Categorical")
              .attr("from_codes")(array, py::arg("categories") = words_tuple(warlab::kOutcomes));
    } else if (key.equal(py::str("faces"))) {
      const auto cards = array.attr("shape")[py::int_(1)].cast<py::ssize_t>();
      for (py::ssize_t j = 0; j < cards; ++j)
        data[py::str("face" + std::to_string(j + 1))] = array[py::make_tuple(all, j)];
    } else {
      data[key] = array;
    }
  }
  return pandas.attr("DataFrame")(data);
}

void write_csv(const Result& r, Path path) {
  const std::string name = path_arg(path);
  const warlab::OutputError failure = r.recorded().write(name);
  if (failure.error == ENOMEM) throw std::bad_alloc();
  if (failure) raise_os_error(failure.error, failure.opening ? &failure.name : &name);
}

std::string summary(const Result& r) { return warlab::format_summary(r.run, r.stop); }

std::string result_repr(const Result& r) {
  const std::string text = summary(r);
  return "<warplay.Result: " + text.substr(0, text.find('\n')) + ">";
}

// Converts before dividing, so that 7 over 2 gives 3.5 and not 3. Nothing to average gives nan.
double mean_of(std::uint64_t total, std::uint64_t n) {
  return n == 0 ? std::nan("") : static_cast<double>(total) / static_cast<double>(n);
}

// A dict keyed by the words of the outcomes, of what value makes of each.
template <class F>
py::dict by_outcome(F value) {
  py::dict d;
  for (const warlab::OutcomeWords& o : warlab::kOutcomes) d[o.word] = value(o.outcome);
  return d;
}

py::dict shares_of(const warlab::Tally& t) {
  return by_outcome([&](warlab::Outcome o) {
    const warlab::Interval i = warlab::wilson_interval(t.count(o), t.games());
    return py::make_tuple(mean_of(t.count(o), t.games()), i.low, i.high);
  });
}

// Two read-only uint64 arrays: the values of d, increasing, and their counts.
py::tuple distribution_of(const warlab::Distribution& d) {
  std::vector<std::uint64_t> values, counts;
  d.for_each([&](std::uint64_t value, std::uint64_t count) {
    values.push_back(value);
    counts.push_back(count);
  });
  py::dict a;
  std::ranges::copy(values, new_array<std::uint64_t>(a, "values", {std::ssize(values)}));
  std::ranges::copy(counts, new_array<std::uint64_t>(a, "counts", {std::ssize(counts)}));
  return py::make_tuple(a["values"], a["counts"]);
}

// How often a run calls the Python progress callback, at most.
constexpr auto kCallbackPeriod = std::chrono::milliseconds(250);

// Completes a plan of games() or all_deals() with the arguments both take
// (checked after their own, the deck last: it may be read from a file) and
// plays it with the GIL released. A signal that Python turns into an
// exception (Ctrl-C: KeyboardInterrupt), or an exception of progress, stops
// the run, and is raised with the Result of the games delivered before it
// as its attribute result.
ResultObject play(warlab::Plan plan, OptionalShard shard, OptionalInt jobs, OptionalRules rules,
                  OptionalInt ranks, OptionalInt suits, OptionalDeck deck, bool keep_records,
                  OptionalProgress progress_value) {
  std::tie(plan.shard, plan.shards) = shard_arg(shard);
  plan.jobs = jobs_arg(jobs);
  plan.rules = rules_arg(rules);
  DeckArg d = deck_arg(ranks, suits, deck, plan.kind == warlab::RunKind::all_deals);
  plan.deck = std::move(d.cards);
  plan.deck_options = std::move(d.options);
  const py::object progress = progress_arg(progress_value);
  std::string why;
  const std::optional<warlab::Run> run = warlab::Run::prepare(std::move(plan), why);
  if (!run) throw py::value_error(why);
  std::shared_ptr<Records> records;
  std::vector<warlab::GameConsumer*> outputs;
  if (keep_records) outputs.push_back((records = std::make_shared<Records>(*run)).get());
  const std::uint64_t total = run->count();
  std::atomic<int> stop{0};
  std::exception_ptr failure;  // what stopped the run from Python
  const auto stop_on_failure = [&](auto&& call) {
    try {
      call();
    } catch (...) {
      failure = std::current_exception();
      stop.store(1, std::memory_order_relaxed);
    }
  };
  std::chrono::steady_clock::time_point last_call{};
  std::optional<std::uint64_t> last_told;
  warlab::RunControl control;
  control.stop = &stop;
  // Called by the run on this thread, without the GIL, at least every
  // 100 ms while it plays.
  control.progress = [&](std::uint64_t done) {
    py::gil_scoped_acquire gil;
    if (failure) return;
    stop_on_failure([&] {
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      const auto now = std::chrono::steady_clock::now();
      if (!progress.is_none() && now - last_call >= kCallbackPeriod) {
        last_call = now;
        last_told = done;
        progress(done, total);
      }
    });
  };
  warlab::RunReport report = [&] {
    py::gil_scoped_release release;
    return run->play(outputs, control);
  }();
  if (report.error == ENOMEM) throw std::bad_alloc();
  if (report.error != 0) raise_os_error(report.error);
  const std::uint64_t delivered = report.result.tally.games();
  if (!failure && !progress.is_none() && last_told != delivered)
    stop_on_failure([&] { progress(delivered, total); });
  // A signal that came after the last look is still this run's.
  if (!failure && PyErr_CheckSignals() != 0)
    failure = std::make_exception_ptr(py::error_already_set());

  py::object result = py::cast(Result{std::move(report.result), report.stop, records, ""});
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (py::error_already_set& e) {
      if (e.value()) py::setattr(e.value(), "result", result);
      throw;
    }
  }
  return py::reinterpret_borrow<ResultObject>(result);
}

ResultObject games(Int n, Int seed, Int first, OptionalShard shard, OptionalInt jobs,
                   OptionalRules rules, OptionalInt ranks, OptionalInt suits, OptionalDeck deck,
                   bool records, OptionalProgress progress) {
  warlab::Plan plan;
  plan.kind = warlab::RunKind::games;
  plan.count = count_arg(n, Count::games);
  plan.seed = count_arg(seed, Count::seed);
  plan.first = count_arg(first, Count::first);
  return play(std::move(plan), shard, jobs, rules, ranks, suits, deck, records, progress);
}

ResultObject all_deals(OptionalInt ranks, OptionalInt suits, OptionalDeck deck, OptionalRules rules,
                       Int first, OptionalInt count, OptionalShard shard, Str layout,
                       OptionalInt jobs, bool records, OptionalProgress progress) {
  warlab::Plan plan;
  plan.kind = warlab::RunKind::all_deals;
  plan.layout = layout_arg(layout);
  plan.first = count_arg(first, Count::first);
  plan.count = count.is_none() ? 0 : count_arg(count, Count::deals);  // 0: to the last deal
  return play(std::move(plan), shard, jobs, rules, ranks, suits, deck, records, progress);
}

Result result_of_json(const std::string& text, const std::string& name) {
  std::string why;
  std::optional<warlab::RunResult> run = warlab::from_json(text, why);
  if (!run) throw py::value_error(name.empty() ? why : "'" + name + "': " + why);
  return {std::move(*run), {}, nullptr, name};
}

Result load_json(Path path) {
  const std::string name = path_arg(path);
  std::string text;
  if (const int error = warlab::read_whole_file(name, text); error != 0) {
    if (error == EFBIG) throw py::value_error(warlab::read_problem(name, error));
    raise_os_error(error, &name);
  }
  return result_of_json(text, name);
}

Result merge(const std::vector<const Result*>& parts,
             const std::optional<std::vector<std::string>>& names) {
  std::vector<warlab::RunResult> runs;
  std::vector<std::string> named;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (parts[k] == nullptr) throw py::type_error("merge takes warplay.Result objects, not None");
    runs.push_back(parts[k]->run);
    named.push_back(parts[k]->name.empty() ? "result " + std::to_string(k + 1) : parts[k]->name);
  }
  if (names && names->size() != parts.size())
    throw py::value_error("merge: " + std::to_string(parts.size()) + " results but " +
                          std::to_string(names->size()) + " names");
  if (runs.empty()) throw py::value_error("merge needs the results of a run");
  std::string why;
  std::optional<warlab::RunResult> merged = warlab::merge_results(runs, names.value_or(named), why);
  if (!merged) throw py::value_error("cannot merge: " + why);
  return {std::move(*merged), {}, nullptr, ""};
}

// A row of a table: a name, its docstring, what it binds (a function, a
// method, or a property's getter), and more annotations (py::arg ...).
constexpr auto row = [](const char* name, const char* doc, auto... parts) {
  return std::make_tuple(name, doc, parts...);
};

// Each row as a function of scope (a module), as a method of scope (a
// class), or with property, as a read-only property of the class.
template <bool property = false, class Scope, class... Rows>
void define(Scope& scope, const Rows&... rows) {
  const auto one = [&scope](auto name, auto doc, const auto& f, const auto&... extra) {
    if constexpr (property) {
      scope.def_property_readonly(name, f, doc, extra...);
    } else {
      scope.def(name, f, doc, extra...);
    }
  };
  (std::apply(one, rows), ...);
}
constexpr bool kProperties = true;

// An argument whose default is None.
py::arg_v none(const char* name) { return py::arg(name) = py::none(); }

void define_rules(py::module_& m) {
  using R = const warlab::Rules&;
  py::class_<warlab::Rules> cls(m, "Rules", docs::rules::kClass);
  cls.attr("__module__") = "warplay";
  cls.def(py::init(&rules_of), py::arg("war_cards") = 3, py::arg("return_order") = "loser-first",
          py::arg("short") = "play-all");
  define<kProperties>(
      cls, row("war_cards", nullptr, [](R r) { return r.war_cards; }),
      row("return_order", nullptr, [](R r) { return warlab::order_word(r.order); }),
      row("short", nullptr, [](R r) { return warlab::short_word(r.when_short); }),
      row("options", docs::rules::kOptions, [](R r) { return warlab::rule_options(r); }));
  define(cls, row("__eq__", nullptr, [](R a, R b) { return a == b; }),
         row("__hash__", nullptr, [](R r) { return py::hash(py::str(rules_repr(r))); }),
         row("__repr__", nullptr, &rules_repr));
}

void define_game(py::module_& m) {
  namespace doc = docs::game;
  using G = const Game&;
  py::class_<Game> cls(m, "Game", doc::kClass);
  cls.attr("__module__") = "warplay";
  define<kProperties>(
      cls, row("winner", doc::kWinner, [](G g) { return warlab::words_of(g.outcome).word; }),
      row("winner_code", doc::kWinnerCode, [](G g) { return static_cast<int>(g.outcome); }),
      row("battles", doc::kBattles, [](G g) { return g.battles; }),
      row("wars", doc::kWars, [](G g) { return g.wars; }),
      row("period", doc::kPeriod, [](G g) { return g.period; }),
      row("number", doc::kNumber, [](G g) { return g.number; }),
      row("seed", doc::kSeed, [](G g) { return g.seed; }),
      row("closing_line", doc::kClosingLine, [](G g) {
        return warlab::closing_line({g.outcome, g.battles, g.wars, g.period, false});
      }));
  define(cls, row("__eq__", nullptr, [](G a, G b) { return a == b; }),
         row("__repr__", nullptr, &game_repr));
}

void define_result(py::module_& m) {
  namespace doc = docs::result;
  using R = const Result&;
  py::class_<Result> cls(m, "Result", doc::kClass);
  cls.attr("__module__") = "warplay";
  define<kProperties>(
      cls, row("kind", doc::kKind, [](R r) { return r.games() ? "games" : "all_deals"; }),
      row("records", doc::kRecords,
          [](R r) { return r.records ? py::object(r.records->arrays()) : py::none(); }),
      row("played", doc::kPlayed, [](R r) { return r.run.tally.games(); }),
      row("ended", doc::kEnded, [](R r) { return r.run.tally.ended(); }),
      row("counts", doc::kCounts,
          [](R r) { return by_outcome([&](warlab::Outcome o) { return r.run.tally.count(o); }); }),
      row("shares", doc::kShares, [](R r) { return shares_of(r.run.tally); }),
      row("battles_mean", doc::kBattlesMean,
          [](R r) { return mean_of(r.run.tally.total_battles(), r.run.tally.ended()); }),
      row("battles_median", doc::kBattlesMedian,
          [](R r) { return r.run.tally.battles_percentile(50); }),
      row("battles_p99", doc::kBattlesP99, [](R r) { return r.run.tally.battles_percentile(99); }),
      row("battles_max", doc::kBattlesMax, [](R r) { return r.run.tally.max_battles(); }),
      row("wars_mean", doc::kWarsMean,
          [](R r) { return mean_of(r.run.tally.total_wars(), r.run.tally.ended()); }),
      row("wars_max", doc::kWarsMax, [](R r) { return r.run.tally.max_wars(); }),
      row("longest", doc::kLongest,
          [](R r) -> std::optional<Game> {
            if (r.run.tally.ended() == 0) return std::nullopt;
            const GameResult& g = r.run.tally.longest_game();
            return game_of(g.number, r.games() ? std::optional(g.seed) : std::nullopt, g);
          }),
      row("cycles", doc::kCycles,
          [](R r) {
            py::list cycles;
            for (const auto& [key, entry] : r.run.cycles.cycles())
              cycles.append(py::make_tuple(entry.period, entry.games,
                                           py::tuple(py::cast(key.hand1)),
                                           py::tuple(py::cast(key.hand2))));
            return cycles;
          }),
      row("interrupted", doc::kInterrupted, [](R r) { return r.stop.interrupted; }),
      row("complete", doc::kComplete, [](R r) { return r.run.complete(); }),
      row("covered", doc::kCovered,
          [](R r) {
            std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
            for (const warlab::Range& c : r.run.covered) ranges.emplace_back(c.first, c.last);
            return ranges;
          }),
      row("first", doc::kFirst, [](R r) { return r.run.setup.first; }),
      row("last", doc::kLast, [](R r) { return r.run.setup.last; }),
      row("seed", doc::kSeed,
          [](R r) { return r.games() ? std::optional(r.run.setup.seed) : std::nullopt; }),
      row("rules", doc::kRules, [](R r) { return r.run.setup.rules; }),
      row("deck", doc::kDeck, [](R r) { return deck_texts(r.run.setup.deck); }),
      row("deck_options", doc::kDeckOptions, [](R r) { return r.run.setup.deck_options; }));
  define(
      cls, row("to_pandas", doc::kToPandas, &to_pandas),
      row("write_csv", doc::kWriteCsv, &write_csv, py::arg("path")),
      row("summary", doc::kSummary, &summary),
      row("to_json", doc::kToJson,
          [](R r) { return warlab::to_json(r.run, "warplay " WARPLAY_VERSION); }),
      row(
          "battles_percentile", doc::kBattlesPercentile,
          [](R r, Int percent) { return r.run.tally.battles_percentile(percent_arg(percent)); },
          py::arg("percent")),
      row("battle_counts", doc::kBattleCounts,
          [](R r) { return distribution_of(r.run.tally.battles()); }),
      row("war_counts", doc::kWarCounts, [](R r) { return distribution_of(r.run.tally.wars()); }),
      row("__repr__", nullptr, &result_repr));
}

void define_calls(py::module_& m) {
  namespace doc = docs::call;
  const py::kw_only rest;  // the arguments after it are keyword-only
  const auto seed = py::arg("seed") = 1, first = py::arg("first") = 1,
             records = py::arg("records") = true;
  define(m,
         row("games", doc::kGames, &games, py::arg("n"), seed, first, rest, none("shard"),
             none("jobs"), none("rules"), none("ranks"), none("suits"), none("deck"), records,
             none("progress")),
         row("all_deals", doc::kAllDeals, &all_deals, none("ranks"), none("suits"), rest,
             none("deck"), none("rules"), first, none("count"), none("shard"),
             py::arg("layout") = "ranges", none("jobs"), records, none("progress")),
         row("result", doc::kResult, &result, none("deck"), rest, seed, none("rules"),
             none("ranks"), none("suits")),
         row("game_log", doc::kGameLog, &game_log, none("deck"), rest, seed, none("ranks"),
             none("suits")),
         row("shuffled_deck", doc::kShuffledDeck, &shuffled_deck, seed, rest, none("ranks"),
             none("suits"), none("deck")),
         row("load_json", doc::kLoadJson, &load_json, py::arg("path")),
         row(
             "from_json", doc::kFromJson,
             [](const std::string& text) { return result_of_json(text, ""); }, py::arg("text")),
         row("merge", doc::kMerge, &merge, py::arg("results"), none("names")),
         row("usable_cpus", doc::kUsableCpus, [] { return warlab::usable_cpus(); }));
}

}  // namespace

}  // namespace warplay_py

PYBIND11_MODULE(_warplay, m) {
  using namespace warplay_py;
  // pybind11 looks NumPy's C API up at its first array, in a function-local
  // static whose lookup imports numpy: a thread that came to it while another
  // imported would wait on the static's guard holding the GIL, which the
  // import waits for. So it is looked up now, on the one importing thread.
  static_cast<void>(py::detail::npy_api::get());
  const py::tuple outcomes = words_tuple(warlab::kOutcomes);
  m.doc() = std::string(docs::kModule) + "    " +
            py::str(py::handle(outcomes)).cast<std::string>() + "\n";
  m.attr("__version__") = WARPLAY_VERSION;
  m.attr("OUTCOMES") = outcomes;
  m.attr("RETURN_ORDERS") = words_tuple(warlab::kReturnOrders);
  m.attr("SHORT_RULES") = words_tuple(warlab::kShortRules);
  define_rules(m);
  define_game(m);
  define_result(m);
  define_calls(m);
  warplay_py::register_compare(m);
  warplay_py::register_search(m);
}
