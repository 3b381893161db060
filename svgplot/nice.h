// The steps that bins and axis ticks are made of: 1, 2 and 5 times a power
// of ten.
#pragma once

#include <cstdint>

namespace svgplot {

// The next step after w, itself a step: 1, 2, 5, 10, 20, 50, ... The caller
// keeps w at most 10^19 so that the result does not wrap.
inline std::uint64_t next_nice(std::uint64_t w) {
  std::uint64_t decade = 1;
  while (w / decade >= 10) decade *= 10;
  return w / decade == 2 ? w / 2 * 5 : w * 2;
}

}  // namespace svgplot
