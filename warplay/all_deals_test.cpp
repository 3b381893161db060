// warplay playing every deal of a small deck (--all-deals), as a user runs it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_test.h"

namespace cli_test {
namespace {

// Holds each recorded deal against the same cards played from a deck file, so both ways of playing
// must name the same winner.
TEST(AllDeals, TwoRanksOfTwoSuits) {
  TempDir dir;
  const std::string summary =
      output_of({"--all-deals", "--ranks", "2", "--suits", "2", "--records", dir.path("r")});
  EXPECT_EQ(field(summary, ""), "6 deals of 4 cards (--ranks 2 --suits 2)");
  const std::vector<std::string> records = lines_of(testsupport::read_file(dir.path("r")));
  ASSERT_EQ(records.size(), 7u);
  EXPECT_EQ(records[0], "deal,faces,winner,battles,wars,period");
  // The 4!/(2!2!) = 6 distinct orders, in ascending order, as deals are numbered.
  const char* const faces[] = {"2 2 3 3", "2 3 2 3", "2 3 3 2", "3 2 2 3", "3 2 3 2", "3 3 2 2"};
  for (int i = 0; i < 6; ++i) {
    std::string deck;
    // Gives each face the suit X: "2 2 3 3" is written as "2X 2X 3X 3X".
    for (char ch : std::string(faces[i]))
      deck += ch == ' ' ? std::string("X ") : std::string(1, ch);
    const std::string closing = last_line(output_of({dir.write("d", deck + "X")}));
    const std::string& line = records[static_cast<std::size_t>(i + 1)];
    // The deal number is one digit with its comma at index 1, so searching from 2 finds the comma
    // that ends the faces.
    EXPECT_EQ(line.substr(0, line.find(',', 2) + 1), std::to_string(i + 1) + "," + faces[i] + ",")
        << closing;
    const Played p = closing_line(closing + "\n");
    const std::string rest = line.substr(line.find(',', 2) + 1);
    EXPECT_EQ(rest.substr(0, rest.find(',')), winner_word(p)) << line;
  }
}

}  // namespace
}  // namespace cli_test
