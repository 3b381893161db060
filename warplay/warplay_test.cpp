// The warplay program, run as a user runs it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"
#include "process.h"
#include "random.h"
#include "terminal.h"

namespace {

using testsupport::Outcome;
using testsupport::TempDir;

// Both are set from macros at compile time, not looked up at run time: the program under test and
// the folder the sample decks are read from.
const std::string kWarplay = WARPLAY_PATH;
const std::string kDecks = DECK_DIR;

// The engine's whole log of the worked-example deck, kept beside it.
const std::string& worked_example_log() {
  // The static local is filled on the first call, so the file is read once per test process and
  // later calls return the same string.
  static const std::string log = testsupport::read_file(kDecks + "/worked-example.log");
  return log;
}

// args is taken by value because the program path is put in front of it as argv[0]; callers pass
// just the options and files.
Outcome warplay(std::vector<std::string> args) {
  args.insert(args.begin(), kWarplay);
  return testsupport::run_program(args);
}

// As warplay(), but standard output goes to stdout_path, which lets a test hand the program a
// device such as /dev/full.
Outcome warplay_to(const std::string& stdout_path, std::vector<std::string> args) {
  testsupport::Run run;
  run.argv = std::move(args);
  run.argv.insert(run.argv.begin(), kWarplay);
  run.stdout_path = stdout_path;
  return testsupport::run_program(run);
}

// Expects a clean success and returns standard output.
std::string output_of(const std::vector<std::string>& args) {
  const Outcome o = warplay(args);
  // EXPECT records a failure without stopping, so the output is returned even then and the
  // caller's own comparison still runs. o.err is shown to tell why the program failed.
  EXPECT_EQ(o.status, 0) << o.err;
  // Success must also be silent: a warning on standard error fails the calling test.
  EXPECT_EQ(o.err, "");
  return o.out;
}

// Returns what follows the last newline that is not the final one. For 'a\nb\n' end is 3, the
// newline is found at index 1 and the result is 'b'. Text without an inner newline comes back
// whole, less its final newline.
std::string last_line(const std::string& text) {
  const std::size_t end = text.size() - (text.ends_with('\n') ? 1 : 0);
  const std::size_t start = text.rfind('\n', end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1));
}

// The first line of text that starts with prefix, without the prefix.
std::string field(const std::string& text, const std::string& prefix) {
  // An empty prefix matches the first line, which is how the tests read the heading of a summary.
  // Without a match the test is marked failed and an empty string is returned, so the caller goes
  // on.
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Searching backwards from position 0 can match only at the start of the line, so a prefix
    // that occurs further in is not taken.
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  }
  ADD_FAILURE() << "no line starting with '" << prefix << "' in:\n" << text;
  return "";
}

// A deck file of cards of random faces 2 to 14 and suits, from seed.
std::string random_deck(int cards, std::uint64_t seed) {
  std::string deck;
  fastwar::SplitMix64 rng(seed);
  // rng() % 13 is 0 to 12, which gives faces 2 to 14. Cards are drawn independently, so the same
  // card can occur many times, and the blank after each one keeps the tokens apart.
  for (int i = 0; i < cards; ++i) deck += std::to_string(2 + rng() % 13) + "CDHS"[rng() % 4] + " ";
  return deck;
}

// ---- One game from deck files ----------------------------------------------

TEST(DeckFiles, PlayTheWorkedExampleByteForByte) {
  // The log is compared whole, so a changed blank or newline fails as well as a changed card.
  EXPECT_EQ(output_of({kDecks + "/worked-example.deck"}), worked_example_log());
}

TEST(DeckFiles, AreJoinedInOrder) {
  TempDir dir;
  // The worked example is cut into four files at uneven places. Blank, tab and newline all
  // separate cards, the empty c.deck adds nothing, and the game must not differ from that of the
  // single file.
  const std::string a = dir.write("a.deck", "7H 7S\n2H 3S");
  const std::string b = dir.write("b.deck", "\t4H 5S 9H\n");
  const std::string c = dir.write("c.deck", "");
  const std::string d = dir.write("d.deck", "8S\n");
  EXPECT_EQ(output_of({a, b, c, d}), worked_example_log());
}

TEST(DeckFiles, ANeverEndingDeckEndsInADraw) {
  // The closing line of a repeating game gives both how far it was played, 3 battles, and the
  // length of the cycle, 2 battles.
  EXPECT_EQ(last_line(output_of({kDecks + "/never-ends.deck"})),
            "Draw after 3 battles 0 wars: the game repeats every 2 battles");
}

TEST(DeckFiles, LogGoesToTheLogFile) {
  TempDir dir;
  const Outcome o = warplay({"--log", dir.path("game.log"), kDecks + "/worked-example.deck"});
  EXPECT_EQ(o.status, 0) << o.err;
  // With a log file named, nothing of the game may be left on standard output.
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(testsupport::read_file(dir.path("game.log")), worked_example_log());
}

TEST(DeckFiles, UnreadableFilesAreRefusedBeforeAnyPlay) {
  TempDir dir;
  const std::string good = dir.write("good.deck", "7H 7S");
  const std::string locked = dir.write("locked.deck", "7H 7S");
  // Mode 0 takes the read permission from the owner too, so opening the file fails for an ordinary
  // user.
  chmod(locked.c_str(), 0);
  struct Row {
    std::string name;
    std::string reason;
  };
  // A missing file already fails when it is opened, while a folder can be opened for reading and
  // fails on the read. The two rows cover both steps.
  std::vector<Row> rows = {{dir.path("missing.deck"), "No such file or directory"},
                           {dir.root(), "Is a directory"}};
  if (geteuid() != 0) rows.push_back({locked, "Permission denied"});  // root reads anything
  for (const Row& r : rows) {
    // The good file comes first: nothing of it may be played either, and the
    // log file is not made.
    const Outcome o = warplay({"--log", dir.path("never.log"), good, r.name});
    EXPECT_EQ(o.status, 2) << r.name;
    EXPECT_EQ(o.out, "") << r.name;
    EXPECT_EQ(o.err, "warplay: cannot read '" + r.name + "': " + r.reason + "\n");
    // F_OK asks only whether the file exists. No row may create it, as the next row looks for the
    // same name.
    EXPECT_NE(access(dir.path("never.log").c_str(), F_OK), 0) << r.name;
  }
}

