// The core of the Python package warplay: runs of the War laboratory
// (warlab) started from Python, their records as NumPy arrays, their results
// as objects, and single games with or without their log.
//
// A run plays with the GIL released, over its worker threads; the calling
// thread delivers the games to the records collector (C++ only) and calls
// the progress callback below, which takes the GIL back only to look for
// signals (so that Ctrl-C stops the run) and to call the Python callback.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arguments.h"
#include "decks/deck.h"
#include "decks/deck_files.h"
#include "outputs/closing_line.h"
#include "outputs/summary.h"
#include "records.h"
#include "results/outcomes.h"
#include "results/run_result.h"
#include "runs/cpus.h"
#include "runs/one_game.h"
#include "runs/run.h"
#include "typed.h"

namespace py = pybind11;

namespace warplay_py {

namespace {

// The winner codes of the records are the outcomes' enumerator values,
// which are their rows in kOutcomes, so OUTCOMES[code] is the code's word.
constexpr bool outcomes_in_code_order() {
  for (std::size_t i = 0; i < warlab::kOutcomeCount; ++i) {
    if (static_cast<std::size_t>(warlab::kOutcomes[i].outcome) != i) return false;
  }
  return true;
}
static_assert(outcomes_in_code_order(), "kOutcomes is in the order of the outcomes' values");

// The word of an outcome in the records' winner column and the JSON results.
const char* word_of(warlab::Outcome outcome) { return warlab::words_of(outcome).word; }

py::tuple outcome_words() {
  py::tuple words(warlab::kOutcomeCount);
  for (std::size_t i = 0; i < warlab::kOutcomeCount; ++i) words[i] = warlab::kOutcomes[i].word;
  return words;
}

// How often a run calls the Python progress callback, at most.
constexpr auto kCallbackPeriod = std::chrono::milliseconds(250);

std::string path_arg(py::handle path) {
  return py::module_::import("os").attr("fsencode")(path).cast<py::bytes>().cast<std::string>();
}

[[noreturn]] void raise_errno(int error, const std::string* name = nullptr) {
  errno = error;
  if (name != nullptr) {
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, name->c_str());
  } else {
    PyErr_SetFromErrno(PyExc_OSError);
  }
  throw py::error_already_set();
}

[[noreturn]] void raise_output_error(const warlab::OutputError& failure, const std::string& name) {
  if (failure.error == ENOMEM) throw std::bad_alloc();
  raise_errno(failure.error, &name);
}

// ---- One game -----------------------------------------------------------------

struct Game {
  std::uint64_t number = 0;           // its number in a run; 0 for a game played alone
  std::optional<std::uint64_t> seed;  // the seed its deck was shuffled from, if it was
  fastwar::Result result;
};

Game game_of(const warlab::GameResult& g, bool seeded) {
  Game game;
  game.number = g.index;
  if (seeded) game.seed = g.seed;
  game.result.outcome = g.outcome;
  game.result.battles = g.battles;
  game.result.wars = g.wars;
  game.result.period = g.outcome == warlab::Outcome::endless ? g.period : 0;
  return game;
}

std::string repr_of(const Game& g) {
  std::string text = "Game(winner='" + std::string(word_of(g.result.outcome)) +
                     "', battles=" + std::to_string(g.result.battles) +
                     ", wars=" + std::to_string(g.result.wars) +
                     ", period=" + std::to_string(g.result.period);
  if (g.number != 0) text += ", number=" + std::to_string(g.number);
  if (g.seed) text += ", seed=" + std::to_string(*g.seed);
  return text + ")";
}

std::vector<fastwar::Face> faces_of(const std::vector<card>& cards) {
  std::vector<fastwar::Face> faces;
  faces.reserve(cards.size());
  for (const card& c : cards) faces.push_back(c.face);
  return faces;
}

// The deck of one game: the cards given, in their order, or the deck
// shuffled from seed when no deck is given.
std::vector<card> game_cards(py::handle deck, std::uint64_t seed, py::handle ranks,
                             py::handle suits) {
  const DeckArg d = deck_arg(ranks, suits, deck);
  return deck.is_none() ? warlab::shuffled(d.cards, seed) : d.cards;
}

Game play_one(OptionalDeck deck, Int seed_value, OptionalRules rules_value, OptionalInt ranks,
              OptionalInt suits) {
  const std::uint64_t seed = count_arg(seed_value, {"seed", "--seed"}, 0, kMaxNumber);
  const warlab::Rules rules = rules_arg(rules_value);
  const std::vector<fastwar::Face> faces = faces_of(game_cards(deck, seed, ranks, suits));
  Game game;
  if (deck.is_none()) game.seed = seed;
  py::gil_scoped_release release;
  game.result = warlab::play_result(faces, rules, seed);
  return game;
}

std::string log_of(OptionalDeck deck, Int seed_value, OptionalInt ranks, OptionalInt suits) {
  const std::uint64_t seed = count_arg(seed_value, {"seed", "--seed"}, 0, kMaxNumber);
  const std::vector<card> cards = game_cards(deck, seed, ranks, suits);
  warlab::GameResult ignored;
  warlab::LogText log;
  int error = 0;
  {
    py::gil_scoped_release release;
    error = warlab::play_cards_logged(cards, ignored, log);
  }
  if (error != 0) throw std::bad_alloc();
  std::string text(log.data, log.size);
  std::free(log.data);
  return text;
}

// ---- Results --------------------------------------------------------------------

// The records' arrays; None where a run has no such column.
struct Columns {
  std::size_t rows = 0;
  py::object number = py::none(), seed = py::none(), faces = py::none(), winner = py::none(),
             battles = py::none(), wars = py::none(), period = py::none();
};

// An array over the column's own storage, which the array's capsule owns
// from now on: nothing is copied. Read-only, as the records are a fact of
// the run.
template <class T>
py::array_t<T> array_of(std::vector<T>&& column, std::vector<py::ssize_t> shape) {
  auto owner = std::make_unique<std::vector<T>>(std::move(column));
  const T* data = owner->data();
  py::capsule base(owner.get(), [](void* p) { delete static_cast<std::vector<T>*>(p); });
  static_cast<void>(owner.release());  // the capsule's now
  py::array_t<T> array(std::move(shape), data, base);
  array.attr("setflags")(py::arg("write") = false);
  return array;
}

Columns columns_of(RecordColumns&& c) {
  Columns a;
  a.rows = c.number.size();
  const auto rows = static_cast<py::ssize_t>(a.rows);
  a.number = array_of(std::move(c.number), {rows});
  if (c.deals) {
    const std::vector<py::ssize_t> shape{rows, static_cast<py::ssize_t>(c.cards)};
    a.faces = c.narrow ? py::object(array_of(std::move(c.faces8), shape))
                       : py::object(array_of(std::move(c.faces32), shape));
  } else {
    a.seed = array_of(std::move(c.seed), {rows});
  }
  a.winner = array_of(std::move(c.winner), {rows});
  a.battles = array_of(std::move(c.battles), {rows});
  a.wars = array_of(std::move(c.wars), {rows});
  a.period = array_of(std::move(c.period), {rows});
  return a;
}

class Result {
 public:
  Result(warlab::RunResult run, const warlab::Stop& stop, std::optional<Columns> records,
         std::string name)
      : run_(std::move(run)), stop_(stop), records_(std::move(records)), name_(std::move(name)) {}

