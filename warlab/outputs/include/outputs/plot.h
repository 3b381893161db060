// The distribution of battles per game of a run, drawn as SVG.
#pragma once

#include <string>

#include "results/run_result.h"

namespace warlab {

// The histogram of battles per game (of the games or deals that end), with
// the mean and the median marked; the title says what was run.
std::string plot_of(const RunResult& result);

}  // namespace warlab
