// Deck files named on the command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pilekit.h"

namespace warlab {

// The cards of deck files, read once each (so that pipes, FIFOs and
// standard input work as well as plain files), before anything is played.
struct LoadedDecks {
  // Empty when every file was read; else "cannot read 'NAME': <reason>"
  // (no program name, no newline) for the first file that could not be.
  std::string problem;
  int error = 0;  // the errno behind problem (EFBIG for a file too large), 0 when none
  // Empty, or one line (no program name, no newline) saying how many
  // tokens are not card texts (an optional sign, digits and one character)
  // and where the first of them is. Such tokens are still read as
  // read_deck reads them.
  std::string warning;
};

// Reads every file, in the order given ("-" is standard input), and
// appends its cards at the rear of deck through read_deck. When a file
// cannot be read, nothing is appended.
LoadedDecks load_decks(const std::vector<std::string>& names, queue* deck);

// The most bytes a deck file or a JSON result may hold: far above any real
// one (a deck of ten million cards takes about 50 MiB), and a bound on what
// a mistaken input such as /dev/zero can make the program hold.
inline constexpr std::size_t kMaxInputBytes = std::size_t{256} << 20;

// Reads the whole file ("-" is standard input) into bytes; returns 0 or the
// errno of the failure, EFBIG for a file larger than kMaxInputBytes. A FIFO
// without a writer is waited for, as any reader of a FIFO waits.
int read_whole_file(const std::string& name, std::string& bytes);

// The message (no program name, no newline) for a file that could not be
// read: "cannot read 'NAME': <reason>", or that it is too large.
std::string read_problem(const std::string& name, int error);

// Whether token is a card text: an optional sign, one or more digits and
// one character that is not a digit.
bool is_card_text(const std::string& token);

}  // namespace warlab