  const warlab::RunResult& run() const { return run_; }
  const warlab::Stop& stop() const { return stop_; }
  const std::string& name() const { return name_; }
  bool games() const { return run_.setup.kind == warlab::RunKind::games; }

  // The records as a dict of arrays, in the CSV's column order; None for a
  // result that has none.
  py::object records() const {
    if (!records_) return py::none();
    const Columns& c = *records_;
    py::dict d;
    d[games() ? "game" : "deal"] = c.number;
    if (games()) {
      d["seed"] = c.seed;
    } else {
      d["faces"] = c.faces;
    }
    d["winner"] = c.winner;
    d["battles"] = c.battles;
    d["wars"] = c.wars;
    d["period"] = c.period;
    return d;
  }

  const Columns& columns() const {
    if (!records_)
      throw py::value_error(
          "this result has no records: a result read from JSON or merged keeps only its "
          "summary, as does a run played with records=False");
    return *records_;
  }

  py::object to_pandas() const {
    const Columns& c = columns();
    const py::object pandas = py::module_::import("pandas");
    py::dict data;
    const py::dict records = this->records();
    for (const auto& [key, array] : records) {
      const std::string name = key.cast<std::string>();
      if (name == "winner") {
        data["winner"] = pandas.attr("Categorical")
                             .attr("from_codes")(array, py::arg("categories") = outcome_words());
      } else if (name == "faces") {
        const auto cards = c.faces.attr("shape")[py::int_(1)].cast<py::ssize_t>();
        const py::object all = py::module_::import("builtins").attr("slice")(py::none());
        for (py::ssize_t j = 0; j < cards; ++j)
          data[py::str("face" + std::to_string(j + 1))] = array[py::make_tuple(all, j)];
      } else {
        data[key] = array;
      }
    }
    return pandas.attr("DataFrame")(data);
  }

  void write_csv(Path path) const {
    const Columns& c = columns();
    const std::string name = path_arg(path);
    RecordRows rows;
    rows.rows = c.rows;
    auto data = [](const py::object& array) {
      return array.is_none() ? nullptr : py::array(array).data();
    };
    rows.number = static_cast<const std::uint64_t*>(data(c.number));
    rows.seed = static_cast<const std::uint64_t*>(data(c.seed));
    rows.winner = static_cast<const std::uint8_t*>(data(c.winner));
    rows.battles = static_cast<const std::uint64_t*>(data(c.battles));
    rows.wars = static_cast<const std::uint64_t*>(data(c.wars));
    rows.period = static_cast<const std::uint64_t*>(data(c.period));
    warlab::OutputError failure;
    {
      py::gil_scoped_release release;
      failure = write_records(name, run_.setup, rows);
    }
    if (failure) raise_output_error(failure, failure.opening ? failure.name : name);
  }