TEST(DeckFiles, ALogFileThatCannotBeOpenedIsRefused) {
  TempDir dir;
  // The parent folder does not exist, so the log cannot even be created. That is refused with
  // status 2 before any play, unlike a log that opens and then fails on a write, which gives
  // status 1.
  const std::string log = dir.path("no-such-dir/game.log");
  const Outcome o = warplay({"--log", log, kDecks + "/worked-example.deck"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "warplay: cannot write '" + log + "': No such file or directory\n");
}

// ---- Shuffled decks ---------------------------------------------------------

// The deck of seed 1 (the default), pinned: a change of generator, draw or
// shuffle shows here.
TEST(SeededDeck, SeedOneIsPinned) {
  const char* const seed1 =
      "10S 8S 13H 5S 2C 9H 13S 12H 7C 6H 8D 12C 4D\n"
      "8H 13C 2S 11C 6C 3H 9C 6S 14D 11D 2H 6D 2D\n"
      "3C 10C 5C 3D 7H 4C 14S 9S 4H 7S 8C 4S 9D\n"
      "7D 13D 5D 10H 14C 12D 3S 11H 12S 10D 11S 14H 5H\n";
  // Run without --seed and then with it: both must print the pinned deck, so the default seed is
  // pinned too.
  EXPECT_EQ(output_of({"--print-deck"}), seed1);
  EXPECT_EQ(output_of({"--print-deck", "--seed", "1"}), seed1);
}

TEST(SeededDeck, ASeedGivesTheSameFullDeckOnEveryRun) {
  std::set<std::string> decks;
  // 0 and 18446744073709551615 are the lowest and the highest seeds of 64 bits.
  for (const char* seed : {"0", "2", "12345", "18446744073709551615"}) {
    const std::string deck = output_of({"--print-deck", "--seed", seed});
    EXPECT_EQ(output_of({"--print-deck", "--seed", seed}), deck) << seed;
    decks.insert(deck);
    std::istringstream in(deck);
    // A multiset keeps repeated cards, so a deck with one card twice and another missing does not
    // equal the expected 52. Reading with >> skips blanks and newlines alike.
    std::multiset<std::string> cards{std::istream_iterator<std::string>(in), {}};
    std::multiset<std::string> expected;
    for (const char* suit : {"C", "D", "H", "S"}) {
      for (int face = 2; face <= 14; ++face) expected.insert(std::to_string(face) + suit);
    }
    EXPECT_EQ(cards, expected) << seed;
  }
  // The set drops equal texts, so a size of 4 means that the four seeds gave four different decks.
  EXPECT_EQ(decks.size(), 4u);
}

TEST(SeededDeck, PrintedDeckReplaysTheGame) {
  TempDir dir;
  for (const char* seed : {"1", "5", "987654321"}) {
    const std::string deck = dir.write("d", output_of({"--seed", seed, "--print-deck"}));
    const std::string game = output_of({"--seed", seed});
    // Played as a file, the printed deck must give the log of the seeded game byte for byte, so
    // --print-deck shows the very order that is dealt.
    EXPECT_EQ(output_of({deck}), game) << seed;
    // Two empty logs would also be equal; this asks for a Queue 1 line with something on it.
    EXPECT_NE(field(game, "Queue 1: "), "") << seed;
  }
  // No arguments at all plays the game of seed 1.
  EXPECT_EQ(output_of({}), output_of({"--seed", "1"}));
}

// ---- Many games -------------------------------------------------------------

TEST(Games, SummaryDoesNotDependOnJobs) {
  const std::string one = output_of({"--games", "200", "--seed", "77", "--jobs", "1"});
  EXPECT_EQ(field(one, ""), "200 games from seed 77");
  for (const char* jobs : {"2", "3", "8"}) {
    EXPECT_EQ(output_of({"--games", "200", "--seed", "77", "--jobs", jobs}), one) << jobs;
  }
  EXPECT_EQ(output_of({"--games", "200", "--seed", "77"}), one);  // the default jobs
  // Another seed must change the summary; otherwise the equal texts above would prove little.
  EXPECT_NE(output_of({"--games", "200", "--seed", "78"}), one);
}

// What a closing line tells about one game. winner also serves as an index into an array of three
// counts, so it must stay 0, 1 or 2.
struct Played {
  int winner = 0;  // 0 for a draw
  int battles = 0;
  int wars = 0;
};

// Takes a whole log or just its closing line, since last_line returns a single line unchanged.
Played closing_line(const std::string& log) {
  Played p;
  const std::string line = last_line(log);
  // sscanf returns how many values it stored, so 3 means that the winning form matched up to the
  // number of wars. On a draw line the leading P does not match and nothing is stored.
  if (std::sscanf(line.c_str(), "P%d wins %d battles %d wars", &p.winner, &p.battles, &p.wars) == 3)
    return p;
  int period = 0;
  // A line that matched the winning form only in part may have left a winner behind.
  p.winner = 0;
  // The period is read to check the form of the line and is then dropped; 3 stored values mean
  // that the text up to it matched.
  EXPECT_EQ(
      std::sscanf(line.c_str(), "Draw after %d battles %d wars: the game repeats every %d battles",
                  &p.battles, &p.wars, &period),
      3)
      << line;
  return p;
}

// The summary of a run, figure by figure, from the games played one by one
// with their derived seeds.
TEST(Games, SummaryAddsUpTheGamesPlayedAlone) {
  constexpr int kGames = 30;
  const std::string summary =
      output_of({"--games", std::to_string(kGames), "--seed", "9", "--jobs", "4"});
  std::vector<Played> games;
  // Indexed by Played::winner: wins[0] counts the games that closed with a draw line.
  int wins[3] = {0, 0, 0};
  long battles = 0, wars = 0;
  int max_wars = 0;
  for (int i = 1; i <= kGames; ++i) {
    // game_seed(9, i) derives the seed of game i, counted from 1, so each game of the run can be
    // played alone and its closing line read.
    games.push_back(closing_line(output_of({"--seed", std::to_string(fastwar::game_seed(9, i))})));
    ++wins[games.back().winner];
    battles += games.back().battles;
    wars += games.back().wars;
    max_wars = std::max(max_wars, games.back().wars);
  }
  // max_element returns the first of equal maxima, which agrees with the rule that the lowest game
  // number counts among the longest games.
  auto longest = std::max_element(games.begin(), games.end(), [](const Played& a, const Played& b) {
    return a.battles < b.battles;
  });
  std::vector<int> lengths;
  for (const Played& g : games) lengths.push_back(g.battles);
  // Only the lengths are sorted. games keeps its order, because the position of longest in it
  // gives the game number used further down.
  std::sort(lengths.begin(), lengths.end());

  const double mean = static_cast<double>(battles) / kGames;
  double squares = 0;
  // The squared distances from the unrounded mean. Divided by kGames - 1 they give the sample
  // variance; divided by kGames once more and put under the root, the standard error of the mean.
  for (int b : lengths) squares += (b - mean) * (b - mean);
  char line[200];
  // Nearest ranks for 30 games: the median is rank 15, which is index 14, and the 99th percentile
  // is rank 30 (29.7 rounded up), the last one. It therefore equals the maximum, and
  // lengths.back() is given twice.
  std::snprintf(
      line, sizeof line,
      "battles per game: mean %.1f (standard error %.2f), median %d, 99th percentile %d, max %d",
      mean, std::sqrt(squares / (kGames - 1) / kGames), lengths[kGames / 2 - 1], lengths.back(),
      lengths.back());
  // The prefix 'battles per game: ' is 18 characters long. field() has cut it from the summary, so
  // it is cut from the expected line too.
  EXPECT_EQ(field(summary, "battles per game: "), std::string(line).substr(18));
  std::snprintf(line, sizeof line, "mean %.1f, max %d", static_cast<double>(wars) / kGames,
                max_wars);
  // A run's maximum and mean of wars come from the same closing lines, so this also checks that
  // both ways of playing count wars alike.
  EXPECT_EQ(field(summary, "wars per game: "), line);
  // The distance from begin() counts from 0 and game numbers from 1, hence the + 1.
  EXPECT_EQ(field(summary, "longest game: warplay --seed "),
            std::to_string(fastwar::game_seed(9, longest - games.begin() + 1)));

  unsigned long long w1 = 0, w2 = 0, drawn = 0, endless = 0;
  // ASSERT stops the test when a count cannot be read, as comparing the initial 0 would mislead.
  // %llu skips the padding blanks and ends before the percentage.
  ASSERT_EQ(std::sscanf(field(summary, "  player 1 wins").c_str(), "%llu", &w1), 1);
  ASSERT_EQ(std::sscanf(field(summary, "  player 2 wins").c_str(), "%llu", &w2), 1);
  ASSERT_EQ(std::sscanf(field(summary, "  drawn").c_str(), "%llu", &drawn), 1);
  ASSERT_EQ(std::sscanf(field(summary, "  never ending").c_str(), "%llu", &endless), 1);
  EXPECT_EQ(w1, static_cast<unsigned>(wins[1]));
  EXPECT_EQ(w2, static_cast<unsigned>(wins[2]));
  EXPECT_EQ(drawn, 0u);  // the standard rules never empty both hands
  // A game whose log closes with a draw line is listed in the summary as never ending, not as
  // drawn.
  EXPECT_EQ(endless, static_cast<unsigned>(wins[0]));
  EXPECT_EQ(w1 + w2 + endless, static_cast<unsigned>(kGames));
}

TEST(Games, CountsAddUpAndTheLongestGameReplays) {
  const std::string summary = output_of({"--games", "500"});
  unsigned long long w1 = 0, w2 = 0, drawn = 0, endless = 0;
  ASSERT_EQ(std::sscanf(field(summary, "  player 1 wins").c_str(), "%llu", &w1), 1);
  ASSERT_EQ(std::sscanf(field(summary, "  player 2 wins").c_str(), "%llu", &w2), 1);
  ASSERT_EQ(std::sscanf(field(summary, "  drawn").c_str(), "%llu", &drawn), 1);
  ASSERT_EQ(std::sscanf(field(summary, "  never ending").c_str(), "%llu", &endless), 1);
  // Each of the 500 games must fall under exactly one of the four outcomes.
  EXPECT_EQ(w1 + w2 + drawn + endless, 500u);

  const std::string stats = field(summary, "battles per game: ");
  // The maximum is the last figure on its line, so the text after the last blank is the number.
  const int max = std::stoi(stats.substr(stats.rfind(' ') + 1));
  const std::string seed = field(summary, "longest game: warplay --seed ");
  // The seed that the summary names must, played alone, give a game of exactly the reported
  // maximum length.
  EXPECT_EQ(closing_line(output_of({"--seed", seed})).battles, max);
}

TEST(Games, LogHoldsEveryGameInOrder) {
  TempDir dir;
  std::string expected;
  // The expected log is the seven single logs put together with nothing between them.
  for (int i = 1; i <= 7; ++i)
    expected += output_of({"--seed", std::to_string(fastwar::game_seed(3, i))});
  const std::string summary = output_of({"--games", "7", "--seed", "3"});
  // 16 jobs for 7 games covers the case of more jobs than games.
  for (const char* jobs : {"1", "3", "16"}) {
    const std::string log = dir.path(std::string("run") + jobs + ".log");
    // Writing a log must not change the summary, which was taken above from a run without one.
    EXPECT_EQ(output_of({"--games", "7", "--seed", "3", "--jobs", jobs, "--log", log}), summary)
        << jobs;
    EXPECT_EQ(testsupport::read_file(log), expected) << jobs;
  }
}

// More games than the log's reorder window, on several threads.
TEST(Games, LongLogStaysInOrder) {
  TempDir dir;
  const std::string log = dir.path("run.log");
  output_of({"--games", "120", "--jobs", "6", "--log", log});
  const std::string text = testsupport::read_file(log);
  std::vector<std::string> closings;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Each game closes with one line of these forms, so collecting them gives one entry per game,
    // in the order of the log.
    if (line.starts_with("P1 wins ") || line.starts_with("P2 wins ") ||
        line.starts_with("Draw after ")) {
      closings.push_back(line);
    }
  }
  // This must hold before closings is indexed: game 120 is read from index 119.
  ASSERT_EQ(closings.size(), 120u);
  // Samples both ends and the middle. The run was given no --seed, so its games derive from seed
  // 1.
  for (int i : {1, 2, 60, 119, 120}) {
    EXPECT_EQ(closings[static_cast<std::size_t>(i - 1)],
              last_line(output_of({"--seed", std::to_string(fastwar::game_seed(1, i))})))
        << i;
  }
}

