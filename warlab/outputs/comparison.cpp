/*
 * Renders one finished comparison of runs A and B in three forms: text with aligned tables, a
 * one-line JSON object and an SVG overlay plot. Small helpers turn single numbers, names and rule
 * options into text or JSON, and the three public functions put the pieces together. Estimates,
 * intervals and p-values are taken from the comparison as they are; what is computed here is
 * layout, the means of the plotted series and the games left out. Nothing is kept between calls.
 */
#include "outputs/comparison.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "outputs/summary.h"
#include "overlay.h"

namespace warlab {

namespace {

using nlohmann::json;
using u64 = std::uint64_t;

// Relies on the shares being numbered from 0, before the means, with one entry in kShareOutcomes
// for each share; a mean numbered among them would be printed as a percentage.
bool is_share(Measure m) { return static_cast<std::size_t>(m) < std::size(kShareOutcomes); }

std::string printed(const char* format, double x) {
  char text[64];
  std::snprintf(text, sizeof text, format, x);
  return text;
}

// A share in percent, a mean, or a signed difference of either; "-" for
// what cannot be had.
std::string value_text(Measure m, double x, bool sign) {
  if (std::isnan(x)) return "-";
  // Shares are held as fractions: 0.4567 prints as 45.670%, and a difference of 0.0123 as +1.230%,
  // which is in percentage points.
  if (is_share(m)) return printed(sign ? "%+.3f%%" : "%.3f%%", 100 * x);
  return printed(sign ? "%+.3f" : "%.3f", x);
}

std::string p_text(double p) {
  if (std::isnan(p)) return "-";
  // Catches zero too, so a p-value that underflowed is shown as a bound and not as 0.
  if (p < 1e-300) return "<1e-300";
  return printed("%.2g", p);
}

std::string padded(const std::string& text, std::size_t width, bool left) {
  // Text that already fills the width is returned whole, not cut, which also keeps the subtraction
  // below from wrapping round.
  if (text.size() >= width) return text;
  const std::string fill(width - text.size(), ' ');
  return left ? text + fill : fill + text;
}

const char* unit_of(const Comparison& c) { return c.kind == RunKind::games ? "game" : "deal"; }

// "'a.json', rules: --war-cards 2": the name where there is one, the rules
// where they are known.
std::string about(const std::string& name, const std::optional<RunSetup>& setup) {
  std::string text = name.empty() ? "" : "'" + name + "'";
  if (setup) {
    const std::string rules = setup->rule_options();
    // rule_options() brings its own leading blank, so none follows the colon; side_json strips the
    // same blank.
    text += (text.empty() ? "" : ", ") +
            (rules.empty() ? std::string("the default rules") : "rules:" + rules);
  }
  return text.empty() ? "-" : text;
}

// text broken into lines of at most kTextWidth columns at blanks, each
// after the first indented by two.
constexpr std::size_t kTextWidth = 79;
std::string wrapped(const std::string& text) {
  std::string out, line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    // The 1 is the blank that would join the word: a line of 70 columns still takes a word of 8
    // (79 in all), while one of 9 starts the next line.
    if (!line.empty() && line.size() + 1 + word.size() > kTextWidth) {
      out += line + "\n";
      // The bare indent doubles as the mark of a fresh line: the test below adds no joining blank
      // after it, so words start in the third column.
      line = "  ";
    } else if (!line.empty() && line != "  ") {
      line += ' ';
    }
    line += word;
    at = end + 1;
  }
  return out + line + "\n";
}

void append_table(std::string& text, const Comparison& c) {
  struct Row {
    std::string cells[7];
  };
  // Every cell is made as text first, since the width of a column is known only when all its rows,
  // the heading included, have been seen.
  std::vector<Row> rows;
  rows.push_back(Row{{"", "A", "B", "B - A", "95% interval of B - A", "p-value", "method"}});
  for (const MeasureWords& w : kMeasures) {
    const Estimate& e = c[w.measure];
    const std::string interval = std::isnan(e.low) ? "-"
                                                   : value_text(w.measure, e.low, true) + " to " +
                                                         value_text(w.measure, e.high, true);
    rows.push_back(
        Row{{w.label, value_text(w.measure, e.a, false), value_text(w.measure, e.b, false),
             value_text(w.measure, e.difference, true), interval, p_text(e.p_value),
             words_of(e.method).label}});
  }
  std::size_t widths[7] = {};
  for (const Row& r : rows) {
    for (std::size_t i = 0; i < 7; ++i) widths[i] = std::max(widths[i], r.cells[i].size());
  }
  for (const Row& r : rows) {
    std::string line;
    for (std::size_t i = 0; i < 7; ++i) {
      if (i > 0) line += "  ";
      // The first column is flush left and the middle ones flush right; the last is not padded,
      // and the loop after this strips the blanks that an empty last cell would leave.
      line += i == 6 ? r.cells[i] : padded(r.cells[i], widths[i], i == 0);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
}

// The joint table: A's outcome down, B's across, for the outcomes that
// occur under either (the four of the measures always).
void append_joint(std::string& text, const Comparison& c) {
  std::vector<std::size_t> shown;
  for (std::size_t i = 0; i < kOutcomeCount; ++i) {
    bool any = i < std::size(kShareOutcomes);
    // Looks along row i and down column i, so an outcome seen only under B still gets its row and
    // the table stays square. Starting true for the first indexes assumes that kOutcomes begins
    // with the outcomes of the shares.
    for (std::size_t j = 0; j < kOutcomeCount; ++j) any = any || c.joint[i][j] || c.joint[j][i];
    if (any) shown.push_back(i);
  }
  std::size_t label = 0, cell = 0;
  for (const std::size_t i : shown) {
    label = std::max(label, std::strlen(kOutcomes[i].label));
    cell = std::max(cell, std::strlen(kOutcomes[i].label));
    for (const std::size_t j : shown) cell = std::max(cell, std::to_string(c.joint[i][j]).size());
  }
  text += "outcomes of each " + std::string(unit_of(c)) + ", under A down and under B across:\n";
  std::string head = "  " + std::string(label, ' ');
  for (const std::size_t j : shown) head += "  " + padded(kOutcomes[j].label, cell, false);
  text += head + "\n";
  for (const std::size_t i : shown) {
    std::string line = "  " + padded(kOutcomes[i].label, label, true);
    for (const std::size_t j : shown)
      line += "  " + padded(std::to_string(c.joint[i][j]), cell, false);
    text += line + "\n";
  }
}

// NaN and infinity have no form as JSON numbers, so both become null.
json number_or_null(double x) { return std::isfinite(x) ? json(x) : json(nullptr); }

json side_json(const std::string& name, u64 games, const std::optional<RunSetup>& setup) {
  json side = {{"name", name.empty() ? json(nullptr) : json(name)}, {"games", games}};
  if (setup) {
    // substr(1) drops the leading blank of the options; on an empty string it would throw, hence
    // the test.
    side["rules"] = setup->rule_options().empty() ? "" : setup->rule_options().substr(1);
    // Written as a string, a seed above 2^53 keeps all its digits in readers that hold numbers as
    // doubles.
    if (setup->kind == RunKind::games) side["seed"] = std::to_string(setup->seed);
    side["deck_options"] = setup->deck_options;
  }
  return side;
}

}  // namespace

std::string format_comparison(const Comparison& c, const ComparedNames& names) {
  const char* unit = unit_of(c);
  std::string text;
  if (c.paired) {
    text += "paired comparison of " + count_of(c.games_a, unit) + ", " + unit + " by " + unit +
            (c.kind == RunKind::games ? ": equal seeds deal the same decks under every rule set\n"
                                      : ": the numbers of the deals are the same under every "
                                        "rule set\n");
  } else {
    text += "unpaired comparison of " + count_of(c.games_a, unit) + " (A) and " +
            count_of(c.games_b, unit) + " (B)\n";
  }
  text += "A: " + about(names.a, c.setup_a) + "\n";
  text += "B: " + about(names.b, c.setup_b) + "\n";
  append_table(text, c);
  const Estimate& battles = c[Measure::battles_mean];
  if (c.paired) {
    text += "battles and wars: of the " + count_of(c.ended_both, unit) +
            " that end under both rule sets\n";
    append_joint(text, c);
  } else {
    text += "battles and wars: of the " + std::string(unit) + "s that end, " +
            std::to_string(battles.games_a) + " of A and " + std::to_string(battles.games_b) +
            " of B\n";
  }
  if (c.same_games) {
    text += wrapped("note: A and B are the same " + std::string(unit) +
                    "s (the same deck, seed and numbers): the comparison of their records "
                    "(--records) is paired, and more precise");
  }
  if (c.kind == RunKind::all_deals) {
    text += wrapped(
        "note: every deal of a deck is the whole population, so the differences are exact; "
        "the intervals and p-values treat the deals as a sample");
  }
  text += wrapped("methods: " + methods_of(c));
  return text;
}

std::string comparison_json(const Comparison& c, const ComparedNames& names,
                            std::string_view program) {
  // json keeps its keys sorted, so the order of the assignments here does not show in the output.
  json doc;
  doc["format"] = "warplay comparison";
  doc["version"] = 1;
  doc["program"] = std::string(program);
  doc["paired"] = c.paired;
  doc["kind"] = c.kind == RunKind::games ? "games" : "all-deals";
  doc["method"] = methods_of(c);
  doc["a"] = side_json(names.a, c.games_a, c.setup_a);
  doc["b"] = side_json(names.b, c.games_b, c.setup_b);
  if (c.paired) doc["ended_in_both"] = c.ended_both;
  json measures = json::object();
  for (const MeasureWords& w : kMeasures) {
    const Estimate& e = c[w.measure];
    json m = {{"a", number_or_null(e.a)},
              {"b", number_or_null(e.b)},
              {"difference", number_or_null(e.difference)},
              {"ci95", json::array({number_or_null(e.low), number_or_null(e.high)})},
              {"p_value", number_or_null(e.p_value)},
              {"method", words_of(e.method).key},
              {"statistic", number_or_null(e.statistic)},
              {"df", number_or_null(e.df)},
              {"games_a", e.games_a},
              {"games_b", e.games_b}};
    // These counts need each game's outcome under both runs, which only a paired comparison has.
    if (c.paired && is_share(w.measure)) {
      m["a_only"] = e.a_only;
      m["b_only"] = e.b_only;
      m["both"] = e.both;
    }
    measures[w.key] = std::move(m);
  }
  doc["measures"] = std::move(measures);
  if (c.paired) {
    json joint = json::object();
    // Unlike the text table, this keeps outcomes that did not occur, with zeros, so the keys are
    // the same for every paired comparison.
    for (std::size_t i = 0; i < kOutcomeCount; ++i) {
      json row = json::object();
      for (std::size_t j = 0; j < kOutcomeCount; ++j) row[kOutcomes[j].word] = c.joint[i][j];
      joint[kOutcomes[i].word] = std::move(row);
    }
    doc["joint"] = std::move(joint);
  }
  return doc.dump() + "\n";
}

std::string comparison_plot(const Comparison& c, const ComparedNames& names) {
  const char* unit = unit_of(c);
  svgplot::Overlay o;
  o.title = c.paired ? "battles per " + std::string(unit) + " of the same " +
                           count_of(c.games_a, unit) + " under A and B"
                     : "battles per " + std::string(unit) + " of A (" + count_of(c.games_a, unit) +
                           ") and B (" + count_of(c.games_b, unit) + ")";
  const auto series = [&](const char* side, const std::string& name,
                          const std::optional<RunSetup>& setup, const Distribution& d) {
    svgplot::Series s;
    s.label = std::string(side) + ": " + about(name, setup);
    d.for_each([&](u64 v, u64 n) { s.counts.emplace_back(v, n); });
    long double sum = 0;
    // The cast comes before the product, so that neither it nor the sum can wrap at 64 bits.
    d.for_each([&](u64 v, u64 n) { sum += static_cast<long double>(v) * n; });
    // Three games of 10 battles and one of 30 give 60 / 4 = 15; the test avoids dividing by zero
    // when no game ended.
    s.mean = d.count() == 0 ? 0 : static_cast<double>(sum / d.count());
    return s;
  };
  o.first = series("A", names.a, c.setup_a, c.battles_a);
  o.second = series("B", names.b, c.setup_b, c.battles_b);
  // battles_a holds the games that end, so the rest are those left out; the subtraction is
  // unsigned and needs count() to be at most games_a.
  const u64 left_a = c.games_a - c.battles_a.count();
  const u64 left_b = c.games_b - c.battles_b.count();
  o.x_label = "battles per " + std::string(unit) + " that ends";
  if (left_a > 0 || left_b > 0) {
    o.x_label += " (left out, as they do not end: " + std::to_string(left_a) + " of A, " +
                 std::to_string(left_b) + " of B)";
  }
  o.y_label = "share of the " + std::string(unit) + "s that end (%)";
  return svgplot::render_overlay_svg(o);
}

}  // namespace warlab
