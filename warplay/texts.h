// warplay's own words on its command line.
#pragma once

#include "request/options.h"

namespace warplay {

// The program's name, version line and help texts.
warlab::CommandTexts command_texts();

}  // namespace warplay