// ---- Records, ranges and results -------------------------------------------

std::vector<std::string> lines_of(const std::string& text) {
  // getline drops the newlines, and a text that ends in a newline gives no empty line after it, so
  // the size is the number of lines. Empty text gives an empty vector.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One CSV line per game, in order, each replayed by the seed it names; the
// same for every --jobs, with or without a log.
TEST(Records, OneLinePerGameInOrderThatReplays) {
  TempDir dir;
  const std::string csv = dir.path("r.csv");
  const std::string summary =
      output_of({"--games", "40", "--seed", "6", "--jobs", "1", "--records", csv});
  const std::string records = testsupport::read_file(csv);
  const std::vector<std::string> lines = lines_of(records);
  // A heading and 40 games; with the heading at index 0, game i stands at lines[i].
  ASSERT_EQ(lines.size(), 41u);
  EXPECT_EQ(lines[0], "game,seed,winner,battles,wars,period");
  for (int i : {1, 2, 17, 40}) {
    const std::string seed = std::to_string(fastwar::game_seed(6, static_cast<std::uint64_t>(i)));
    const Played p = closing_line(output_of({"--seed", seed}));
    // The last field, the period, is expected to be empty, which is why the line ends in a comma.
    const std::string expected = std::to_string(i) + "," + seed + "," +
                                 (p.winner == 0 ? "draw" : std::to_string(p.winner)) + "," +
                                 std::to_string(p.battles) + "," + std::to_string(p.wars) + ",";
    EXPECT_EQ(lines[static_cast<std::size_t>(i)], expected);
  }
  // Repeats the run with other jobs, once with a log as well. more[1] is the number of jobs and
  // labels a failure.
  for (const std::vector<std::string>& more : std::vector<std::vector<std::string>>{
           {"--jobs", "5"}, {"--jobs", "3", "--log", dir.path("l")}}) {
    std::vector<std::string> args = {"--games", "40",        "--seed",
                                     "6",       "--records", dir.path("again.csv")};
    args.insert(args.end(), more.begin(), more.end());
    EXPECT_EQ(output_of(args), summary) << more[1];
    // The records are compared whole against those of the run with one job, so order and content
    // must both agree.
    EXPECT_EQ(testsupport::read_file(dir.path("again.csv")), records) << more[1];
  }
  // "-" is standard output: the records, then the summary.
  EXPECT_EQ(output_of({"--games", "40", "--seed", "6", "--records", "-"}), records + summary);
}

// The logged path (playwar) and the compact engine give the same summary.
TEST(Games, LoggedAndCompactPathsAgree) {
  TempDir dir;
  // The two sides differ in their jobs as well as in the log, so the summary may depend on
  // neither.
  for (const char* seed : {"1", "31337"}) {
    EXPECT_EQ(
        output_of({"--games", "1500", "--seed", seed, "--jobs", "3", "--log", dir.path("log")}),
        output_of({"--games", "1500", "--seed", seed, "--jobs", "2"}))
        << seed;
  }
}

// A run split by --first into parts gives, part by part, the records of
// the whole run; the summary names the range.
TEST(Games, FirstSplitsARun) {
  TempDir dir;
  output_of({"--games", "90", "--seed", "4", "--records", dir.path("all.csv")});
  const std::string head =
      output_of({"--games", "50", "--seed", "4", "--records", dir.path("a.csv")});
  const std::string tail =
      output_of({"--games", "40", "--first", "51", "--seed", "4", "--records", dir.path("b.csv")});
  // The 40 games from 51 on end at 51 + 40 - 1 = 90. Game numbers, and with them the derived
  // seeds, are those of the whole run.
  EXPECT_EQ(field(tail, ""), "40 games from seed 4, games 51 to 90");
  std::string joined = testsupport::read_file(dir.path("a.csv"));
  const std::string second = testsupport::read_file(dir.path("b.csv"));
  // Drops the heading of the second file, so that joined holds one heading followed by games 1 to
  // 90.
  joined += second.substr(second.find('\n') + 1);
  EXPECT_EQ(joined, testsupport::read_file(dir.path("all.csv")));
}

TEST(Result, IsTheClosingLineOfTheLoggedGame) {
  TempDir dir;
  // A deck of many cards with few faces: a long game, and often one that
  // never ends.
  const std::string big_deck = dir.write("big.deck", random_deck(600, 99));
  for (const std::string& deck :
       {kDecks + "/worked-example.deck", kDecks + "/never-ends.deck", big_deck}) {
    // last_line drops the final newline and --result prints one after its single line, so it is
    // added back here.
    EXPECT_EQ(output_of({"--result", deck}), last_line(output_of({deck})) + "\n") << deck;
  }
  for (const char* seed : {"1", "8"}) {
    EXPECT_EQ(output_of({"--result", "--seed", seed}),
              last_line(output_of({"--seed", seed})) + "\n")
        << seed;
  }
}

// ---- Decks from pipes, and tokens that are not cards ------------------------

TEST(DeckFiles, StandardInputPipesAndFifosAreReadOnce) {
  const std::string deck = testsupport::read_file(kDecks + "/worked-example.deck");
  // Both names mean standard input, to which the text in deck is fed; the log must be that of the
  // deck read from a file.
  for (const char* name : {"-", "/dev/stdin"}) {
    const Outcome o = testsupport::run_program({kWarplay, name}, deck);
    EXPECT_EQ(o.status, 0) << name << o.err;
    EXPECT_EQ(o.out, worked_example_log()) << name;
  }
  TempDir dir;
  const std::string fifo = dir.path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The writer has to be a process of its own: opening a FIFO for writing blocks until somebody
  // opens it for reading, which the program does further down.
  const pid_t writer = fork();
  if (writer == 0) {
    const int fd = open(fifo.c_str(), O_WRONLY);
    const ssize_t written = write(fd, deck.data(), deck.size());
    // _exit ends the child without running the test program's exit handlers or flushing its copied
    // buffers. The status tells the parent whether the whole deck was written.
    _exit(written == static_cast<ssize_t>(deck.size()) ? 0 : 1);
  }
  // Bytes read from a FIFO are gone, so the program cannot read the deck once to check it and a
  // second time to play it.
  EXPECT_EQ(output_of({fifo}), worked_example_log());
  int wstatus = 0;
  waitpid(writer, &wstatus, 0);
  // Without this check a deck written only in part could go unnoticed in the child.
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
}

TEST(DeckFiles, TokensThatAreNotCardsAreReportedOnceAndStillPlayed) {
  TempDir dir;
  const std::string plain = dir.write("plain.deck", "7H 7S");
  // AS, 10 and KH are the three tokens that count as odd; +3D does not. AS is the second token of
  // the second line, and the position in the message counts within this file, not over both decks.
  const std::string odd = dir.write("odd.deck", "2H\n5S AS 10\n+3D KH");
  const Outcome o = warplay({plain, odd});
  // Odd tokens cause a warning, not a refusal: the status stays 0 and the game is played.
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err,
            "warplay: 3 tokens are not card texts (a face and a suit, such as 10H) and are read as "
            "the engine "
            "reads them; the first is 'AS' ('" +
                odd + "', line 2, token 2)\n");
  // Played as the engine reads them: AS and KH are cards of face 0 with no
  // suit, as is 0; 10 is face 10 with no suit.
  const std::string same = dir.write("same.deck", "7H 7S 2H 5S 0 10 +3D 0");
  // output_of() would not do here: same.deck also holds tokens without a suit, so it causes a
  // warning on standard error.
  EXPECT_EQ(o.out, warplay({same}).out);
  EXPECT_NE(o.out.find("Stack 1:  3D   0  2H  7H \n"), std::string::npos) << o.out;
  // A log given by mistake: "1:" reads as a card, "Queue" does not.
  const Outcome log = testsupport::run_program({kWarplay, "--result", "-"}, "Queue 1:  7H\n");
  // One token takes the singular wording throughout, and standard input is named in words where a
  // file would be quoted.
  EXPECT_EQ(log.err,
            "warplay: 1 token is not a card text (a face and a suit, such as 10H) and is read as "
            "the engine "
            "reads it; the first is 'Queue' (standard input, line 1, token 1)\n");
}

