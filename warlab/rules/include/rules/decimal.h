// The one reader of decimal numbers in the laboratory's command lines and
// files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace warlab {

// The decimal number of text, in [min, max]: digits only, no sign, no base
// prefix, no blank. Returns the empty text and sets value, or says why the
// text was refused ("'x' is not a whole number (digits 0-9 only)", "... is
// too large (at most MAX)", "... is too small (at least MIN)", "a number
// is needed"), leaving value as it was.
std::string parse_count(std::string_view text, std::uint64_t min, std::uint64_t max,
                        std::uint64_t& value);

}  // namespace warlab
