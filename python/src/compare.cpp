/*
 * Compares two warplay.Result objects from Python. side_of turns each one into a warlab::RunResult
 * by way of its JSON text and keeps its records beside it, so nothing here depends on the C++
 * types of module.cpp. compare then takes one of two ways: paired walks the record columns row by
 * row, and compare_unpaired uses the tallies alone. The outcome is kept in a ComparisonObject,
 * whose members render it anew at each call. register_compare binds both to the module.
 */
#include "compare.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arguments.h"
#include "docs.h"
#include "outputs/comparison.h"
#include "results/compare.h"
#include "results/outcomes.h"
#include "results/run_result.h"

namespace py = pybind11;

namespace warplay_py {

namespace {

using OptionalBool = Typed<"Optional[bool]">;
using OptionalNames = Typed<"Optional[Tuple[str, str]]">;

// A comparison and how it names A and B.
struct ComparisonObject {
  warlab::Comparison comparison;
  warlab::ComparedNames names;
};

// What compare reads of a warplay.Result: its whole result (through its
// JSON, which holds every figure of the tally) and its records, if any.
struct Side {
  warlab::RunResult run;
  py::object records;  // the dict of arrays, or None
};

Side side_of(const py::object& result, const py::object& result_type, const char* which) {
  // The binding takes any Python object, so the type is tested here, before an attribute is read;
  // None fails it too. Only 1 means yes: 0 is no and -1 a check that failed.
  if (PyObject_IsInstance(result.ptr(), result_type.ptr()) != 1)
    throw py::type_error(std::string("compare: ") + which + " must be a warplay.Result");
  std::string why;
  std::optional<warlab::RunResult> run =
      warlab::from_json(result.attr("to_json")().cast<std::string>(), why);
  if (!run) throw py::value_error(why);
  return {std::move(*run), result.attr("records")};
}

// A column of the records of A and of B, as contiguous arrays of T that view
// them: the int64 columns as uint64, the same bits (their values are below 2^63).
template <class T>
std::array<py::array_t<T>, 2> columns(const Side& a, const Side& b, const char* name) {
  const auto one = [name](const Side& s) {
    // The loop in paired indexes data() by row and ignores strides, so the view has to be
    // contiguous; ensure copies one that is not.
    return py::array_t<T, py::array::c_style>::ensure(
        s.records[name].attr("view")(py::dtype::of<T>()));
  };
  return {one(a), one(b)};
}

warlab::Comparison paired(const Side& a, const Side& b) {
  // Comes first because the column names below are chosen from A's kind alone: B must have the
  // same ones.
  if (const std::string why = warlab::pairing_problem(a.run, b.run); !why.empty())
    throw py::value_error("cannot compare: A and B are not the same games: " + why);
  const bool games = a.run.setup.kind == warlab::RunKind::games;
  const char* number_name = games ? "game" : "deal";
  using U = std::uint64_t;
  const auto numbers = columns<U>(a, b, number_name), battles = columns<U>(a, b, "battles"),
             wars = columns<U>(a, b, "wars");
  const auto winners = columns<std::uint8_t>(a, b, "winner");
  // Only a run of games has a seed column; a deal's record gets seed 0 below.
  const auto seeds = games ? std::optional(columns<U>(a, b, "seed")) : std::nullopt;
  const py::ssize_t rows = numbers[0].size();
  // The loop below reads every column up to rows without a bounds check, so each side's columns
  // must first agree with its number column, and then the two sides with each other.
  for (int i = 0; i < 2; ++i) {
    const py::ssize_t n = numbers[i].size();
    if (battles[i].size() != n || wars[i].size() != n || winners[i].size() != n ||
        (seeds && (*seeds)[i].size() != n))
      throw py::value_error("compare: the records' columns are not of one length");
  }
  if (numbers[1].size() != rows)
    throw py::value_error("cannot compare: A and B are not the same games: A has " +
                          std::to_string(rows) + " records, B " +
                          std::to_string(numbers[1].size()));
  warlab::PairedComparison pairs(a.run.setup.kind);
  std::string why;
  {
    // The loop touches only C++ objects and array memory that the locals above keep alive, so
    // other Python threads may run. A refusal is left in why and raised after the block, when the
    // GIL is held again.
    py::gil_scoped_release release;
    for (py::ssize_t r = 0; r < rows && why.empty(); ++r) {
      warlab::GameRecord record[2];
      for (int i = 0; i < 2; ++i) {
        const std::uint8_t code = winners[i].data()[r];
        // Tested before the cast, which would turn any byte into an Outcome. The break leaves only
        // the inner loop; the text in why then skips add and ends the outer loop.
        if (code >= warlab::kOutcomeCount) {
          why = "a winner code is no outcome's";
          break;
        }
        record[i] = {numbers[i].data()[r], seeds ? (*seeds)[i].data()[r] : 0,
                     static_cast<warlab::Outcome>(code), battles[i].data()[r], wars[i].data()[r]};
      }
      if (why.empty()) why = pairs.add(record[0], record[1]);
    }
  }
  if (!why.empty()) throw py::value_error("cannot compare: " + why);
  std::optional<warlab::Comparison> c = pairs.finish(why);
  if (!c) throw py::value_error("cannot compare: " + why);
  // pairs was told only the kind of run, so the setups of both sides are filled in here.
  c->setup_a = a.run.setup;
  c->setup_b = b.run.setup;
  return std::move(*c);
}

ComparisonObject compare(const ResultObject& a, const ResultObject& b,
                         const OptionalBool& paired_arg, const OptionalNames& names,
                         const py::object& result_type) {
  const Side sa = side_of(a, result_type, "a");
  const Side sb = side_of(b, result_type, "b");
  const bool have_records = !sa.records.is_none() && !sb.records.is_none();
  // None pairs when both sides have records and otherwise falls back to the tallies without
  // notice; False takes the tallies even when records are there; True with records missing on
  // either side is refused below.
  const bool pair = paired_arg.is_none() ? have_records : paired_arg.cast<bool>();
  if (pair && !have_records)
    throw py::value_error(
        "paired=True needs the records of both results: a result read from JSON or merged, or "
        "played with records=False, has none");
  ComparisonObject out;
  if (!names.is_none()) {
    // Any sequence of strings converts, a list as well as a tuple, so the length has to be
    // checked.
    const auto given = names.cast<std::vector<std::string>>();
    if (given.size() != 2) throw py::value_error("names: two names, for A and B");
    out.names = {given[0], given[1]};
  } else {
    out.names = {"", ""};
  }
  if (pair) {
    out.comparison = paired(sa, sb);
    return out;
  }
  std::string why;
  std::optional<warlab::Comparison> c = warlab::compare_unpaired(sa.run, sb.run, why);
  if (!c) throw py::value_error("cannot compare: " + why);
  out.comparison = std::move(*c);
  return out;
}

// The comparison's figures as warplay compare --json has them (a figure that
// cannot be had is None), read back by Python's json module: one source of
// every key. Each interval is a tuple.
py::dict figures_of(const ComparisonObject& c) {
  // Made afresh at each call, so a caller who changes the dict does not change the comparison.
  py::dict doc = py::module_::import("json").attr("loads")(
      warlab::comparison_json(c.comparison, c.names, "warplay " WARPLAY_VERSION));
  for (auto item : py::dict(doc["measures"])) {
    // This is the dict inside doc, not a copy, so replacing ci95 in it changes what is returned.
    py::dict measure = py::reinterpret_borrow<py::dict>(item.second);
    measure["ci95"] = py::tuple(measure["ci95"]);
  }
  return doc;
}

// A figure of the comparison's JSON, None where the JSON has none.
py::object figure(const ComparisonObject& c, const char* key) {
  const py::dict doc = figures_of(c);
  return doc.contains(key) ? py::object(doc[key]) : py::none();
}

}  // namespace

void register_compare(py::module_& m) {
  py::class_<ComparisonObject> cls(m, "Comparison", docs::compare::kClass);
  cls.attr("__module__") = "warplay";
  cls.def_property_readonly(
         "paired", [](const ComparisonObject& c) { return c.comparison.paired; },
         docs::compare::kPaired)
      .def_property_readonly(
          "method", [](const ComparisonObject& c) { return warlab::methods_of(c.comparison); },
          docs::compare::kMethod)
      .def_property_readonly(
          "measures", [](const ComparisonObject& c) { return figure(c, "measures"); },
          docs::compare::kMeasures)
      .def_property_readonly(
          "joint", [](const ComparisonObject& c) { return figure(c, "joint"); },
          docs::compare::kJoint)
      .def_property_readonly(
          "ended_in_both", [](const ComparisonObject& c) { return figure(c, "ended_in_both"); },
          docs::compare::kEndedInBoth)
      .def(
          "summary",
          [](const ComparisonObject& c) {
            return warlab::format_comparison(c.comparison, c.names);
          },
          docs::compare::kSummary)
      .def(
          "to_json",
          [](const ComparisonObject& c) {
            return warlab::comparison_json(c.comparison, c.names, "warplay " WARPLAY_VERSION);
          },
          docs::compare::kToJson)
      .def(
          "plot",
          [](const ComparisonObject& c) { return warlab::comparison_plot(c.comparison, c.names); },
          docs::compare::kPlot)
      .def("__repr__", [](const ComparisonObject& c) {
        const std::string text = warlab::format_comparison(c.comparison, c.names);
        // The first line only; without a newline find gives npos and substr takes the whole text.
        return "<warplay.Comparison: " + text.substr(0, text.find('\n')) + ">";
      });

  // The Result class, looked up at each call rather than held by the
  // function, which outlives the interpreter's objects at exit.
  const std::string module_name = m.attr("__name__").cast<std::string>();
  m.def(
      "compare",
      [module_name](const ResultObject& a, const ResultObject& b, const OptionalBool& paired,
                    const OptionalNames& names) {
        // Result is found by attribute in the module that m was at registration, so that module
        // must keep the class under this name.
        return compare(a, b, paired, names,
                       py::module_::import(module_name.c_str()).attr("Result"));
      },
      docs::compare::kCall, py::arg("a"), py::arg("b"), py::kw_only(),
      py::arg("paired") = py::none(), py::arg("names") = py::none());
}

}  // namespace warplay_py