TEST(Log, DashIsStandardOutput) {
  EXPECT_EQ(output_of({"--log", "-", kDecks + "/worked-example.deck"}), worked_example_log());
  const std::string summary = output_of({"--games", "3", "--seed", "3"});
  std::string logs;
  for (int i = 1; i <= 3; ++i)
    logs += output_of({"--seed", std::to_string(fastwar::game_seed(3, i))});
  // On a shared standard output the logs come first, in game order, and the summary follows the
  // last of them.
  EXPECT_EQ(output_of({"--games", "3", "--seed", "3", "--log", "-"}), logs + summary);
}

// ---- Interrupts -------------------------------------------------------------

// Starts warplay with standard output into out_path, waits until the file
// at watch holds at least bytes bytes, sends it signal and returns its exit
// status (1000 + the signal when the signal killed it).
int interrupt_when(const std::vector<std::string>& args, const std::string& out_path,
                   const std::string& watch, off_t bytes, int signal) {
  // Empties the stdio buffers before the process is copied, so that the child holds no pending
  // test output.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // O_TRUNC clears what an earlier call left behind, since the test below uses one out_path for
    // all its rows.
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    // execv takes pointers to non-const characters but does not change the strings, hence the
    // casts. The pointers refer to kWarplay and args, which both outlive the call.
    std::vector<char*> argv{const_cast<char*>(kWarplay.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    execv(kWarplay.c_str(), argv.data());
    // Reached only when execv fails, as on success it does not return. 127 is the status a shell
    // gives for a command it cannot find.
    _exit(127);
  }
  struct stat st {};
  // Looks every 2 ms until the file is large enough. A file that does not exist yet makes stat
  // fail, which counts as not yet.
  while (stat(watch.c_str(), &st) != 0 || st.st_size < bytes) {
    int wstatus = 0;
    // With WNOHANG waitpid returns 0 at once while the child runs. When it returns pid the child
    // has been reaped, so the number must not be used for kill any more.
    if (waitpid(pid, &wstatus, WNOHANG) == pid) return -1;  // ended before the signal
    usleep(2000);
  }
  kill(pid, signal);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // Exit statuses end at 255, so adding 1000 keeps the two cases apart: a process killed by SIGINT
  // (2) gives 1002, one that handled it and exited gives its own status.
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 1000 + WTERMSIG(wstatus);  // killed, not ended
}

// Interrupted, a run writes the summary, the records and the log of games
// 1 to K, whole; resumed with the --first it names, it completes the run.
TEST(Interrupts, SummaryRecordsAndLogCoverTheFinishedGamesAndTheRunResumes) {
  TempDir dir;
  struct Row {
    int signal;
    int status;
    bool log;
  };
  // The statuses follow the shell's 128 + signal: 128 + 2 = 130 for SIGINT and 128 + 15 = 143 for
  // SIGTERM. They must come from an ordinary exit, as interrupt_when would return 1002 or 1015 for
  // a killed process.
  for (const Row& r : {Row{SIGINT, 130, false}, Row{SIGTERM, 143, false}, Row{SIGINT, 130, true}}) {
    const std::string csv = dir.path(std::to_string(r.signal) + (r.log ? "-log.csv" : ".csv"));
    // A hundred million games are meant to outlast the wait: the signal is sent once the records
    // reach 20000 bytes, and a run that ended earlier would make interrupt_when return -1.
    std::vector<std::string> args = {"--games", "100000000", "--seed",    "5",
                                     "--jobs",  "2",         "--records", csv};
    if (r.log) args.insert(args.end(), {"--log", dir.path("log")});
    ASSERT_EQ(interrupt_when(args, dir.path("out"), csv, 20000, r.signal), r.status) << r.signal;
    const std::string summary = testsupport::read_file(dir.path("out"));
    const std::vector<std::string> records = lines_of(testsupport::read_file(csv));
    // The last record must be a whole line, not one cut off by the signal.
    ASSERT_TRUE(testsupport::read_file(csv).ends_with("\n"));
    // One line is the heading and each of the others a finished game, so k is also the number of
    // the last game.
    const std::uint64_t k = records.size() - 1;
    ASSERT_GT(k, 0u);
    EXPECT_EQ(field(summary, ""), std::to_string(k) + " games from seed 5") << summary;
    // With k = 700 the line reads 'interrupted after game 700: 99999300 games not played; resume
    // with --first 701 --games 99999300'. Finished and remaining games add up to the 100000000
    // asked for.
    EXPECT_EQ(field(summary, "interrupted after game "),
              std::to_string(k) + ": " + std::to_string(100000000 - k) +
                  " games not played; resume with --first " + std::to_string(k + 1) + " --games " +
                  std::to_string(100000000 - k));
    // The number in the last record equals the number of records, so no game is left out before
    // it.
    EXPECT_EQ(records.back().substr(0, records.back().find(',')), std::to_string(k));
    if (r.log) {
      std::size_t closings = 0;
      for (const std::string& line : lines_of(testsupport::read_file(dir.path("log")))) {
        // The condition is a bool and adds 0 or 1.
        closings += line.starts_with("P1 wins ") || line.starts_with("P2 wins ") ||
                    line.starts_with("Draw after ");
      }
      EXPECT_EQ(closings, k);
      // The log must stop at the end of a game: a won game's closing line ends in 'wars' or, in
      // the other accepted form, in 'battles'.
      EXPECT_TRUE(testsupport::read_file(dir.path("log")).ends_with(" wars\n") ||
                  testsupport::read_file(dir.path("log")).ends_with(" battles\n"));
    }
    // The finished games are those of an uninterrupted run, and the resumed
    // run starts where it stopped.
    if (r.signal == SIGINT && !r.log) {
      // Starting at k - 1 plays two finished games again and one new one: more[1] and more[2] must
      // repeat records k - 1 and k, and more[3] is the first game the interrupted run did not
      // record.
      output_of({"--games", "3", "--first", std::to_string(k - 1), "--seed", "5", "--records",
                 dir.path("more.csv")});
      const std::vector<std::string> more = lines_of(testsupport::read_file(dir.path("more.csv")));
      EXPECT_EQ(more[1], records[k - 1]);
      EXPECT_EQ(more[2], records[k]);
      EXPECT_EQ(more[3].substr(0, more[3].find(',')), std::to_string(k + 1));
    }
  }
}

// ---- JSON results, shards and merging ---------------------------------------

// Runs warplay with args plus --json, and returns the summary and the JSON.
std::pair<std::string, std::string> run_json(const TempDir& dir, std::vector<std::string> args,
                                             const std::string& name) {
  args.insert(args.end(), {"--json", dir.path(name)});
  // The JSON is read after output_of has returned, when the program has ended and the file is
  // complete.
  const std::string summary = output_of(args);
  return {summary, testsupport::read_file(dir.path(name))};
}

// A run split into shards, merged in any order, gives the bytes of the run
// played in one process: its summary and its JSON.
TEST(Shards, MergeInAnyOrderIntoTheBytesOfOneProcess) {
  TempDir dir;
  // The runs differ in kind: a plain one, one that starts at game 11 under other rules, and all
  // deals of 6 cards, of which there are 6! / (2! * 2! * 2!) = 90.
  const std::vector<std::vector<std::string>> runs = {
      {"--games", "200", "--seed", "3"},
      {"--games", "90", "--seed", "8", "--first", "11", "--war-cards", "2", "--return", "pairs"},
      {"--all-deals", "--ranks", "3", "--suits", "2"},
  };
  for (const std::vector<std::string>& run : runs) {
    const auto [summary, json] = run_json(dir, run, "one.json");
    // 7 divides neither 200 nor 90, so shards of unequal size are covered; 1 is the shard that is
    // the whole run.
    for (int n : {1, 2, 3, 7}) {
      std::vector<std::string> parts;
      for (int i = 1; i <= n; ++i) {
        std::vector<std::string> args = run;
        args.insert(args.end(),
                    {"--shard", std::to_string(i) + "/" + std::to_string(n), "--jobs", "2"});
        const std::string name = "shard-" + std::to_string(i) + ".json";
        // Only the JSON file matters here, so the returned summary of the shard is dropped.
        run_json(dir, args, name);
        parts.push_back(dir.path(name));
      }
      std::vector<std::string> reversed(parts.rbegin(), parts.rend());
      std::vector<std::string> shifted = parts;
      // Starts the order in the middle: with 7 parts, n / 2 is 3 and the order becomes 4 5 6 7 1 2
      // 3.
      std::rotate(shifted.begin(), shifted.begin() + n / 2, shifted.end());
      for (const std::vector<std::string>& order : {parts, reversed, shifted}) {
        std::vector<std::string> args = {"merge"};
        args.insert(args.end(), order.begin(), order.end());
        args.insert(args.end(), {"--json", dir.path("merged.json")});
        EXPECT_EQ(output_of(args), summary) << run[0] << " in " << n;
        // Merging must give the JSON of the single process as well as its summary, so a merged
        // file can take the place of that run's file.
        EXPECT_EQ(testsupport::read_file(dir.path("merged.json")), json) << run[0] << " in " << n;
      }
    }
    // The summary read back from the JSON of the run is the run's summary.
    EXPECT_EQ(output_of({"merge", dir.path("one.json")}), summary) << run[0];
  }
}

TEST(Shards, GapsOverlapsAndOtherRunsAreRefused) {
  TempDir dir;
  const std::vector<std::string> run = {"--games", "30", "--seed", "4"};
  // Plays one shard of the run, with further options if given, and returns the path of its JSON
  // file.
  auto shard = [&](const std::string& which, std::vector<std::string> more = {}) {
    std::vector<std::string> args = run;
    args.insert(args.end(), {"--shard", which});
    args.insert(args.end(), more.begin(), more.end());
    // which contains a slash and cannot be a file name, so a hash of it is used. The number of
    // extra arguments keeps the two shards 2/3 apart: the hashed texts are '2/30' and '2/32'.
    const std::string name =
        "s" + std::to_string(std::hash<std::string>{}(which + std::to_string(more.size()))) +
        ".json";
    run_json(dir, args, name);
    return dir.path(name);
  };
  // The thirds of 30 games are games 1 to 10, 11 to 20 and 21 to 30, which are the ranges named in
  // the messages below.
  const std::string a = shard("1/3"), b = shard("2/3"), c = shard("3/3");
  // Covers the same games as b, so the rules are all that sets it apart.
  const std::string other_rules = shard("2/3", {"--war-cards", "1"});
  // Games 1 to 15: it contains all of shard a, which gives the overlap of games 1 to 10.
  const std::string half = shard("1/2");
  const std::string bad = dir.write("bad.json", "{\"format\": \"something else\"}");
  struct Row {
    std::vector<std::string> files;
    std::string message;
  };
  const Row rows[] = {
      {{a, c}, "warplay: cannot merge: games 11 to 20 are missing"},
      {{a, b}, "warplay: cannot merge: games 21 to 30 are missing"},
      {{a, half, c},
       "warplay: cannot merge: games 1 to 10 are in both '" + a + "' and '" + half + "'"},
      {{a, other_rules, c},
       "warplay: cannot merge: '" + a + "' and '" + other_rules +
           "' are not of the same run: the war cards differ"},
      {{a, bad}, "warplay: '" + bad + "': not a warplay result"},
      {{a, dir.path("none.json")},
       "warplay: cannot read '" + dir.path("none.json") + "': No such file or directory"},
  };
  for (const Row& r : rows) {
    std::vector<std::string> args = {"merge"};
    args.insert(args.end(), r.files.begin(), r.files.end());
    const Outcome o = warplay(args);
    EXPECT_EQ(o.status, 2) << r.message;
    // A refused merge prints no summary, not even one of the files that fit together.
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, r.message + "\n");
  }
  const std::string seed5 = dir.path("seed5.json");
  // The range is that of shard b, so a, this file and c leave no gap and the seed is the one
  // reason to refuse them.
  output_of({"--games", "30", "--seed", "5", "--shard", "2/3", "--json", seed5});
  EXPECT_EQ(warplay({"merge", a, seed5, c}).err,
            "warplay: cannot merge: '" + a + "' and '" + seed5 +
                "' are not of the same run: the seeds differ\n");
}

