// A one-line progress bar for a terminal, redrawn in place: the bar, the
// share done, the games done, the rate and the time left, fitted to the
// terminal's width.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace warplay {

// Whether a progress bar can be drawn on the terminal behind fd: it must be
// a terminal, and TERM must name one that can move the cursor (not "dumb").
bool can_draw_progress(int fd);

class ProgressBar {
 public:
  // Draws on terminal (which should be a terminal: the bar uses a carriage
  // return and an erase-line sequence) for a run of total games, total >= 1;
  // unit is what it counts ("game" or "deal", made plural by an s).
  ProgressBar(FILE* terminal, std::uint64_t total, std::string unit = "game");

  // Redraws the bar for done games.
  void show(std::uint64_t done);

  // A short text shown after the count from the next show() on (a
  // search's best so far), given up first when the terminal is narrow.
  void note(std::string text) { note_ = std::move(text); }

  // Erases the bar, leaving the cursor at the start of the empty line.
  void clear();

  // The line for done games after elapsed seconds, at most width columns
  // (without the carriage return and erase sequence).
  std::string line(std::uint64_t done, double elapsed, int width) const;

 private:
  FILE* terminal_;
  std::uint64_t total_;
  std::string unit_;
  std::chrono::steady_clock::time_point start_;
  bool shown_ = false;
  std::string note_;
};

}  // namespace warplay