  std::string summary() const { return warlab::format_summary(run_, stop_); }

 private:
  warlab::RunResult run_;
  warlab::Stop stop_;
  std::optional<Columns> records_;
  std::string name_;  // the file it was read from, for merge's messages
};

py::dict counts_of(const warlab::Tally& t) {
  py::dict d;
  for (const warlab::OutcomeWords& o : warlab::kOutcomes) d[o.word] = t.count(o.outcome);
  return d;
}

py::dict shares_of(const warlab::Tally& t) {
  py::dict d;
  for (const warlab::OutcomeWords& o : warlab::kOutcomes) {
    const std::uint64_t n = t.count(o.outcome);
    const warlab::Interval i = warlab::wilson_interval(n, t.games());
    const double share =
        t.games() == 0 ? std::nan("") : static_cast<double>(n) / static_cast<double>(t.games());
    d[o.word] = py::make_tuple(share, i.low, i.high);
  }
  return d;
}

double mean_of(std::uint64_t total, std::uint64_t n) {
  return n == 0 ? std::nan("") : static_cast<double>(total) / static_cast<double>(n);
}

py::tuple distribution_of(const warlab::Distribution& d) {
  std::vector<std::uint64_t> values, counts;
  d.for_each([&](std::uint64_t v, std::uint64_t n) {
    values.push_back(v);
    counts.push_back(n);
  });
  const auto size = static_cast<py::ssize_t>(values.size());
  return py::make_tuple(array_of(std::move(values), {size}), array_of(std::move(counts), {size}));
}

py::list cycles_of(const warlab::CycleCatalogue& catalogue) {
  py::list cycles;
  for (const auto& [key, entry] : catalogue.cycles()) {
    cycles.append(py::make_tuple(entry.period, entry.games, py::tuple(py::cast(key.hand1)),
                                 py::tuple(py::cast(key.hand2))));
  }
  return cycles;
}

py::list deck_texts(const std::vector<card>& cards) {
  py::list texts;
  char buf[PILEKIT_CARD_TEXT_SIZE];
  for (const card& c : cards) texts.append(card2str(c, buf));
  return texts;
}

std::string repr_of(const Result& r) {
  const std::string summary = r.summary();
  return "<warplay.Result: " + summary.substr(0, summary.find('\n')) + ">";
}

// ---- Runs -----------------------------------------------------------------------

// Plays a prepared plan with the GIL released, and returns its Result. A
// signal that Python turns into an exception (Ctrl-C: KeyboardInterrupt),
// or an exception of the progress callback, stops the run; the exception
// is raised with the result of the games delivered before it as its
// attribute result.
py::object play(warlab::Plan plan, bool keep_records, py::object progress) {
  if (!progress.is_none() && PyCallable_Check(progress.ptr()) == 0)
    throw py::type_error("progress must be callable or None");
  std::string why;
  const std::optional<warlab::Run> run = warlab::Run::prepare(std::move(plan), why);
  if (!run) throw py::value_error(why);

  std::unique_ptr<RecordsCollector> records;
  if (keep_records) {
    try {
      records = std::make_unique<RecordsCollector>(*run);
    } catch (const std::bad_alloc&) {
      const std::string what = run->deals() != nullptr ? "deals" : "games";
      PyErr_SetString(PyExc_MemoryError,
                      ("the records of " + std::to_string(run->count()) + " " + what + " need " +
                       std::to_string(record_bytes(*run)) +
                       " bytes, more than this process could have; records=False keeps only "
                       "the summary")
                          .c_str());
      throw py::error_already_set();
    }
  }
  std::vector<warlab::GameConsumer*> outputs;
  if (records) outputs.push_back(records.get());

  const std::uint64_t total = run->count();
  std::atomic<int> stop{0};
  std::exception_ptr failure;  // what stopped the run from Python
  std::chrono::steady_clock::time_point last_call{};
  std::optional<std::uint64_t> last_told;
  warlab::RunControl control;
  control.stop = &stop;
  // Called by the run on this thread, without the GIL, at least every
  // 100 ms while it plays.
  control.progress = [&](std::uint64_t done) {
    py::gil_scoped_acquire gil;
    if (failure) return;
    try {
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      const auto now = std::chrono::steady_clock::now();
      if (!progress.is_none() && now - last_call >= kCallbackPeriod) {
        last_call = now;
        last_told = done;
        progress(done, total);
      }
    } catch (...) {
      failure = std::current_exception();
      stop.store(1, std::memory_order_relaxed);
    }
  };
  warlab::RunReport report;
  {
    py::gil_scoped_release release;
    report = run->play(outputs, control);
  }
  if (report.error == ENOMEM) throw std::bad_alloc();
  if (report.error != 0) raise_errno(report.error);

  const std::uint64_t delivered = report.result.tally.games();
  if (!failure && !progress.is_none() && last_told != delivered) {
    try {
      progress(delivered, total);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // A signal that came after the last look is still this run's.
  if (!failure && PyErr_CheckSignals() != 0)
    failure = std::make_exception_ptr(py::error_already_set());

  std::optional<Columns> columns;
  if (records) columns = columns_of(records->release());
  py::object result =
      py::cast(Result(std::move(report.result), report.stop, std::move(columns), ""));
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (py::error_already_set& e) {
      if (e.value()) py::setattr(e.value(), "result", result);
      throw;
    }
  }
  return result;
}

ResultObject games(Int n, Int seed, Int first, OptionalShard shard, OptionalInt jobs,
                   OptionalRules rules, OptionalInt ranks, OptionalInt suits, OptionalDeck deck,
                   bool records, OptionalProgress progress) {
  warlab::Plan plan;
  plan.kind = warlab::RunKind::games;
  plan.count = count_arg(n, {"n", "--games"}, 1, kMaxNumber);
  plan.seed = count_arg(seed, {"seed", "--seed"}, 0, kMaxNumber);
  plan.first = count_arg(first, {"first", "--first"}, 1, kMaxNumber);
  const Shard s = shard_arg(shard);
  plan.shard = s.i;
  plan.shards = s.n;
  plan.jobs = jobs_arg(jobs);
  plan.rules = rules_arg(rules);
  DeckArg d = deck_arg(ranks, suits, deck);
  plan.deck = std::move(d.cards);
  plan.deck_options = std::move(d.options);
  return {play(std::move(plan), records, std::move(progress.object))};
}

ResultObject all_deals(OptionalInt ranks, OptionalInt suits, OptionalDeck deck, OptionalRules rules,
                       Int first, OptionalInt count, OptionalShard shard, OptionalInt jobs,
                       bool records, OptionalProgress progress) {
  warlab::Plan plan;
  plan.kind = warlab::RunKind::all_deals;
  plan.first = count_arg(first, {"first", "--first"}, 1, kMaxNumber);
  plan.count = count.is_none() ? 0 : count_arg(count, {"count", "--deals"}, 1, kMaxNumber);
  const Shard s = shard_arg(shard);
  plan.shard = s.i;
  plan.shards = s.n;
  plan.jobs = jobs_arg(jobs);
  plan.rules = rules_arg(rules);
  DeckArg d = deck_arg(ranks, suits, deck);
  if (!d.chosen)
    throw py::value_error("--all-deals needs a small deck: --ranks R --suits S, or --deck FILE");
  plan.deck = std::move(d.cards);
  plan.deck_options = std::move(d.options);
  return {play(std::move(plan), records, std::move(progress.object))};
}

// ---- JSON -----------------------------------------------------------------------

Result result_of_json(const std::string& text, const std::string& name) {
  std::string why;
  std::optional<warlab::RunResult> run = warlab::from_json(text, why);
  if (!run) throw py::value_error(name.empty() ? why : "'" + name + "': " + why);
  return Result(std::move(*run), warlab::Stop{}, std::nullopt, name);
}

Result load_json(Path path) {
  const std::string name = path_arg(path);
  std::string text;
  if (const int error = warlab::read_whole_file(name, text); error != 0) {
    if (error == EFBIG) throw py::value_error(warlab::read_problem(name, error));
    raise_errno(error, &name);
  }
  return result_of_json(text, name);
}

Result merge(const std::vector<const Result*>& parts,
             const std::optional<std::vector<std::string>>& names_arg) {
  std::vector<warlab::RunResult> runs;
  std::vector<std::string> names;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (parts[k] == nullptr) throw py::type_error("merge takes warplay.Result objects, not None");
    runs.push_back(parts[k]->run());
    names.push_back(parts[k]->name().empty() ? "result " + std::to_string(k + 1)
                                             : parts[k]->name());
  }
  if (names_arg) {
    names = *names_arg;
    if (names.size() != parts.size())
      throw py::value_error("merge: " + std::to_string(parts.size()) + " results but " +
                            std::to_string(names.size()) + " names");
  }
  if (runs.empty()) throw py::value_error("merge needs the results of a run");
  std::string why;
  std::optional<warlab::RunResult> merged = warlab::merge_results(runs, names, why);
  if (!merged) throw py::value_error("cannot merge: " + why);
  return Result(std::move(*merged), warlab::Stop{}, std::nullopt, "");
}

}  // namespace

}  // namespace warplay_py