// An interrupted run's JSON and that of the run that resumes it merge into
// the whole run.
TEST(Shards, AnInterruptedRunAndItsResumptionMerge) {
  TempDir dir;
  const auto [summary, json] = run_json(dir, {"--games", "40", "--seed", "2"}, "one.json");
  // Shard 1/2 holds games 1 to 20 and plays the part of the interrupted run; b.json holds games 21
  // to 40, asked for with --first. Pieces made in these two ways must fit together.
  run_json(dir, {"--games", "40", "--seed", "2", "--shard", "1/2"}, "a.json");
  run_json(dir, {"--games", "20", "--first", "21", "--seed", "2"}, "b.json");
  EXPECT_EQ(
      output_of({"merge", dir.path("a.json"), dir.path("b.json"), "--json", dir.path("m.json")}),
      summary);
  EXPECT_EQ(testsupport::read_file(dir.path("m.json")), json);
}

// The plot of a run is an SVG picture that a real renderer draws, and that
// of the merged shards is the same document.
TEST(Plot, RendersAndMergesIntoTheSameBytes) {
  TempDir dir;
  output_of({"--games", "300", "--seed", "9", "--plot", dir.path("one.svg")});
  output_of({"--games", "300", "--seed", "9", "--shard", "1/2", "--json", dir.path("a.json")});
  output_of({"--games", "300", "--seed", "9", "--shard", "2/2", "--json", dir.path("b.json")});
  // The shards are given in reverse, so the plot may not depend on their order either.
  output_of({"merge", dir.path("b.json"), dir.path("a.json"), "--plot", dir.path("merged.svg")});
  const std::string svg = testsupport::read_file(dir.path("one.svg"));
  // An SVG document may open with an XML declaration or directly with its root element.
  EXPECT_TRUE(svg.starts_with("<?xml") || svg.starts_with("<svg")) << svg.substr(0, 80);
  EXPECT_NE(svg.find("battles per game"), std::string::npos);
  EXPECT_EQ(testsupport::read_file(dir.path("merged.svg")), svg);
  std::string renderer;
  // getenv returns null for an unset variable, from which no string can be made, so an empty path
  // is used instead.
  std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
  // Goes through the folders of PATH in order and stops at the first that holds an rsvg-convert
  // that may be executed.
  for (std::string folder; renderer.empty() && std::getline(path, folder, ':');) {
    if (access((folder + "/rsvg-convert").c_str(), X_OK) == 0) renderer = folder + "/rsvg-convert";
  }
  // Skipping leaves out just the rendering; the comparison of the two plots above has already been
  // made.
  if (renderer.empty()) GTEST_SKIP() << "no rsvg-convert on PATH";
  const Outcome png = testsupport::run_program({renderer, "-f", "png", dir.path("one.svg")});
  EXPECT_EQ(png.status, 0) << png.err;
  // A PNG file begins with the byte 0x89 and the letters PNG. P is not a hexadecimal digit, so the
  // escape ends after 89.
  EXPECT_TRUE(png.out.starts_with("\x89PNG")) << png.err;
  EXPECT_GT(png.out.size(), 1000u);
}

