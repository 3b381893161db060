// The progress bar's line.
#include <string>

#include <gtest/gtest.h>

#include "progress.h"
#include "runs/cpus.h"

namespace {

// Each row is compared from behind the closing bracket on, so the dots and hashes in expected only
// stand for a bar of some length.
TEST(ProgressBar, LineFitsTheWidthAndGivesUpPartsInOrder) {
  const warplay::ProgressBar bar(stdout, 1000000);
  struct Row {
    int width;
    std::uint64_t done;
    double elapsed;
    std::string expected;
  };
  const Row rows[] = {
      {80, 250000, 2.0, "[........]  25.0%  250000/1000000 games  125k/s  6s left"},
      {60, 250000, 2.0, "[........]  25.0%  250000/1000000 games  125k/s  6s left"},
      {45, 250000, 2.0, "[....]  25.0%  250000/1000000 games"},
      {30, 250000, 2.0, " 25.0%  250000/1000000 games"},
      {6, 250000, 2.0, ""},
      {8, 250000, 2.0, " 25.0%"},
      {80, 1000000, 400.0, "[###] 100.0%  1000000/1000000 games  2500/s"},
      {80, 10, 0.1, "[....]   0.0%  10/1000000 games"},
  };
  for (const Row& r : rows) {
    const std::string line = bar.line(r.done, r.elapsed, r.width);
    // Strictly less, because line leaves the last column free.
    EXPECT_LT(line.size(), static_cast<std::size_t>(r.width)) << r.width;
    EXPECT_EQ(line.find("/s ") != std::string::npos, r.expected.find("/s ") != std::string::npos)
        << line;
    // When there is no bar, find gives npos, and adding 1 wraps it to 0, so the whole line is
    // compared.
    EXPECT_EQ(line.substr(line.find(']') + 1), r.expected.substr(r.expected.find(']') + 1))
        << r.width;
  }
  // 250000 games in 7300 s leave 750000 games, or 21900 s, which is 6h05m.
  EXPECT_NE(bar.line(250000, 7300.0, 100).find("6h05m left"), std::string::npos);
  // With a total of 1 and no time elapsed, the bar is full and no rate is computed.
  EXPECT_EQ(warplay::ProgressBar(stdout, 1).line(1, 0.0, 80).substr(0, 2), "[#");
  // A run of every deal counts deals.
  EXPECT_NE(warplay::ProgressBar(stdout, 1000, "deal").line(10, 1.0, 80).find(" 10/1000 deals"),
            std::string::npos);
  EXPECT_NE(warplay::ProgressBar(stdout, 1, "deal").line(1, 1.0, 80).find(" 1/1 deal"),
            std::string::npos);
}

}  // namespace
