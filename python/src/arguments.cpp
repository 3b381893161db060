/*
 * Turns the Python arguments of a call into the library's C++ values, or raises the Python
 * exception that tells the caller what is wrong. Numbers take their range, and words their allowed
 * set, from a row of the library's option table, so a refusal names the option as the command line
 * does. A value of the wrong type ends in TypeError, one outside the range or the set in
 * ValueError, and a failed system call in OSError. Nearly every function calls into the
 * interpreter, so the caller must hold the GIL.
 */
#include "arguments.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <stdexcept>

#include "decks/deck.h"
#include "decks/deck_files.h"
#include "request/options.h"
#include "runs/cpus.h"

namespace warplay_py {

namespace {

constexpr std::uint64_t kMaxNumber = std::numeric_limits<std::uint64_t>::max();

// The option of the library's table that each Count stands for, in the
// order of Count: the keyword's name, the range and the words of a
// refusal all come from the table's row.
constexpr const char* kCountOptions[] = {"--games", "--seed",  "--first",     "--deals",
                                         "--ranks", "--suits", "--war-cards", "--jobs"};

// The check on python lets callers put that keyword into a message without testing it for null. A
// missing row is a mistake in the program, not in the argument, hence logic_error, which pybind11
// turns into RuntimeError.
const warlab::OptionInfo& option_row(const char* option) {
  const warlab::OptionInfo* row = warlab::option_of(option);
  if (row == nullptr || row->python == nullptr)
    throw std::logic_error(std::string("no option ") + option + " for Python in the table");
  return *row;
}

std::string text_of(py::handle value) { return py::str(value).cast<std::string>(); }

// The type's bare name ends the message, as in "percent must be an int, not str".
[[noreturn]] void wrong_type(const char* name, const char* wanted, py::handle value) {
  throw py::type_error(std::string(name) + " must be " + wanted + ", not " +
                       text_of(py::type::handle_of(value).attr("__name__")));
}

// The int that value gives. True and False are ints to Python, and NumPy's
// bools have __index__, but neither is a number that a count is given as.
py::int_ int_arg(py::handle value, const char* name) {
  // The test for a Python int comes before the import, so plain ints never load NumPy.
  const bool is_bool = PyBool_Check(value.ptr()) ||
                       (!PyLong_Check(value.ptr()) &&
                        py::isinstance(value, py::module_::import("numpy").attr("bool_")));
  PyObject* index = is_bool ? nullptr : PyNumber_Index(value.ptr());
  if (index == nullptr) {
    // The error that PyNumber_Index left must be gone before wrong_type calls into Python again.
    PyErr_Clear();
    wrong_type(name, "an int", value);
  }
  // PyNumber_Index returned a new reference; stealing it hands over ownership, where borrowing
  // would leak it.
  return py::reinterpret_steal<py::int_>(index);
}

// The bounds are compared as Python ints, which have no size limit, and only then is the number
// converted. So -1 or 2**70 gets a refusal naming the bound instead of a failed cast.
std::uint64_t number_arg(py::handle value, const warlab::OptionInfo& row) {
  const py::int_ number = int_arg(value, row.python);
  const auto refusal = [&](const char* how, std::uint64_t bound) {
    return py::value_error(std::string(row.name) + ": '" + text_of(number) + "' is too " + how +
                           std::to_string(bound) + ")");
  };
  if (number < py::int_(row.min)) throw refusal("small (at least ", row.min);
  if (py::int_(row.max) < number) throw refusal("large (at most ", row.max);
  return number.cast<std::uint64_t>();
}

// The row whose word value is, among the words the table allows for
// option, or a refusal as warplay's option check words it: "--return: 'up'
// is not one of loser-first, ...".
template <class Row, std::size_t N>
const Row& word_arg(py::handle value, const char* option, const Row (&rows)[N]) {
  const warlab::OptionInfo& info = option_row(option);
  if (!py::isinstance<py::str>(value)) wrong_type(info.python, "a str", value);
  const std::string word = value.cast<std::string>();
  std::string list;
  for (const std::string& allowed : info.words) list += (list.empty() ? "" : ", ") + allowed;
  for (const Row& row : rows) {
    // A word needs both a row, which gives its C++ value, and a place in the table's list; a row
    // the table does not allow for this option is refused.
    if (word == row.word &&
        std::find(info.words.begin(), info.words.end(), word) != info.words.end())
      return row;
  }
  throw py::value_error(std::string(option) + ": '" + word + "' is not one of " + list);
}

// The cards of a deck file, read as warplay reads --deck: a file too large is
// refused (ValueError) in warplay's words, one that cannot be read raises OSError.
std::vector<card> file_cards(const std::string& path) {
  // The queue is freed on every way out, including the throws below.
  const std::unique_ptr<queue, void (*)(queue*)> q(new_queue(), &queue_free);
  const warlab::LoadedDecks loaded = warlab::load_decks({path}, q.get());
  if (loaded.error == EFBIG) throw py::value_error(loaded.problem);
  if (loaded.error != 0) raise_os_error(loaded.error, &path);
  // A nonzero result means that Python's warning filters turned the warning into an exception,
  // which is already set and only has to be passed on.
  if (!loaded.warning.empty() && PyErr_WarnEx(PyExc_UserWarning, loaded.warning.c_str(), 1) != 0)
    throw py::error_already_set();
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
    // This test must come before str2card, which refuses nothing: it reads "abc" as face 0 with a
    // zero suit.
    if (!warlab::is_card_text(text))
      throw py::value_error("deck: '" + text +
                            "' is not a card text (a face and a suit, such as 10H)");
    cards.push_back(str2card(text.c_str()));
  }
  return cards;
}

}  // namespace