// ---- Every deal of a small deck, and rule variants -------------------------

TEST(AllDeals, TwoRanksOfTwoSuits) {
  TempDir dir;
  const std::string summary =
      output_of({"--all-deals", "--ranks", "2", "--suits", "2", "--records", dir.path("r")});
  // Suits do not tell deals apart: 4 cards with 2 of each rank have 4! / (2! * 2!) = 6 different
  // orders.
  EXPECT_EQ(field(summary, ""), "6 deals of 4 cards (--ranks 2 --suits 2)");
  const std::vector<std::string> records = lines_of(testsupport::read_file(dir.path("r")));
  ASSERT_EQ(records.size(), 7u);
  EXPECT_EQ(records[0], "deal,faces,winner,battles,wars,period");
  // The deals are numbered in ascending order of their faces, so the position in this list plus 1
  // is the deal number.
  const char* const faces[] = {"2 2 3 3", "2 3 2 3", "2 3 3 2", "3 2 2 3", "3 2 3 2", "3 3 2 2"};
  for (int i = 0; i < 6; ++i) {
    // Turns '2 2 3 3' into '2X 2X 3X 3': each blank becomes an X and a blank. The X of the last
    // card is added where the file is written.
    std::string deck;
    for (char ch : std::string(faces[i]))
      deck += ch == ' ' ? std::string("X ") : std::string(1, ch);
    const std::string closing = last_line(output_of({dir.write("d", deck + "X")}));
    const std::string& line = records[static_cast<std::size_t>(i + 1)];
    // The deal number has one digit and its comma stands at index 1, so a search from index 2
    // finds the comma after the faces. This holds for fewer than 10 deals.
    EXPECT_EQ(line.substr(0, line.find(',', 2) + 1), std::to_string(i + 1) + "," + faces[i] + ",")
        << closing;
    const Played p = closing_line(closing + "\n");
    // What remains begins with the winner, which must agree with the game played from a deck file
    // of the same faces.
    const std::string rest = line.substr(line.find(',', 2) + 1);
    EXPECT_EQ(rest.substr(0, rest.find(',')), p.winner == 0 ? "draw" : std::to_string(p.winner))
        << line;
  }
}

