// The comparison of two runs (results/compare.h) as a person reads it, as
// JSON, and as a plot. Texts only: the caller writes them where it likes.
// The same comparison always gives the same bytes.
#pragma once

#include <string>
#include <string_view>

#include "results/compare.h"

namespace warlab {

// How the text, the JSON and the plot name A and B: their files (or any
// name the caller gives).
struct ComparedNames {
  std::string a = "A";
  std::string b = "B";
};

// The text: what was compared, a table of the measures (A, B, B - A, its
// 95% interval, the p-value and the method of each), what the means are
// over, the joint table of outcomes when paired, and the methods in words.
std::string format_comparison(const Comparison& c, const ComparedNames& names);

// The comparison as one JSON object on one line, ending with a newline:
//   format "warplay comparison", version 1, program,
//   paired (true/false), kind ("games" or "all-deals"), method (the
//   methods in words), a and b ({name, games, and rules and seed where
//   they are known}), ended_in_both (paired only),
//   measures: player1, player2, drawn, never_ending, battles_mean and
//   wars_mean, each {a, b, difference, ci95: [low, high], p_value, method
//   (the key of kMethods), statistic, df, games_a, games_b, and for paired
//   shares a_only, b_only, both}, a number that cannot be had being null;
//   joint (paired only): {A's outcome: {B's outcome: games}} for every
//   outcome.
std::string comparison_json(const Comparison& c, const ComparedNames& names,
                            std::string_view program);

// The two distributions of battles per game that ends, A's as bars and B's
// as an outline over them, each as shares of its own games; the axis says
// how many games of each that do not end are left out.
std::string comparison_plot(const Comparison& c, const ComparedNames& names);

}  // namespace warlab