std::uint64_t count_arg(py::handle value, Count count) {
  return number_arg(value, option_row(kCountOptions[static_cast<std::size_t>(count)]));
}

warlab::Rules rules_of(Int war_cards, Str return_order, Str short_rule) {
  warlab::Rules rules;
  // The narrowing to int relies on the table's maximum for this option fitting an int.
  rules.war_cards = static_cast<int>(count_arg(war_cards, Count::war_cards));
  rules.order = word_arg(return_order, "--return", warlab::kReturnOrders).order;
  rules.when_short = word_arg(short_rule, "--short", warlab::kShortRules).rule;
  return rules;
}

warlab::Rules rules_arg(py::handle rules) {
  if (rules.is_none()) return warlab::Rules{};
  if (!py::isinstance<warlab::Rules>(rules)) wrong_type("rules", "a warplay.Rules or None", rules);
  return rules.cast<warlab::Rules>();
}

unsigned jobs_arg(py::handle jobs) {
  // The CPU count is clamped silently to 1 through kMaxJobs, while a number the caller gave is
  // refused when out of range.
  return static_cast<unsigned>(
      jobs.is_none() ? std::clamp<std::uint64_t>(warlab::usable_cpus(), 1, warlab::kMaxJobs)
                     : count_arg(jobs, Count::jobs));
}

warlab::Layout layout_arg(py::handle layout) {
  struct LayoutWord {
    warlab::Layout layout;
    const char* word;
  };
  static const LayoutWord kLayouts[] = {
      {warlab::Layout::ranges, warlab::layout_word(warlab::Layout::ranges)},
      {warlab::Layout::mirrors, warlab::layout_word(warlab::Layout::mirrors)}};
  return word_arg(layout, "--layout", kLayouts).layout;
}

