/*
 * Redraws one status line in place on a terminal and rubs it out again. Each show() takes the time
 * since construction and the current terminal width, has line() compose text that fits, and writes
 * it over the previous line. line() itself writes nothing and changes no state, so its result
 * depends only on its arguments, the total, the unit and the note.
 */
#include "progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace warplay {

namespace {

constexpr int kDefaultWidth = 80;  // when the terminal does not say
constexpr int kMinBar = 10;        // narrower bars are left out

int terminal_width(FILE* terminal) {
  winsize size{};
  // The call can succeed and still report 0 columns, so that case takes the default width too.
  if (ioctl(fileno(terminal), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultWidth;
}

// A count with a k, M or G suffix from 10,000 on: 9999, 12.3k, 4.56M.
std::string short_count(double n) {
  char text[32];
  if (n < 10000) {
    std::snprintf(text, sizeof text, "%.0f", n);
  } else {
    const char* const units = "kMGTPE";
    int unit = -1;
    while (n >= 1000 && unit < 5) {
      n /= 1000;
      ++unit;
    }
    // From 100 up, %.3g could round 999.6 to 1e+03, so whole digits are printed there: 12345 gives
    // 12.3k, 250000 gives 250k.
    std::snprintf(text, sizeof text, n < 100 ? "%.3g%c" : "%.0f%c", n, units[unit]);
  }
  return text;
}

// Seconds as 42s, 3m07s or 5h02m.
std::string duration(double seconds) {
  // Rounding comes before the unit is chosen, so 59.6 seconds reads 1m00s and not 60s.
  const auto s = static_cast<unsigned long long>(std::llround(seconds));
  char text[40];
  if (s < 60) {
    std::snprintf(text, sizeof text, "%llus", s);
  } else if (s < 3600) {
    std::snprintf(text, sizeof text, "%llum%02llus", s / 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lluh%02llum", s / 3600, s / 60 % 60);
  }
  return text;
}

}  // namespace

bool can_draw_progress(int fd) {
  if (isatty(fd) == 0) return false;
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

ProgressBar::ProgressBar(FILE* terminal, std::uint64_t total, std::string unit)
    : terminal_(terminal),
      total_(total),
      unit_(std::move(unit)),
      start_(std::chrono::steady_clock::now()) {}

std::string ProgressBar::line(std::uint64_t done, double elapsed, int width) const {
  // Keeps the share at 100.0% or less and total_ - done from wrapping around.
  if (done > total_) done = total_;
  // done / total in permille, without overflow for any count.
  const auto permille =
      static_cast<int>(static_cast<long double>(done) * 1000 / static_cast<long double>(total_));
  char share[16];
  std::snprintf(share, sizeof share, "%3d.%d%%", permille / 10, permille % 10);
  std::string games =
      std::to_string(done) + "/" + std::to_string(total_) + " " + unit_ + (total_ == 1 ? "" : "s");
  std::string rate_and_left;
  // With done at 0 the rate would be 0 and the time left a division by zero.
  if (elapsed > 0.5 && done > 0) {
    const double rate = static_cast<double>(done) / elapsed;
    rate_and_left = "  " + short_count(rate) + "/s";
    if (done < total_)
      rate_and_left += "  " + duration(static_cast<double>(total_ - done) / rate) + " left";
  }
  // The parts in the order they are given up when the terminal is narrow:
  // the rate and time left first, then the bar, then the count.
  const auto fits = [width](std::size_t n) { return n <= static_cast<std::size_t>(width) - 1; };
  std::string tail = std::string(share) + "  " + games + rate_and_left;
  if (!note_.empty() && fits(tail.size() + 2 + note_.size() + kMinBar + 3)) tail += "  " + note_;
  if (!fits(tail.size() + kMinBar + 3)) tail = std::string(share) + "  " + games;
  // Leaves the last column free and takes 3 more for the brackets and the space. At width 80 a
  // 22-character tail gives a bar of 54, and 500 permille fills 27 of it.
  const int bar = width - 1 - static_cast<int>(tail.size()) - 3;
  if (bar >= kMinBar) {
    const auto filled = static_cast<std::size_t>(permille * bar / 1000);
    std::string text(static_cast<std::size_t>(bar) + 2, '.');
    text.front() = '[';
    text.back() = ']';
    text.replace(1, filled, filled, '#');
    text += ' ';
    text += tail;
    return text;
  }
  if (fits(tail.size())) return tail;
  return fits(std::strlen(share)) ? std::string(share) : std::string();
}

void ProgressBar::show(std::uint64_t done) {
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
  const std::string text = line(done, elapsed.count(), terminal_width(terminal_));
  // Erasing to the end of the line keeps a shorter text from leaving the old one's tail behind.
  std::fprintf(terminal_, "\r\033[K%s", text.c_str());
  std::fflush(terminal_);
  shown_ = true;
}

void ProgressBar::clear() {
  // If nothing was drawn, the terminal gets no escape sequence.
  if (!shown_) return;
  std::fputs("\r\033[K", terminal_);
  std::fflush(terminal_);
}

}  // namespace warplay
