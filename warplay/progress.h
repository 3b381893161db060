// A one-line progress bar for a terminal, redrawn in place.
#pragma once

#include <cstdint>
#include <cstdio>

namespace warplay {

class ProgressBar {
 public:
  // Draws on terminal (which should be a terminal: the bar uses a carriage
  // return and an erase-line sequence) for a run of total games, total >= 1.
  ProgressBar(FILE* terminal, std::uint64_t total) : terminal_(terminal), total_(total) {}

  // Redraws the bar for done games when the shown permille changes.
  void show(std::uint64_t done);

  // Erases the bar, leaving the cursor at the start of the empty line.
  void clear();

 private:
  FILE* terminal_;
  std::uint64_t total_;
  int shown_ = -1;  // permille last drawn
};

}  // namespace warplay
