// Records files read back and compared side by side: what is read, what is
// refused (with the file and line named), and pairs of files that are not
// the same games.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "files.h"
#include "outputs/records_reader.h"

namespace warlab {
namespace {

using testsupport::TempDir;

// Spelled out again because the reader's own constants are local to its source file; a change to
// the format there makes these tests fail.
const std::string kGames = "game,seed,winner,battles,wars,period\n";
const std::string kDeals = "deal,faces,winner,battles,wars,period\n";

// The paired comparison of two files of these contents, or why not.
struct Compared {
  // Empty together with why when the comparison was stopped rather than refused.
  std::optional<Comparison> comparison;
  std::string why;
};
// Each step runs only while why is empty, so the first problem is the one returned. The fixed
// names a.csv and b.csv let a test build the expected message from dir.path().
Compared compare_texts(const TempDir& dir, const std::string& a, const std::string& b,
                       const std::atomic<int>* stop = nullptr) {
  RecordsReader ra, rb;
  Compared out;
  out.why = ra.open(dir.write("a.csv", a));
  if (out.why.empty()) out.why = rb.open(dir.write("b.csv", b));
  if (out.why.empty()) out.comparison = compare_records(ra, rb, stop, out.why);
  return out;
}

TEST(RecordsReader, ReadsLinesAcrossItsBufferAndTellsJsonFromRecords) {
  TempDir dir;
  // More lines than the buffer holds, so that lines straddle its refills.
  std::string text = kGames;
  // A multiple of 1000, which the sum of battles at the end relies on.
  const std::uint64_t n = 60000;
  for (std::uint64_t i = 1; i <= n; ++i) {
    text += std::to_string(i) + "," + std::to_string(i * 7919) + "," +
            (i % 5 == 0 ? "never_ending"
             : i % 2    ? "player1"
                        : "player2") +
            "," + std::to_string(i % 1000) + "," + std::to_string(i % 9) + "," +
            (i % 5 == 0 ? "4" : "") + "\n";
  }
  // Without this the test could pass with no line crossing a refill, should the buffer grow.
  ASSERT_GT(text.size(), kRecordsBuffer);
  RecordsReader reader;
  ASSERT_EQ(reader.open(dir.write("r.csv", text)), "");
  EXPECT_FALSE(reader.looks_like_json());
  // Starts as the other kind, so the check below fails unless read_header() sets it.
  RunKind kind = RunKind::all_deals;
  ASSERT_EQ(reader.read_header(kind), "");
  EXPECT_EQ(kind, RunKind::games);
  GameRecord r;
  std::string_view faces;
  std::string why;
  std::uint64_t seen = 0, battles = 0;
  while (reader.next(r, faces, why)) {
    ++seen;
    ASSERT_EQ(r.number, seen);
    ASSERT_EQ(r.seed, seen * 7919);
    ASSERT_EQ(r.outcome, seen % 5 == 0 ? Outcome::never_ending
                         : seen % 2    ? Outcome::player1
                                       : Outcome::player2);
    battles += r.battles;
  }
  // next() returns false for a bad line as well, so only an empty why shows that the end was
  // reached.
  EXPECT_EQ(why, "");
  EXPECT_EQ(seen, n);
  // i % 1000 goes through 0 to 999 in each thousand lines, which adds up to 499500; sixty
  // thousands make 29970000.
  EXPECT_EQ(battles, n / 1000 * (999 * 1000 / 2));

  RecordsReader json;
  // The blank start checks that white space before the brace is skipped, and read_all() below must
  // still return it.
  ASSERT_EQ(json.open(dir.write("r.json", "\n  {\"format\": 1}\n")), "");
  EXPECT_TRUE(json.looks_like_json());
  std::string whole;
  EXPECT_EQ(json.read_all(whole), "");
  EXPECT_EQ(whole, "\n  {\"format\": 1}\n");
}

TEST(RecordsReader, RefusesWhatIsNotAWholeRecordsLine) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string text;
    std::string why;  // after the file's name
  };
  // The message quotes the headers without their newline.
  const std::string games = kGames.substr(0, kGames.size() - 1);
  const std::string deals = kDeals.substr(0, kDeals.size() - 1);
  const std::vector<Case> cases = {
      {"a header of something else", "a,b,c\n1,2,3\n",
       " is neither a JSON result nor records: its first line is not '" + games + "' or '" + deals +
           "'"},
      {"a torn last line", kGames + "1,5,player1,10,2,\n2,6,play",
       ", line 3: the file ends in the middle of a line"},
      {"five fields", kGames + "1,5,player1,10,2\n", ", line 2: not a records line of six fields"},
      {"seven fields", kGames + "1,5,player1,10,2,,\n",
       ", line 2: not a records line of six fields"},
      {"a winner that is no outcome", kGames + "1,5,player3,10,2,\n",
       ", line 2: its winner is not an outcome's word"},
      {"a signed number", kGames + "1,5,player1,-10,2,\n",
       ", line 2: its battles is not a whole number"},
      {"a seed too large", kGames + "1,18446744073709551616,drawn,1,0,\n",
       ", line 2: its seed is not a whole number"},
      {"a line longer than the buffer", kGames + std::string(kRecordsBuffer + 10, '1') + "\n",
       ", line 2: longer than " + std::to_string(kRecordsBuffer) +
           " bytes, more than any records line"},
  };
  // A new reader for each case starts its line count afresh.
  for (const Case& c : cases) {
    RecordsReader reader;
    const std::string path = dir.write("r.csv", c.text);
    ASSERT_EQ(reader.open(path), "");
    RunKind kind;
    std::string why = reader.read_header(kind);
    GameRecord r;
    std::string_view faces;
    // Reads on to the first problem; a refused header leaves why set, and the loop is not entered.
    while (why.empty() && reader.next(r, faces, why)) {
    }
    EXPECT_EQ(why, "'" + path + "'" + c.why) << c.what;
  }
  RecordsReader missing;
  EXPECT_EQ(missing.open(dir.path("none.csv")),
            "cannot read '" + dir.path("none.csv") + "': No such file or directory");
}

