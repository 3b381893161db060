// Deck files named on the command line.
#pragma once

#include <string>
#include <vector>

#include "pilekit.h"

namespace warplay {

// Opens the file and reads from it, so that a missing file, one without read
// permission and a directory are all caught before any game is played.
// Returns the empty text when the file can be read, and otherwise the
// message "warplay: cannot read 'NAME': <reason>" (no newline).
std::string check_readable(const std::string& name);

// Appends the cards of every file, in the order given, at the rear of deck
// (one read_deck each). The files should have passed check_readable.
void read_decks(const std::vector<std::string>& names, queue* deck);

}  // namespace warplay