namespace {

const char* const kModuleDoc = R"doc(The War laboratory from Python.

Runs of many shuffled games (games) or of every distinct deal of a small
deck (all_deals) play over threads in C++, exactly as the warplay program
plays them, and give a Result: the summary figures as attributes, the
summary text, the JSON result, and the per-game records as NumPy arrays
(no Python object per game), which to_pandas() makes a DataFrame and
write_csv() writes as warplay --records does, byte for byte.

One game: result() plays it without a log, game_log() gives its log.

Outcomes: a record's winner is a small int code, its index in OUTCOMES:
)doc";

const char* const kRulesDoc =
    R"doc(A rule set of the game, as warplay's --war-cards, --return and --short give it.

war_cards: the cards each player adds in a war, the last compared
    (1 to 1000000; default 3).
return_order: how the winner puts a battle's cards under its hand, one of
    RETURN_ORDERS: "loser-first" (default), "winner-first", "pairs" or
    "shuffled" (drawn from the game's seed; such games never repeat, and
    one that reaches 10^9 battles is "unfinished").
short: a hand with fewer than war_cards cards for a war, one of
    SHORT_RULES: "play-all" (default: it adds what it has), "discard" (the
    cards on the table leave the game) or "loses" (that player loses; both
    short is a draw).

A value that warplay would refuse raises ValueError in warplay's words,
which name the option: Rules(war_cards=0) raises
"--war-cards: '0' is too small (at least 1)".
)doc";