TEST(CompareRecords, PairsTheSameGamesLineByLine) {
  TempDir dir;
  // Game 3 never ends under A, so the mean takes games 1 and 2 only: battles go from 10 to 12 and
  // from 20 to 25, and (2 + 5) / 2 = 3.5, counted as B less A.
  const Compared games = compare_texts(
      dir, kGames + "1,11,player1,10,2,\n2,12,player2,20,3,\n3,13,never_ending,99,4,6\n",
      kGames + "1,11,player2,12,2,\n2,12,player2,25,1,\n3,13,player1,40,4,\n");
  ASSERT_TRUE(games.comparison) << games.why;
  EXPECT_EQ(games.comparison->games_a, 3u);
  EXPECT_EQ(games.comparison->ended_both, 2u);
  EXPECT_DOUBLE_EQ((*games.comparison)[Measure::battles_mean].difference, 3.5);
  EXPECT_EQ(games.comparison->joint[3][0], 1u);  // never ending under A, won by player 1 under B

  // The faces agree line by line, as they must for deals. Deal 2 is drawn in A but won by player 2
  // in B, which makes the one draw that only A has.
  const Compared deals =
      compare_texts(dir, kDeals + "1,2 2 3 3,player1,4,1,\n2,2 3 2 3,drawn,5,0,\n",
                    kDeals + "1,2 2 3 3,player1,6,1,\n2,2 3 2 3,player2,5,0,\n");
  ASSERT_TRUE(deals.comparison) << deals.why;
  EXPECT_EQ(deals.comparison->kind, RunKind::all_deals);
  EXPECT_EQ((*deals.comparison)[Measure::drawn].a_only, 1u);
}

TEST(CompareRecords, RefusesFilesOfOtherGamesSayingHow) {
  TempDir dir;
  const std::string two = kGames + "1,11,player1,10,2,\n2,12,player2,20,3,\n";
  struct Case {
    const char* what;
    std::string a, b;
    std::string why;  // after "'A' (A) and 'B' (B) are not the same games: "
  };
  // The cases fail at different steps: other kinds right after the headers, other numbers at the
  // first pair, and other seeds only at the second, after game 1 has matched. In the last case
  // both lines are deal 1, so the faces themselves are compared.
  const std::vector<Case> cases = {
      {"fewer lines in B", two, kGames + "1,11,player1,10,2,\n", "B ends after 1 game, A goes on"},
      {"fewer lines in A", kGames, two, "A ends after 0 games, B goes on"},
      {"other numbers", two, kGames + "2,12,player1,10,2,\n3,13,player2,20,3,\n",
       "A has game 1 where B has game 2"},
      {"other seeds", two, kGames + "1,11,player1,10,2,\n2,99,player2,20,3,\n",
       "game 2 has seed 12 in A and 99 in B: the runs' seeds differ"},
      {"games against deals", two, kDeals + "1,2 3,player1,1,0,\n", "A holds games, B deals"},
      {"other faces", kDeals + "1,2 3,player1,1,0,\n", kDeals + "1,2 4,player1,1,0,\n",
       "deal 1 has other faces in B: the decks differ"},
  };
  for (const Case& c : cases) {
    const Compared out = compare_texts(dir, c.a, c.b);
    EXPECT_FALSE(out.comparison) << c.what;
    EXPECT_EQ(out.why, "'" + dir.path("a.csv") + "' (A) and '" + dir.path("b.csv") +
                           "' (B) are not the same games: " + c.why)
        << c.what;
  }
  // Both files end at once, which is no mismatch; the refusal comes from finish() and so lacks the
  // file names that the other messages begin with.
  const Compared empty = compare_texts(dir, kGames, kGames);
  EXPECT_FALSE(empty.comparison);
  EXPECT_EQ(empty.why, "A and B hold no games");
}

TEST(CompareRecords, GivesUpOnceTheStopFlagIsSet) {
  TempDir dir;
  // Any value but 0 stops the comparison. It is set before the first pair, so files of one game
  // are enough to see it.
  const std::atomic<int> stop{2};
  const Compared out =
      compare_texts(dir, kGames + "1,11,player1,10,2,\n", kGames + "1,11,player1,10,2,\n", &stop);
  EXPECT_FALSE(out.comparison);
  // The empty why is what tells a stop from a refusal.
  EXPECT_EQ(out.why, "");
}

}  // namespace
}  // namespace warlab