TEST(Rules, ReachTheEngineAndTheReplayLine) {
  TempDir dir;
  // 5 5 2 3 9 8 dealt: war on the fives; with one war card the nines
  // against... each rule gives its own course, checked in the engine's own
  // tests; here the options must change the outcome.
  const std::string deck = dir.write("d", "5H 5S 2H 3S 9H 8S 4H 7S");
  const std::string standard = output_of({"--result", deck});
  EXPECT_EQ(standard, last_line(output_of({deck})) + "\n");
  EXPECT_NE(output_of({"--result", "--war-cards", "1", deck}), standard);
  const std::string summary =
      output_of({"--games", "50", "--war-cards", "2", "--return", "winner-first"});
  // The prefix ends at the colon, so the blank after it stays in the expected text.
  EXPECT_EQ(field(summary, "rules:"), " --war-cards 2 --return winner-first");
  const std::string replay = field(summary, "longest game: ");
  // The replay line has to repeat the rule options, as the seed alone would be played by the
  // standard rules and could give another game.
  EXPECT_TRUE(replay.starts_with("warplay --result --seed ")) << replay;
  EXPECT_TRUE(replay.ends_with(" --war-cards 2 --return winner-first")) << replay;
  // Only the first 30 characters are compared, which is why the expected text stops within a word.
  EXPECT_EQ(warplay({"--log", "x", "--games", "5", "--short", "loses"}).err.substr(0, 30),
            "warplay: --log plays the engin");
  // 52 cards of 13 ranks in 4 suits have 52! / (4!)^13 orders, about 9 * 10^49, while 2^64 - 1 is
  // about 1.8 * 10^19.
  EXPECT_EQ(warplay({"--all-deals", "--ranks", "13", "--suits", "4"}).err,
            "warplay: --all-deals: the deck has more than 2^64 - 1 distinct deals\n");
}

// ---- Usage ------------------------------------------------------------------

TEST(Usage, BadCommandLinesExitTwoWithAMessage) {
  const std::string deck = kDecks + "/worked-example.deck";
  struct Row {
    std::vector<std::string> args;
    std::string message;  // the first line of standard error
  };
  // Each option is also tried where it has no effect or contradicts another one: such a command
  // line is refused, not played with the option ignored.
  const Row rows[] = {
      {{"--games", "0"}, "warplay: --games: '0' is too small (at least 1)"},
      {{"--games", "abc"}, "warplay: --games: 'abc' is not a whole number (digits 0-9 only)"},
      {{"--games", "-3"}, "warplay: --games: '-3' is not a whole number (digits 0-9 only)"},
      {{"--games", "1e3"}, "warplay: --games: '1e3' is not a whole number (digits 0-9 only)"},
      {{"--games", "18446744073709551616"},
       "warplay: --games: '18446744073709551616' is too large (at most 18446744073709551615)"},
      {{"--games", "5", "--jobs", "0"}, "warplay: --jobs: '0' is too small (at least 1)"},
      {{"--games", "5", "--jobs", "1025"}, "warplay: --jobs: '1025' is too large (at most 1024)"},
      {{"--seed", "0x10"}, "warplay: --seed: '0x10' is not a whole number (digits 0-9 only)"},
      {{"--seed", " 5"}, "warplay: --seed: ' 5' is not a whole number (digits 0-9 only)"},
      {{"--jobs", "2"}, "warplay: --jobs requires --games or --all-deals"},
      {{deck, "--games", "5"}, "warplay: --games cannot be used with deck files"},
      {{"--games", "5", "--print-deck"}, "warplay: --games cannot be used with --print-deck"},
      {{"--print-deck", deck}, "warplay: --print-deck cannot be used with deck files"},
      {{"--seed", "4", deck}, "warplay: --seed cannot be used with deck files"},
      {{"--print-deck", "--log", "x"}, "warplay: --log cannot be used with --print-deck"},
      {{"--bogus"}, "warplay: unknown option '--bogus'"},
      {{"-x", "3"}, "warplay: unknown option '-x'"},
      {{"--games"}, "warplay: --games needs a value (N)"},
      {{"--games", "5", "--games", "6"}, "warplay: --games is given more than once"},
      {{"--seed=1", "--seed", "2"}, "warplay: --seed is given more than once"},
      {{"--print-deck=yes"}, "warplay: --print-deck takes no value"},
      {{"--first", "3"}, "warplay: --first requires --games or --all-deals"},
      {{"--records", "r.csv"}, "warplay: --records requires --games or --all-deals"},
      {{"--json", "r.json", deck}, "warplay: --json requires --games or --all-deals"},
      {{"--games", "3", "--shard", "3/2"},
       "warplay: --shard: '3/2' is not a shard I/N with 1 <= I <= N"},
      {{"--games", "3", "--shard", "0/2"},
       "warplay: --shard: '0/2' is not a shard I/N with 1 <= I <= N"},
      {{"--games", "3", "--return", "sideways"},
       "warplay: --return: 'sideways' is not one of loser-first, winner-first, pairs, shuffled"},
      {{"--games", "3", "--short", "x"},
       "warplay: --short: 'x' is not one of play-all, discard, loses"},
      {{"--games", "3", "--war-cards", "0"}, "warplay: --war-cards: '0' is too small (at least 1)"},
      {{"--games", "3", "--suits", "27"}, "warplay: --suits: '27' is too large (at most 26)"},
      {{"--games", "3", "--ranks", "1000000", "--suits", "26"},
       "warplay: --ranks times --suits is more than 10000000 cards"},
      {{"--all-deals"},
       "warplay: --all-deals needs a small deck: --ranks R --suits S, or --deck FILE"},
      {{"--all-deals", "--ranks", "2", "--deck", deck},
       "warplay: --deck cannot be used with --ranks or --suits"},
      {{"--deals", "4"}, "warplay: --deals requires --all-deals"},
      {{"--war-cards", "2", deck},
       "warplay: --war-cards, --return and --short need --result, --games or --all-deals"},
      {{"merge"}, "warplay: merge needs the JSON files of a run"},
      {{"merge", "a.json", "--bogus"}, "warplay: unknown option '--bogus'"},
      {{"--result", "--games", "3"}, "warplay: --games cannot be used with --result"},
      {{"--result", "--log", "x", deck}, "warplay: --log cannot be used with --result"},
      {{"--games", "2", "--first", "18446744073709551615"},
       "warplay: --first and --games go past the last game number"},
      {{"--games", "2", "--log", "-", "--records", "-"},
       "warplay: --log and --records cannot be the same file"},
  };
  for (const Row& r : rows) {
    const Outcome o = warplay(r.args);
    std::string what;
    for (const std::string& a : r.args) what += a + " ";
    EXPECT_EQ(o.status, 2) << what;
    // Results go to standard output, so a caller that reads it gets nothing from a refused command
    // line.
    EXPECT_EQ(o.out, "") << what;
    EXPECT_EQ(o.err.substr(0, o.err.find('\n')), r.message) << what;
    // last_line drops the final newline, so the hint is given here without one.
    EXPECT_EQ(last_line(o.err), "Run 'warplay --help' for the usage.") << what;
  }
}