const char* const kGamesDoc =
    R"doc(Plays n shuffled games, as warplay --games N does, and returns their Result.

Game i (from first on) plays the deck shuffled from the i-th output of
SplitMix64 seeded with seed; its seed is in the records, and
warplay --seed SEED replays it.

n: how many games (at least 1).
seed: the run's seed (0 to 2^64 - 1).
first: the number of the first game (to resume a run, or split one).
shard: (i, n) to play only the i-th of n nearly equal parts of the
    games; the result still belongs to the whole run, and merge() joins the
    parts' results.
jobs: worker threads (default: the CPUs this process may use, at most
    1024). The records and the figures never depend on it.
rules: a Rules (default: the engine's own rules).
ranks, suits: a deck of ranks faces (2 upwards) in suits suits
    (default 13 and 4, the standard deck) ...
deck: ... or the deck to shuffle: a deck file's path (str or os.PathLike)
    or a sequence of card texts such as ["10H", "2C"].
records: keep every game's record (41 bytes a game); False keeps only the
    summary figures, for runs too long to hold.
progress: None, or a callable progress(done, total) called on this thread
    with the games delivered so far, at most four times a second while the
    run plays and once at its end.

The run plays with the GIL released. Ctrl-C (SIGINT) stops it within a
second (called on the main thread, where Python handles signals):
KeyboardInterrupt is raised, and its attribute result holds the
Result of the games played before it (games first to K, all of them in
the records), as does that of an exception raised by progress, which
stops the run too.

Refusals raise ValueError in warplay's words, naming its options ("--games:
'0' is too small (at least 1)"); a deck file that cannot be read raises
OSError; MemoryError when the records cannot be held.
)doc";

const char* const kAllDealsDoc =
    R"doc(Plays every distinct deal of a small deck once, as warplay --all-deals does, and returns their Result.

The deals are the distinct sequences of the deck's faces (suits never
decide), numbered from 1 in lexicographic order; the records' faces column
is a 2-D array, a row of the deal's faces per deal (uint8, or int32 for a
deck with a face outside 0..255).

ranks, suits: the deck of ranks faces in suits suits (either given; the
    other defaults to 13 or 4) ...
deck: ... or a deck file's path or a sequence of card texts. One of them
    must be given.
rules, shard, jobs, records, progress: as for games().
first: the number of the first deal; count: how many deals from first on
    (default: every deal up to the last).

Refusals raise ValueError in warplay's words: a deck with more than
2^64 - 1 deals, or first and count past the last deal.
)doc";

const char* const kResultDoc =
    R"doc(Plays one game without its log, as warplay --result does, and returns a Game.

deck: the cards in the order dealt (dealt alternately, player 1 first): a
    deck file's path or a sequence of card texts. None plays the deck of
    ranks and suits (default: the standard deck) shuffled from seed.
seed: the shuffle's seed, which also seeds the "shuffled" return order.
rules: a Rules (default: the engine's own rules).
)doc";

const char* const kGameLogDoc =
    R"doc(The log of one game, as warplay prints it: every battle, then the closing line.

deck: the cards in the order dealt, a deck file's path or a sequence of
    card texts, as warplay DECKFILE plays them; None plays the deck of ranks
    and suits (default: the standard deck) shuffled from seed, as
    warplay --seed SEED does. The logged game plays the engine's own rules.

The text is that of warplay's standard output, byte for byte, decoded as
UTF-8 with errors="surrogateescape" (encode it the same way for the bytes).
)doc";

}  // namespace

