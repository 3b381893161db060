// The closing line of one game, as the logging engine ends its log.
#pragma once

#include <string>

#include "engine.h"

namespace warlab {

// The line (ended by a newline) that playwar closes a game with, for a
// result of the compact engine, such as "P1 wins 120 battles 7 wars", with
// the engine's 64-bit counts (playwar's own are ints that wrap past 2^31).
std::string closing_line(const fastwar::Result& result);

}  // namespace warlab
