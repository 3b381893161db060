#include "arguments.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "decks/deck.h"
#include "decks/deck_files.h"
#include "runs/cpus.h"

namespace warplay_py {

namespace {

std::string type_name(py::handle value) {
  return py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>();
}

[[noreturn]] void wrong_type(const char* name, const char* wanted, py::handle value) {
  throw py::type_error(std::string(name) + " must be " + wanted + ", not " + type_name(value));
}

bool less(py::handle a, py::handle b) {
  const int less = PyObject_RichCompareBool(a.ptr(), b.ptr(), Py_LT);
  if (less < 0) throw py::error_already_set();
  return less == 1;
}

// The word value names among words, or a refusal as warplay's option
// check words it: "--return: 'up' is not one of loser-first, ...".
template <class Row, std::size_t N>
const Row& word_arg(py::handle value, Arg arg, const Row (&rows)[N]) {
  if (!py::isinstance<py::str>(value)) wrong_type(arg.name, "a str", value);
  const std::string word = value.cast<std::string>();
  for (const Row& row : rows) {
    if (word == row.word) return row;
  }
  std::string list;
  for (const Row& row : rows) list += (list.empty() ? "" : ", ") + std::string(row.word);
  throw py::value_error(std::string(arg.option) + ": '" + word + "' is not one of " + list);
}

struct QueueFree {
  void operator()(queue* q) const { queue_free(q); }
};

constexpr std::string_view kProgram = "warplay: ";

std::string without_program(std::string_view text) {
  if (text.starts_with(kProgram)) text.remove_prefix(kProgram.size());
  return std::string(text);
}

// The cards of a deck file, read as warplay reads --deck. A file too large
// for a deck is refused (ValueError) in warplay's words; one that cannot be
// read raises the OSError of its errno.
std::vector<card> file_cards(const std::string& path) {
  std::unique_ptr<queue, QueueFree> q(new_queue());
  const warlab::LoadedDecks loaded = warlab::load_decks({path}, q.get());
  if (!loaded.problem.empty()) {
    const int error = loaded.error;
    if (error == EFBIG) throw py::value_error(without_program(loaded.problem));
    if (error == 0) {
      PyErr_SetString(PyExc_OSError, without_program(loaded.problem).c_str());
    } else {
      errno = error;
      PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
    }
    throw py::error_already_set();
  }
  if (!loaded.warning.empty()) {
    if (PyErr_WarnEx(PyExc_UserWarning, without_program(loaded.warning).c_str(), 1) != 0)
      throw py::error_already_set();
  }
  std::vector<card> cards;
  for (const node* n = q->front; n != nullptr; n = n->next) cards.push_back(n->data);
  return cards;
}

// The cards of a sequence of card texts; every item must be one.
std::vector<card> listed_cards(py::handle deck) {
  if (!py::isinstance<py::sequence>(deck))
    wrong_type("deck", "a deck file's path or a sequence of card texts", deck);
  std::vector<card> cards;
  for (py::handle item : deck) {
    if (!py::isinstance<py::str>(item)) wrong_type("a card of deck", "a str such as '10H'", item);
    const std::string text = item.cast<std::string>();
    if (!warlab::is_card_text(text))
      throw py::value_error("deck: '" + text +
                            "' is not a card text (a face and a suit, such as 10H)");
    cards.push_back(str2card(text.c_str()));
  }
  return cards;
}

// True and False are ints to Python, and NumPy's bools have __index__, but
// neither is a number that a count or a seed is given as.
bool is_bool(py::handle value) {
  if (PyBool_Check(value.ptr())) return true;
  if (PyLong_Check(value.ptr())) return false;
  return py::isinstance(value, py::module_::import("numpy").attr("bool_"));
}

bool is_path(py::handle deck) {
  return py::isinstance<py::str>(deck) || py::isinstance<py::bytes>(deck) ||
         py::hasattr(deck, "__fspath__");
}

}  // namespace

std::uint64_t count_arg(py::handle value, Arg arg, std::uint64_t min, std::uint64_t max) {
  if (is_bool(value)) wrong_type(arg.name, "an int", value);
  PyObject* index = PyNumber_Index(value.ptr());
  if (index == nullptr) {
    PyErr_Clear();
    wrong_type(arg.name, "an int", value);
  }
  const auto number = py::reinterpret_steal<py::int_>(index);
  const std::string text = py::str(py::handle(number)).cast<std::string>();
  if (less(number, py::int_(min)))
    throw py::value_error(std::string(arg.option) + ": '" + text + "' is too small (at least " +
                          std::to_string(min) + ")");
  if (less(py::int_(max), number))
    throw py::value_error(std::string(arg.option) + ": '" + text + "' is too large (at most " +
                          std::to_string(max) + ")");
  return number.cast<std::uint64_t>();
}

warlab::Rules rules_of(py::handle war_cards, py::handle return_order, py::handle short_rule) {
  warlab::Rules rules;
  rules.war_cards = static_cast<int>(count_arg(war_cards, {"war_cards", "--war-cards"}, 1,
                                               static_cast<std::uint64_t>(warlab::kMaxWarCards)));
  rules.order = word_arg(return_order, {"return_order", "--return"}, warlab::kReturnOrders).order;
  rules.when_short = word_arg(short_rule, {"short", "--short"}, warlab::kShortRules).rule;
  return rules;
}

warlab::Rules rules_arg(py::handle rules) {
  if (rules.is_none()) return warlab::Rules{};
  if (!py::isinstance<warlab::Rules>(rules)) wrong_type("rules", "a warplay.Rules or None", rules);
  return rules.cast<warlab::Rules>();
}

unsigned jobs_arg(py::handle jobs) {
  if (jobs.is_none())
    return static_cast<unsigned>(std::clamp<std::uint64_t>(warlab::usable_cpus(), 1, kMaxJobs));
  return static_cast<unsigned>(count_arg(jobs, {"jobs", "--jobs"}, 1, kMaxJobs));
}

int percent_arg(py::handle percent) {
  if (is_bool(percent)) wrong_type("percent", "an int", percent);
  PyObject* index = PyNumber_Index(percent.ptr());
  if (index == nullptr) {
    PyErr_Clear();
    wrong_type("percent", "an int", percent);
  }
  const auto number = py::reinterpret_steal<py::int_>(index);
  if (less(number, py::int_(1)) || less(py::int_(100), number))
    throw py::value_error("percent: " + py::str(py::handle(number)).cast<std::string>() +
                          " is not from 1 to 100");
  return number.cast<int>();
}

Shard shard_arg(py::handle shard) {
  if (shard.is_none()) return {};
  if (!py::isinstance<py::sequence>(shard) || py::isinstance<py::str>(shard) ||
      py::len(shard) != 2) {
    wrong_type("shard", "a pair (i, n)", shard);
  }
  const auto pair = py::reinterpret_borrow<py::sequence>(shard);
  const std::string text =
      py::str(pair[0]).cast<std::string>() + "/" + py::str(pair[1]).cast<std::string>();
  const std::string refusal = "--shard: '" + text + "' is not a shard I/N with 1 <= I <= N";
  Shard s;
  try {
    s.i = count_arg(pair[0], {"an item of shard", "--shard"}, 1, kMaxNumber);
    s.n = count_arg(pair[1], {"an item of shard", "--shard"}, 1, kMaxNumber);
  } catch (const py::value_error&) {
    throw py::value_error(refusal);
  }
  if (s.i > s.n) throw py::value_error(refusal);
  return s;
}

DeckArg deck_arg(py::handle ranks, py::handle suits, py::handle deck) {
  DeckArg d;
  const bool shaped = !ranks.is_none() || !suits.is_none();
  const std::uint64_t r =
      ranks.is_none() ? 13 : count_arg(ranks, {"ranks", "--ranks"}, 1, kMaxRanks);
  const std::uint64_t s =
      suits.is_none() ? 4 : count_arg(suits, {"suits", "--suits"}, 1, kMaxSuits);
  if (shaped && r * s > kMaxCards)
    throw py::value_error("--ranks times --suits is more than " + std::to_string(kMaxCards) +
                          " cards");
  if (shaped && !deck.is_none())
    throw py::value_error("--deck cannot be used with --ranks or --suits");
  d.chosen = shaped || !deck.is_none();
  if (shaped) {
    d.cards = warlab::standard_cards(static_cast<int>(r), static_cast<int>(s));
    d.options = "--ranks " + std::to_string(r) + " --suits " + std::to_string(s);
  } else if (deck.is_none()) {
    d.cards = warlab::standard_deck();
  } else if (is_path(deck)) {
    const std::string path =
        py::module_::import("os").attr("fsencode")(deck).cast<py::bytes>().cast<std::string>();
    d.cards = file_cards(path);
    d.options = "--deck '" + path + "'";
  } else {
    d.cards = listed_cards(deck);
    // No option gives a deck from a list again: say what it was.
    d.options = "a deck of " + std::to_string(d.cards.size()) + " cards";
  }
  if (d.cards.empty()) throw py::value_error("the deck has no cards");
  return d;
}

}  // namespace warplay_py
