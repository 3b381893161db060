/*
 * Turns each game handed to take into output: its log, a CSV line or a step of the progress bar.
 * The writers send their text to the stream without looking at the call's result, then ask
 * failure_of, so take returns 0 or an errno. The records need the games one at a time, as the line
 * buffer and the last deal are kept between calls.
 */
#include "consumers.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

namespace warplay {

namespace {

// The first failure of out so far: a write that failed, or the stream's own
// error flag (then EIO, as no errno is known).
int failure_of(Output& out) {
  if (out.error() != 0) return out.error();
  return std::ferror(out.stream()) ? EIO : 0;
}

void append_number(std::string& text, std::uint64_t n) {
  // The largest 64-bit number has 20 digits, so to_chars cannot run out of room. It writes no
  // terminator, hence the length taken from end.
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  text.append(digits, static_cast<std::size_t>(end - digits));
}

}  // namespace

const char* winner_word(Outcome outcome) {
  switch (outcome) {
    case Outcome::player1:
      return "1";
    case Outcome::player2:
      return "2";
    case Outcome::drawn:
    case Outcome::endless:
      return "draw";
    case Outcome::unfinished:
      return "unfinished";
  }
  // Reached only by a value that none of the cases names.
  return "?";
}

int LogWriter::take(const GameResult&, std::string_view log) {
  std::fwrite(log.data(), 1, log.size(), out_.stream());
  return failure_of(out_);
}

RecordsWriter::RecordsWriter(Output& out, const DealSpace* space) : out_(out), space_(space) {
  std::fputs(space_ == nullptr ? "game,seed,winner,battles,wars,period\n"
                               : "deal,faces,winner,battles,wars,period\n",
             out_.stream());
  // Sized once here, because deal writes cards() faces into it.
  if (space_ != nullptr) faces_.resize(space_->cards());
}

// The deals come in order, so each is the next permutation of the last.
void RecordsWriter::append_faces(std::uint64_t deal) {
  // Deals count from 1, so last_ 0 means that none was written yet. With faces 2 2 3, deal 1 is 2
  // 2 3 and one permutation step gives deal 2, 2 3 2; a first deal or a jump is worked out from
  // its number.
  if (last_ != 0 && deal == last_ + 1) {
    std::next_permutation(faces_.begin(), faces_.end());
  } else {
    space_->deal(deal, faces_);
  }
  last_ = deal;
  for (std::size_t i = 0; i < faces_.size(); ++i) {
    if (i != 0) line_ += ' ';
    char digits[16];
    const char* end = std::to_chars(digits, digits + sizeof digits, faces_[i]).ptr;
    line_.append(digits, static_cast<std::size_t>(end - digits));
  }
}

int RecordsWriter::take(const GameResult& game, std::string_view) {
  // Clearing keeps the string's memory for the next line.
  line_.clear();
  append_number(line_, game.index);
  line_ += ',';
  if (space_ != nullptr) {
    append_faces(game.index);
  } else {
    append_number(line_, game.seed);
  }
  line_ += ',';
  line_ += winner_word(game.outcome);
  line_ += ',';
  append_number(line_, game.battles);
  line_ += ',';
  append_number(line_, game.wars);
  line_ += ',';
  // The comma before it is written for every game, so a line has six columns even when the period
  // is empty.
  if (game.outcome == Outcome::endless) append_number(line_, game.period);
  line_ += '\n';
  std::fwrite(line_.data(), 1, line_.size(), out_.stream());
  return failure_of(out_);
}

int ProgressConsumer::take(const GameResult&, std::string_view) {
  // The clock is read at games 64, 128 and so on, not at each one; idle looks at it without
  // waiting for such a count.
  if ((++done_ & 63) == 0) redraw_if_due();
  return 0;
}

void ProgressConsumer::idle() { redraw_if_due(); }

void ProgressConsumer::redraw_if_due() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < std::chrono::milliseconds(100)) return;
  // Moved only when the bar is drawn, so calls that come too early do not put off the next redraw.
  last_ = now;
  bar_.show(done_);
}

}  // namespace warplay