std::pair<std::uint64_t, std::uint64_t> shard_arg(py::handle shard) {
  if (shard.is_none()) return {1, 1};
  // A str is excluded by name because "12" is also a sequence of length 2.
  if (!py::isinstance<py::sequence>(shard) || py::isinstance<py::str>(shard) || py::len(shard) != 2)
    wrong_type("shard", "a pair (i, n)", shard);
  const auto pair = py::reinterpret_borrow<py::sequence>(shard);
  const std::string refusal = "--shard: '" + text_of(pair[0]) + "/" + text_of(pair[1]) +
                              "' is not a shard I/N with 1 <= I <= N";
  // This is a copy, so the changes below leave the library's table as it is.
  warlab::OptionInfo item = option_row("--shard");  // I and N: 1 and up
  item.python = "an item of shard";
  item.min = 1;
  item.max = kMaxNumber;
  // Two failures end in the same refusal: (0, 2) throws value_error in number_arg and is caught,
  // while (3, 2) passes both range checks and fails i <= n. A TypeError for an item such as "a" is
  // not caught and reaches the caller.
  try {
    const std::uint64_t i = number_arg(pair[0], item), n = number_arg(pair[1], item);
    if (i <= n) return {i, n};
  } catch (const py::value_error&) {  // an item out of range: refused as the pair
  }
  throw py::value_error(refusal);
}

int percent_arg(py::handle percent) {
  const py::int_ number = int_arg(percent, "percent");
  // Compared before the cast, so a huge int is refused with this message too.
  if (number < py::int_(1) || py::int_(100) < number)
    throw py::value_error("percent: " + text_of(number) + " is not from 1 to 100");
  return number.cast<int>();
}

py::object progress_arg(py::handle progress) {
  if (!progress.is_none() && PyCallable_Check(progress.ptr()) == 0)
    throw py::type_error("progress must be callable or None");
  return py::reinterpret_borrow<py::object>(progress);
}

std::string path_arg(py::handle path) {
  // os.fsencode takes str, bytes and path objects and gives the bytes the file system uses, so
  // names that are not valid UTF-8 can be opened.
  return py::module_::import("os").attr("fsencode")(path).cast<py::bytes>().cast<std::string>();
}

DeckArg deck_arg(py::handle ranks, py::handle suits, py::handle deck, bool every_deal) {
  const bool shaped = !ranks.is_none() || !suits.is_none();
  // Either dimension may be left out: ranks=5 alone gives 5 * 4 = 20 cards.
  const std::uint64_t r = ranks.is_none() ? 13 : count_arg(ranks, Count::ranks);
  const std::uint64_t s = suits.is_none() ? 4 : count_arg(suits, Count::suits);
  if (shaped && r * s > warlab::kMaxCards)
    throw py::value_error("--ranks times --suits is more than " +
                          std::to_string(warlab::kMaxCards) + " cards");
  if (shaped && !deck.is_none())
    throw py::value_error("--deck cannot be used with --ranks or --suits");
  DeckArg d;
  if (shaped) {
    d.cards = warlab::standard_cards(static_cast<int>(r), static_cast<int>(s));
    d.options = "--ranks " + std::to_string(r) + " --suits " + std::to_string(s);
  } else if (deck.is_none()) {
    if (every_deal)
      throw py::value_error("--all-deals needs a small deck: --ranks R --suits S, or --deck FILE");
    d.cards = warlab::standard_deck();
  } else if (py::isinstance<py::str>(deck) || py::isinstance<py::bytes>(deck) ||
             py::hasattr(deck, "__fspath__")) {
    // str and bytes are sequences too, so they must be taken as paths before the branch that reads
    // a list of card texts.
    const std::string path = path_arg(deck);
    d.cards = file_cards(path);
    d.options = "--deck '" + path + "'";
  } else {
    d.cards = listed_cards(deck);
    // No option gives a deck from a list again: say what it was.
    d.options = "a deck of " + std::to_string(d.cards.size()) + " cards";
  }
  // Checked once for all sources, so an empty list and a file without cards are both refused here.
  if (d.cards.empty()) throw py::value_error("the deck has no cards");
  return d;
}

void raise_os_error(int error, const std::string* name) {
  // PyErr_SetFromErrno and its variant read errno, so it is set right before them. Python picks
  // the subclass from it, such as FileNotFoundError for ENOENT. Both return null, hence the
  // discarded result.
  errno = error;
  static_cast<void>(name != nullptr ? PyErr_SetFromErrnoWithFilename(PyExc_OSError, name->c_str())
                                    : PyErr_SetFromErrno(PyExc_OSError));
  throw py::error_already_set();
}

}  // namespace warplay_py
