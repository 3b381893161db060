// What battlesim's playwar makes of a deck, read from its statistics record
// and its closing line, without keeping its log: the log goes to a stream
// that keeps only its last line. For tests and fuzz targets that hold a
// faster engine against playwar. Header only; the user links battlesim and
// pilekit.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "battlesim.h"
#include "pilekit.h"

namespace testsupport {

// A write-only stream that keeps only the last complete line written to
// it, whatever the amount written before. Not copyable.
class LastLineStream {
 public:
  LastLineStream() {
    cookie_io_functions_t io{};
    io.write = &LastLineStream::write;
    file_ = fopencookie(this, "w", io);
  }
  ~LastLineStream() {
    if (file_ != nullptr) std::fclose(file_);
  }
  LastLineStream(const LastLineStream&) = delete;
  LastLineStream& operator=(const LastLineStream&) = delete;

  // The stream; null if it could not be opened.
  FILE* get() const { return file_; }

  // Flushes the stream and returns the last complete line written so far,
  // without its newline; empty when no line was completed.
  const std::string& last_line() {
    if (file_ != nullptr) std::fflush(file_);
    return last_;
  }

 private:
  static ssize_t write(void* cookie, const char* data, size_t n) {
    static_cast<LastLineStream*>(cookie)->take(data, n);
    return static_cast<ssize_t>(n);
  }

  void take(const char* data, size_t n) {
    const void* end = n == 0 ? nullptr : memrchr(data, '\n', n);
    if (end == nullptr) {
      partial_.append(data, n);
      return;
    }
    const size_t last_newline = static_cast<size_t>(static_cast<const char*>(end) - data);
    const void* before = last_newline == 0 ? nullptr : memrchr(data, '\n', last_newline);
    if (before == nullptr) {
      last_ = partial_;
      last_.append(data, last_newline);
    } else {
      const size_t start = static_cast<size_t>(static_cast<const char*>(before) - data) + 1;
      last_.assign(data + start, last_newline - start);
    }
    partial_.assign(data + last_newline + 1, n - last_newline - 1);
  }

  FILE* file_;
  std::string last_;     // the last complete line
  std::string partial_;  // what came after it
};

// A game as playwar reports it.
struct PlaywarResult {
  int winner = 0;  // 1 or 2; 0 for a game stopped as repeating
  long long battles = 0;
  long long wars = 0;
  long long period = 0;     // the closing line's period of a repeating game, else 0
  bool consistent = false;  // the closing line parsed and agrees with the record
};

// Plays the faces (each card's suit is 'x') through playwar with a log that
// keeps only the closing line.
inline PlaywarResult playwar_result(std::span<const int> faces) {
  queue* deck = new_queue();
  for (int face : faces) queue_add(deck, card{face, 'x'});
  warstats stats = {{0, 0}, 0, 0};
  LastLineStream log;
  PlaywarResult r;
  if (log.get() == nullptr) {
    queue_free(deck);
    return r;
  }
  playwar(deck, &stats, log.get());
  queue_free(deck);
  r.battles = stats.battles;
  r.wars = stats.wars;
  r.winner = stats.winner[0] == 1 ? 1 : stats.winner[1] == 1 ? 2 : 0;
  const std::string& line = log.last_line();
  int winner = 0, battles = 0, wars = 0, period = 0, used = 0;
  if (r.winner != 0) {
    r.consistent = std::sscanf(line.c_str(), "P%d wins %d battles %d wars%n", &winner, &battles,
                               &wars, &used) == 3 &&
                   winner == r.winner;
  } else {
    r.consistent = std::sscanf(line.c_str(),
                               "Draw after %d battles %d wars: the game repeats every %d battles%n",
                               &battles, &wars, &period, &used) == 3;
    r.period = period;
  }
  r.consistent = r.consistent && static_cast<size_t>(used) == line.size() &&
                 battles == stats.battles && wars == stats.wars;
  return r;
}

}  // namespace testsupport