PYBIND11_MODULE(_warplay, m) {
  using warplay_py::Game;
  using warplay_py::Result;
  using warplay_py::word_of;
  m.doc() = std::string(kModuleDoc) + "    " +
            py::str(warplay_py::outcome_words()).cast<std::string>() + "\n";
  m.attr("__version__") = WARPLAY_VERSION;
  // pybind11 looks NumPy's C API up at its first array, in a function-local
  // static whose lookup imports numpy. A thread that came to it while
  // another imported would wait on the static's guard holding the GIL, and
  // the import would wait for the GIL: so it is looked up now, while this
  // import holds the GIL on one thread.
  static_cast<void>(py::detail::npy_api::get());
  m.attr("OUTCOMES") = warplay_py::outcome_words();
  {
    py::list orders, shorts;
    for (const auto& o : warlab::kReturnOrders) orders.append(o.word);
    for (const auto& s : warlab::kShortRules) shorts.append(s.word);
    m.attr("RETURN_ORDERS") = py::tuple(orders);
    m.attr("SHORT_RULES") = py::tuple(shorts);
  }

  py::class_<warlab::Rules> rules(m, "Rules", kRulesDoc);
  rules.attr("__module__") = "warplay";
  rules
      .def(py::init([](warplay_py::Int war_cards, warplay_py::Str return_order,
                       warplay_py::Str short_rule) {
             return warplay_py::rules_of(war_cards, return_order, short_rule);
           }),
           py::arg("war_cards") = 3, py::arg("return_order") = "loser-first",
           py::arg("short") = "play-all")
      .def_property_readonly("war_cards", [](const warlab::Rules& r) { return r.war_cards; })
      .def_property_readonly("return_order",
                             [](const warlab::Rules& r) { return warlab::order_word(r.order); })
      .def_property_readonly(
          "short", [](const warlab::Rules& r) { return warlab::short_word(r.when_short); })
      .def_property_readonly(
          "options", [](const warlab::Rules& r) { return warlab::rule_options(r); },
          "The warplay options that give these rules, each after a blank; \"\" for the "
          "default rules.")
      .def("__eq__", [](const warlab::Rules& a, const warlab::Rules& b) { return a == b; })
      .def("__hash__",
           [](const warlab::Rules& r) {
             return py::hash(py::make_tuple(r.war_cards, static_cast<int>(r.order),
                                            static_cast<int>(r.when_short)));
           })
      .def("__repr__", [](const warlab::Rules& r) {
        return "Rules(war_cards=" + std::to_string(r.war_cards) + ", return_order='" +
               warlab::order_word(r.order) + "', short='" + warlab::short_word(r.when_short) + "')";
      });

  py::class_<Game> game(m, "Game", "One game's result: its winner, battles, wars and period.");
  game.attr("__module__") = "warplay";
  game.def_property_readonly(
          "winner", [](const Game& g) { return word_of(g.result.outcome); },
          "The outcome's word, one of OUTCOMES.")
      .def_property_readonly(
          "winner_code", [](const Game& g) { return static_cast<int>(g.result.outcome); },
          "The outcome's index in OUTCOMES, as the records' winner column holds it.")
      .def_property_readonly(
          "battles", [](const Game& g) { return g.result.battles; },
          "Battles played; for a game that never ends, the battle after which the repeat was "
          "seen.")
      .def_property_readonly(
          "wars", [](const Game& g) { return g.result.wars; }, "Wars in which cards were added.")
      .def_property_readonly(
          "period", [](const Game& g) { return g.result.period; },
          "Battles per cycle of a game that never ends; 0 for any other.")
      .def_property_readonly(
          "number", [](const Game& g) { return g.number; },
          "Its game or deal number in a run; 0 for a game played alone.")
      .def_property_readonly(
          "seed", [](const Game& g) { return g.seed; },
          "The seed its deck was shuffled from in a run of games; None otherwise.")
      .def_property_readonly(
          "closing_line", [](const Game& g) { return warlab::closing_line(g.result); },
          "The line that warplay --result prints for it, newline included.")
      .def("__eq__",
           [](const Game& a, const Game& b) {
             return a.number == b.number && a.seed == b.seed &&
                    a.result.outcome == b.result.outcome && a.result.battles == b.result.battles &&
                    a.result.wars == b.result.wars && a.result.period == b.result.period;
           })
      .def("__repr__", [](const Game& g) { return warplay_py::repr_of(g); });

  py::class_<Result> result(m, "Result",
                            R"doc(The result of a run, or of a shard of one, or of a merge.

The records (records, to_pandas(), write_csv()) are those of a run played
here; a result read from JSON or merged has the summary figures only.)doc");
  result.attr("__module__") = "warplay";
  const auto tally = [](const Result& r) -> const warlab::Tally& { return r.run().tally; };
  result
      .def_property_readonly(
          "kind", [](const Result& r) { return r.games() ? "games" : "all_deals"; },
          "\"games\" for a run of shuffled games, \"all_deals\" for one of every deal.")
      .def_property_readonly(
          "records", &Result::records,
          R"doc(The per-game records, a dict of read-only NumPy arrays in the order of the CSV columns:
game (uint64), seed (uint64) for a run of games, or deal (uint64),
faces (2-D: a row of faces per deal; uint8, or int32 for faces outside
0..255) for a run of every deal; then winner (uint8: the index of the
outcome's word in OUTCOMES), battles, wars and period (uint64; the period
of a game that never ends, 0 for any other). None for a result without
records.)doc")
      .def("to_pandas", &Result::to_pandas,
           R"doc(The records as a pandas DataFrame, a row per game: the columns of records, with
winner a Categorical of the words of OUTCOMES and, for a run of every
deal, the faces as the columns face1, face2, ... ValueError for a result
without records.)doc")
      .def("write_csv", &Result::write_csv, py::arg("path"),
           R"doc(Writes the records to path as warplay --records writes them, byte for byte ("-"
is standard output). The file appears whole or not at all. ValueError for
a result without records; OSError when the file cannot be written.)doc")
      .def("summary", &Result::summary,
           "The summary text that warplay prints for the run (or for the merge).")
      .def(
          "to_json", [](const Result& r) { return warlab::to_json(r.run()); },
          "The result as warplay --json writes it; load_json() and warplay merge read it.")
      .def_property_readonly(
          "played", [=](const Result& r) { return tally(r).games(); }, "Games (or deals) played.")
      .def_property_readonly(
          "ended", [=](const Result& r) { return tally(r).ended(); },
          "Games that end: won by a player, or drawn with both hands empty.")
      .def_property_readonly(
          "counts", [=](const Result& r) { return warplay_py::counts_of(tally(r)); },
          "Games of each outcome, a dict keyed by the words of OUTCOMES.")
      .def_property_readonly(
          "shares", [=](const Result& r) { return warplay_py::shares_of(tally(r)); },
          "Each outcome's share of the games played and its 95% Wilson score interval, a dict "
          "of (share, low, high) keyed by the words of OUTCOMES.")
      .def_property_readonly(
          "battles_mean",
          [=](const Result& r) {
            return warplay_py::mean_of(tally(r).total_battles(), tally(r).ended());
          },
          "Mean battles per game that ends (nan when none ended).")
      .def_property_readonly(
          "battles_median", [=](const Result& r) { return tally(r).battles_percentile(50); },
          "Median battles per game that ends (nearest rank; 0 when none ended).")
      .def_property_readonly(
          "battles_p99", [=](const Result& r) { return tally(r).battles_percentile(99); },
          "99th percentile of the battles per game that ends (nearest rank).")
      .def_property_readonly(
          "battles_max", [=](const Result& r) { return tally(r).max_battles(); },
          "Battles of the longest game that ends.")
      .def_property_readonly(
          "wars_mean",
          [=](const Result& r) {
            return warplay_py::mean_of(tally(r).total_wars(), tally(r).ended());
          },
          "Mean wars per game that ends (nan when none ended).")
      .def_property_readonly(
          "wars_max", [=](const Result& r) { return tally(r).max_wars(); },
          "Most wars of a game that ends.")
      .def(
          "battles_percentile",
          [=](const Result& r, warplay_py::Int percent) {
            return tally(r).battles_percentile(warplay_py::percent_arg(percent));
          },
          py::arg("percent"),
          "The least battle count that at least percent % (1 to 100) of the games that end "
          "have or stay below.")
      .def(
          "battle_counts",
          [=](const Result& r) { return warplay_py::distribution_of(tally(r).battles()); },
          "The exact distribution of battles per game that ends: (lengths, games), two uint64 "
          "arrays, the lengths increasing.")
      .def(
          "war_counts",
          [=](const Result& r) { return warplay_py::distribution_of(tally(r).wars()); },
          "The exact distribution of wars per game that ends: (wars, games).")
      .def_property_readonly(
          "longest",
          [=](const Result& r) -> std::optional<Game> {
            if (tally(r).ended() == 0) return std::nullopt;
            return warplay_py::game_of(tally(r).longest_game(), r.games());
          },
          "The first of the games that end with the most battles, a Game (None when none "
          "ended).")
      .def_property_readonly(
          "cycles", [](const Result& r) { return warplay_py::cycles_of(r.run().cycles); },
          R"doc(The cycles that the games that never end fall into: a list of
(period, games, hand1, hand2), each cycle named by its least position (the
faces of hand 1 and of hand 2, tuples of ints), in increasing order.)doc")
      .def_property_readonly(
          "interrupted", [](const Result& r) { return r.stop().interrupted; },
          "Whether a stop (Ctrl-C, or an exception of progress) ended the run early.")
      .def_property_readonly(
          "complete", [](const Result& r) { return r.run().complete(); },
          "Whether every number of the run's range was played.")
      .def_property_readonly(
          "covered",
          [](const Result& r) {
            py::list ranges;
            for (const warlab::Range& c : r.run().covered)
              ranges.append(py::make_tuple(c.first, c.last));
            return ranges;
          },
          "The numbers played, as a list of (first, last) ranges.")
      .def_property_readonly(
          "first", [](const Result& r) { return r.run().setup.first; },
          "The number of the run's first game or deal.")
      .def_property_readonly(
          "last", [](const Result& r) { return r.run().setup.last; },
          "The number of the run's last game or deal.")
      .def_property_readonly(
          "seed",
          [](const Result& r) -> std::optional<std::uint64_t> {
            if (!r.games()) return std::nullopt;
            return r.run().setup.seed;
          },
          "The run's seed; None for a run of every deal.")
      .def_property_readonly(
          "rules", [](const Result& r) { return r.run().setup.rules; }, "The run's Rules.")
      .def_property_readonly(
          "deck", [](const Result& r) { return warplay_py::deck_texts(r.run().setup.deck); },
          "The run's deck as card texts (in their starting order for a run of games).")
      .def_property_readonly(
          "deck_options", [](const Result& r) { return r.run().setup.deck_options; },
          "How the deck was given, as the summary names it (\"\" for the standard deck).")
      .def("__repr__", [](const Result& r) { return warplay_py::repr_of(r); });

  m.def("games", &warplay_py::games, kGamesDoc, py::arg("n"), py::arg("seed") = 1,
        py::arg("first") = 1, py::kw_only(), py::arg("shard") = py::none(),
        py::arg("jobs") = py::none(), py::arg("rules") = py::none(), py::arg("ranks") = py::none(),
        py::arg("suits") = py::none(), py::arg("deck") = py::none(), py::arg("records") = true,
        py::arg("progress") = py::none());
  m.def("all_deals", &warplay_py::all_deals, kAllDealsDoc, py::arg("ranks") = py::none(),
        py::arg("suits") = py::none(), py::kw_only(), py::arg("deck") = py::none(),
        py::arg("rules") = py::none(), py::arg("first") = 1, py::arg("count") = py::none(),
        py::arg("shard") = py::none(), py::arg("jobs") = py::none(), py::arg("records") = true,
        py::arg("progress") = py::none());
  m.def("result", &warplay_py::play_one, kResultDoc, py::arg("deck") = py::none(), py::kw_only(),
        py::arg("seed") = 1, py::arg("rules") = py::none(), py::arg("ranks") = py::none(),
        py::arg("suits") = py::none());
  m.def(
      "game_log",
      [](warplay_py::OptionalDeck deck, warplay_py::Int seed, warplay_py::OptionalInt ranks,
         warplay_py::OptionalInt suits) {
        const std::string log = warplay_py::log_of(deck, seed, ranks, suits);
        PyObject* text = PyUnicode_DecodeUTF8(log.data(), static_cast<py::ssize_t>(log.size()),
                                              "surrogateescape");
        if (text == nullptr) throw py::error_already_set();
        return py::reinterpret_steal<py::str>(text);
      },
      kGameLogDoc, py::arg("deck") = py::none(), py::kw_only(), py::arg("seed") = 1,
      py::arg("ranks") = py::none(), py::arg("suits") = py::none());
  m.def(
      "shuffled_deck",
      [](warplay_py::Int seed, warplay_py::OptionalInt ranks, warplay_py::OptionalInt suits,
         warplay_py::OptionalDeck deck) {
        const std::uint64_t s =
            warplay_py::count_arg(seed, {"seed", "--seed"}, 0, warplay_py::kMaxNumber);
        std::vector<std::string> texts;
        char buf[PILEKIT_CARD_TEXT_SIZE];
        for (const card& c : warlab::shuffled(warplay_py::deck_arg(ranks, suits, deck).cards, s))
          texts.emplace_back(card2str(c, buf));
        return texts;
      },
      R"doc(The deck shuffled from seed, as card texts, as warplay --print-deck writes it (the deck
that warplay --seed SEED plays): the deck of ranks and suits (default: the
standard deck), or deck, a deck file's path or a sequence of card texts.)doc",
      py::arg("seed") = 1, py::kw_only(), py::arg("ranks") = py::none(),
      py::arg("suits") = py::none(), py::arg("deck") = py::none());
  m.def("load_json", &warplay_py::load_json, py::arg("path"),
        R"doc(Reads the result in the file path that warplay --json (or Result.to_json()) wrote.
OSError when the file cannot be read; ValueError, naming the file, when it
is not such a result.)doc");
  m.def(
      "from_json", [](const std::string& text) { return warplay_py::result_of_json(text, ""); },
      py::arg("text"),
      "The result that a JSON text of warplay --json (or Result.to_json()) holds.");
  m.def("merge", &warplay_py::merge, py::arg("results"), py::arg("names") = py::none(),
        R"doc(Merges the results of the parts of one run (its shards, or runs resumed with first),
as warplay merge does: they must be of the same run, may not overlap, and
together must cover the run's range. names name the parts in the refusal
(default: the file a result was read from, or "result K"). The merged
result has no records. ValueError("cannot merge: ...") in warplay's words.)doc");
  m.def(
      "usable_cpus", [] { return warlab::usable_cpus(); },
      "The CPUs this process may use (its affinity mask, lowered to its cgroup's CPU quota): "
      "the default jobs of a run.");
}
