/*
 * Fills an svgplot histogram from a result's tally and renders it, taking the title from the first
 * line of format_summary() so that plot and summary describe the run alike.
 */
#include "outputs/plot.h"

#include "histogram.h"
#include "outputs/summary.h"

namespace warlab {

std::string plot_of(const RunResult& result) {
  const Tally& tally = result.tally;
  const bool games = result.setup.kind == RunKind::games;
  svgplot::Histogram h;
  const std::string summary = format_summary(result);
  h.title = summary.substr(0, summary.find('\n'));
  if (const std::string rules = result.setup.rule_options(); !rules.empty())
    h.title += ", rules:" + rules;
  const char* unit = games ? "game" : "deal";
  h.x_label = std::string("battles per ") + unit;
  // Games without an end have no bar, so the axis label tells how many are left out.
  if (const std::uint64_t left_out = tally.games() - tally.ended(); left_out > 0) {
    h.x_label += " that ends (" + count_of(left_out, unit) + " that " +
                 (left_out == 1 ? "does" : "do") + " not end left out)";
  }
  h.y_label = games ? "games" : "deals";
  tally.battles().for_each([&](std::uint64_t v, std::uint64_t n) { h.counts.emplace_back(v, n); });
  // The mean is over ended games only; with none, 0 avoids dividing by zero.
  h.mean = tally.ended() == 0
               ? 0
               : static_cast<double>(tally.total_battles()) / static_cast<double>(tally.ended());
  h.median = tally.battles_percentile(50);
  return svgplot::render_svg(h);
}

}  // namespace warlab