TEST(Usage, HelpAndVersion) {
  EXPECT_EQ(output_of({"--version"}), "warplay " WARPLAY_VERSION "\n");
  const std::string help = output_of({"--help"});
  EXPECT_TRUE(help.starts_with("Usage: warplay [OPTIONS] [DECK...]\n\n")) << help;
  EXPECT_EQ(help.find("Usage:", 1), std::string::npos) << help;
  for (const char* part : {"--games N", "--jobs J", "--log FILE", "--print-deck", "--seed S",
                           "--first K", "--records FILE", "--result", "130", "SplitMix64",
                           "0x9E3779B97F4A7C15", "Lemire", "Fisher-Yates"}) {
    // The part itself is the label, so a failure names the text that the help lacks.
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(output_of({"-h"}), help);
}

// ---- OutputFile that cannot be written -----------------------------------------

// A logged game stops at the first failed write: a game of a deck this
// large would otherwise write gigabytes of log first.
TEST(WriteErrors, ALoggedGameStopsAtTheFirstFailedWrite) {
  TempDir dir;
  const std::string deck = dir.write("big.deck", random_deck(40000, 7));
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{deck, "--log", "/dev/full"}, {deck}}) {
    // The number of arguments tells the rows apart: three name /dev/full as the log, and a single
    // one leaves the log on standard output, which warplay_to then directs there.
    const Outcome o = args.size() == 1 ? warplay_to("/dev/full", args) : warplay(args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "warplay: write error: No space left on device\n");
  }
}

TEST(WriteErrors, ExitOneWithOneLine) {
  const std::vector<std::vector<std::string>> runs = {
      {},
      {kDecks + "/worked-example.deck"},
      {"--print-deck"},
      {"--games", "50"},
      {"--games", "50", "--jobs", "1"},
      {"--help"},
      {"--version"},
  };
  for (const auto& args : runs) {
    const Outcome o = warplay_to("/dev/full", args);
    // args.size() is a rough label: 0 for the run without arguments, and 1 for several of the
    // others.
    EXPECT_EQ(o.status, 1) << args.size();
    EXPECT_EQ(o.err, "warplay: write error: No space left on device\n") << args.size();
  }
  // These runs keep a working standard output, so it can be checked that the failure of another
  // file holds back the summary.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--log", "/dev/full"},
           {"--games", "300", "--jobs", "4", "--log", "/dev/full"},
           {"--games", "300", "--records", "/dev/full"}}) {
    const Outcome o = warplay(args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");  // no summary for a run whose log was lost
    EXPECT_EQ(o.err, "warplay: write error: No space left on device\n");
  }
}

// ---- Progress ---------------------------------------------------------------

TEST(Progress, NoneWhenStandardErrorIsNotATerminal) {
  const Outcome o = warplay({"--games", "300", "--jobs", "2"});
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out, "");
  // Standard error is captured here and is no terminal, so not even the erasing sequence of a
  // progress bar may appear.
  EXPECT_EQ(o.err, "");
}

// Runs warplay on a terminal columns wide whose TERM is term, with standard
// output into the file out_path, and returns what reached the terminal.
std::string run_on_terminal(const std::vector<std::string>& args, const std::string& out_path,
                            int& status, const char* term = "xterm", unsigned short columns = 80) {
  testsupport::TerminalRun run;
  run.exe = kWarplay;
  run.argv = args;
  run.argv.insert(run.argv.begin(), kWarplay);
  run.columns = columns;
  run.term = term;
  run.stdout_path = out_path;
  const testsupport::TerminalOutcome o = testsupport::run_on_terminal(run);
  // The exit status goes out through the reference, as the return value is the text shown.
  status = o.status;
  return o.shown;
}

TEST(Progress, ShownOnATerminalWithinItsWidthAndErasedAtTheEnd) {
  TempDir dir;
  // 80 and 60 columns are wide enough for a bar, 30 is not; the expectation below changes at 60.
  for (unsigned short columns : {80, 60, 30}) {
    int status = -1;
    const std::string seen = run_on_terminal({"--games", "400", "--seed", "2"}, dir.path("out"),
                                             status, "xterm", columns);
    EXPECT_EQ(status, 0);
    // From 60 columns on, the percentage must follow the closing bracket of the bar. At 30 the
    // final count of 400/400 games must still be shown.
    EXPECT_NE(seen.find(columns >= 60 ? "] 100.0%  400/400 games" : "100.0%  400/400 games"),
              std::string::npos)
        << seen;
    // A carriage return followed by ESC [ K goes back to the first column and erases to the end of
    // the line, so nothing of the bar is left.
    EXPECT_TRUE(seen.ends_with("\r\033[K")) << seen;
    // Every drawing fits on one line of the terminal, without wrapping.
    for (std::size_t at = 0; (at = seen.find("\r\033[K", at)) != std::string::npos;) {
      // The sequence is 4 characters long: carriage return, ESC, [ and K. Stepping over it puts at
      // on the first character drawn, and the loop then searches on from there.
      at += 4;
      // A drawing ends at the next carriage return. After the last one find returns npos, the
      // largest value, and min puts the end of the text in its place.
      const std::size_t end = std::min(seen.find('\r', at), seen.size());
      // Strictly less: a drawing may not even fill the last column.
      EXPECT_LT(end - at, columns) << seen.substr(at, end - at);
    }
    // The summary must be the same whether or not a progress bar was drawn.
    EXPECT_EQ(testsupport::read_file(dir.path("out")),
              output_of({"--games", "400", "--seed", "2"}));
  }
}

TEST(Progress, NoneOnATerminalThatCannotDrawIt) {
  TempDir dir;
  int status = -1;
  // A terminal of type dumb cannot erase a line, so nothing may be drawn even though standard
  // error is a terminal.
  const std::string seen = run_on_terminal({"--games", "400"}, dir.path("out"), status, "dumb");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen, "");
}

}  // namespace
