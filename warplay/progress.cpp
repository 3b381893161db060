#include "progress.h"

#include <string>

namespace warplay {

namespace {

constexpr int kWidth = 30;  // characters inside the brackets

}  // namespace

void ProgressBar::show(std::uint64_t done) {
  if (done > total_) done = total_;
  // done / total in permille, without overflow for any count.
  const auto permille = static_cast<int>(
      static_cast<long double>(done) * 1000 / static_cast<long double>(total_));
  if (permille == shown_) return;
  shown_ = permille;
  const int filled = permille * kWidth / 1000;
  const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                          std::string(static_cast<std::size_t>(kWidth - filled), '.');
  std::fprintf(terminal_, "\r\033[K[%s] %3d.%d%%  %llu/%llu games", bar.c_str(), permille / 10,
               permille % 10, static_cast<unsigned long long>(done),
               static_cast<unsigned long long>(total_));
  std::fflush(terminal_);
}

void ProgressBar::clear() {
  if (shown_ < 0) return;
  std::fputs("\r\033[K", terminal_);
  std::fflush(terminal_);
}

}  // namespace warplay
