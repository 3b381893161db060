// The warplay program, run as a user runs it.
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "random.h"
#include "subprocess.h"

namespace {

using testsupport::Outcome;
using testsupport::TempDir;

const std::string kWarplay = WARPLAY_PATH;
const std::string kDecks = DECK_DIR;

// The engine's whole log of the worked-example deck, kept beside it.
const std::string kWorkedExampleLog = testsupport::read_file(kDecks + "/worked-example.log");

Outcome warplay(std::vector<std::string> args) {
  args.insert(args.begin(), kWarplay);
  return testsupport::run_program(args);
}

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
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  return o.out;
}

std::string last_line(const std::string& text) {
  const std::size_t end = text.size() - (text.ends_with('\n') ? 1 : 0);
  const std::size_t start = text.rfind('\n', end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

// The first line of text that starts with prefix, without the prefix.
std::string field(const std::string& text, const std::string& prefix) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  }
  ADD_FAILURE() << "no line starting with '" << prefix << "' in:\n" << text;
  return "";
}

// ---- One game from deck files ----------------------------------------------

TEST(DeckFiles, PlayTheWorkedExampleByteForByte) {
  EXPECT_EQ(output_of({kDecks + "/worked-example.deck"}), kWorkedExampleLog);
}

TEST(DeckFiles, AreJoinedInOrder) {
  TempDir dir;
  const std::string a = dir.write("a.deck", "7H 7S\n2H 3S");
  const std::string b = dir.write("b.deck", "\t4H 5S 9H\n");
  const std::string c = dir.write("c.deck", "");
  const std::string d = dir.write("d.deck", "8S\n");
  EXPECT_EQ(output_of({a, b, c, d}), kWorkedExampleLog);
}

TEST(DeckFiles, ANeverEndingDeckEndsInADraw) {
  EXPECT_EQ(last_line(output_of({kDecks + "/never-ends.deck"})),
            "Draw after 3 battles 0 wars: the game repeats every 2 battles");
}

TEST(DeckFiles, LogGoesToTheLogFile) {
  TempDir dir;
  const Outcome o = warplay({"--log", dir.path("game.log"), kDecks + "/worked-example.deck"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(testsupport::read_file(dir.path("game.log")), kWorkedExampleLog);
}

TEST(DeckFiles, UnreadableFilesAreRefusedBeforeAnyPlay) {
  TempDir dir;
  const std::string good = dir.write("good.deck", "7H 7S");
  const std::string locked = dir.write("locked.deck", "7H 7S");
  chmod(locked.c_str(), 0);
  struct Row {
    std::string name;
    std::string reason;
  };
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
    EXPECT_NE(access(dir.path("never.log").c_str(), F_OK), 0) << r.name;
  }
}

TEST(DeckFiles, ALogFileThatCannotBeOpenedIsRefused) {
  TempDir dir;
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
  EXPECT_EQ(output_of({"--print-deck"}), seed1);
  EXPECT_EQ(output_of({"--print-deck", "--seed", "1"}), seed1);
}

TEST(SeededDeck, ASeedGivesTheSameFullDeckOnEveryRun) {
  std::set<std::string> decks;
  for (const char* seed : {"0", "2", "12345", "18446744073709551615"}) {
    const std::string deck = output_of({"--print-deck", "--seed", seed});
    EXPECT_EQ(output_of({"--print-deck", "--seed", seed}), deck) << seed;
    decks.insert(deck);
    std::istringstream in(deck);
    std::multiset<std::string> cards{std::istream_iterator<std::string>(in), {}};
    std::multiset<std::string> expected;
    for (const char* suit : {"C", "D", "H", "S"}) {
      for (int face = 2; face <= 14; ++face) expected.insert(std::to_string(face) + suit);
    }
    EXPECT_EQ(cards, expected) << seed;
  }
  EXPECT_EQ(decks.size(), 4u);
}

TEST(SeededDeck, PrintedDeckReplaysTheGame) {
  TempDir dir;
  for (const char* seed : {"1", "5", "987654321"}) {
    const std::string deck = dir.write("d", output_of({"--seed", seed, "--print-deck"}));
    const std::string game = output_of({"--seed", seed});
    EXPECT_EQ(output_of({deck}), game) << seed;
    EXPECT_NE(field(game, "Queue 1: "), "") << seed;
  }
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
  EXPECT_NE(output_of({"--games", "200", "--seed", "78"}), one);
}

struct Played {
  int winner = 0;  // 0 for a draw
  int battles = 0;
  int wars = 0;
};

Played closing_line(const std::string& log) {
  Played p;
  const std::string line = last_line(log);
  if (std::sscanf(line.c_str(), "P%d wins %d battles %d wars", &p.winner, &p.battles, &p.wars) == 3) return p;
  int period = 0;
  p.winner = 0;
  EXPECT_EQ(std::sscanf(line.c_str(), "Draw after %d battles %d wars: the game repeats every %d battles",
                        &p.battles, &p.wars, &period),
            3)
      << line;
  return p;
}

// The summary of a run, figure by figure, from the games played one by one
// with their derived seeds.
TEST(Games, SummaryAddsUpTheGamesPlayedAlone) {
  constexpr int kGames = 30;
  const std::string summary = output_of({"--games", std::to_string(kGames), "--seed", "9", "--jobs", "4"});
  std::vector<Played> games;
  int wins[3] = {0, 0, 0};
  long battles = 0, wars = 0;
  int max_wars = 0;
  for (int i = 1; i <= kGames; ++i) {
    games.push_back(closing_line(output_of({"--seed", std::to_string(warplay::game_seed(9, i))})));
    ++wins[games.back().winner];
    battles += games.back().battles;
    wars += games.back().wars;
    max_wars = std::max(max_wars, games.back().wars);
  }
  auto longest = std::max_element(games.begin(), games.end(),
                                  [](const Played& a, const Played& b) { return a.battles < b.battles; });
  std::vector<int> lengths;
  for (const Played& g : games) lengths.push_back(g.battles);
  std::sort(lengths.begin(), lengths.end());

  char line[200];
  std::snprintf(line, sizeof line, "battles per game: mean %.1f, median %d, 99th percentile %d, max %d",
                static_cast<double>(battles) / kGames, lengths[kGames / 2 - 1], lengths.back(), lengths.back());
  EXPECT_EQ(field(summary, "battles per game: "), std::string(line).substr(18));
  std::snprintf(line, sizeof line, "mean %.1f, max %d", static_cast<double>(wars) / kGames, max_wars);
  EXPECT_EQ(field(summary, "wars per game: "), line);
  EXPECT_EQ(field(summary, "longest game: warplay --seed "),
            std::to_string(warplay::game_seed(9, longest - games.begin() + 1)));

  unsigned long long w1 = 0, w2 = 0, drawn = 0;
  ASSERT_EQ(std::sscanf(field(summary, "  player 1 wins").c_str(), "%llu", &w1), 1);
  ASSERT_EQ(std::sscanf(field(summary, "  player 2 wins").c_str(), "%llu", &w2), 1);
  ASSERT_EQ(std::sscanf(field(summary, "  drawn").c_str(), "%llu", &drawn), 1);
  EXPECT_EQ(w1, static_cast<unsigned>(wins[1]));
  EXPECT_EQ(w2, static_cast<unsigned>(wins[2]));
  EXPECT_EQ(drawn, static_cast<unsigned>(wins[0]));
  EXPECT_EQ(w1 + w2 + drawn, static_cast<unsigned>(kGames));
}

TEST(Games, CountsAddUpAndTheLongestGameReplays) {
  const std::string summary = output_of({"--games", "500"});
  unsigned long long w1 = 0, w2 = 0, drawn = 0;
  ASSERT_EQ(std::sscanf(field(summary, "  player 1 wins").c_str(), "%llu", &w1), 1);
  ASSERT_EQ(std::sscanf(field(summary, "  player 2 wins").c_str(), "%llu", &w2), 1);
  ASSERT_EQ(std::sscanf(field(summary, "  drawn").c_str(), "%llu", &drawn), 1);
  EXPECT_EQ(w1 + w2 + drawn, 500u);

  const std::string stats = field(summary, "battles per game: ");
  const int max = std::stoi(stats.substr(stats.rfind(' ') + 1));
  const std::string seed = field(summary, "longest game: warplay --seed ");
  EXPECT_EQ(closing_line(output_of({"--seed", seed})).battles, max);
}

TEST(Games, LogHoldsEveryGameInOrder) {
  TempDir dir;
  std::string expected;
  for (int i = 1; i <= 7; ++i) expected += output_of({"--seed", std::to_string(warplay::game_seed(3, i))});
  const std::string summary = output_of({"--games", "7", "--seed", "3"});
  for (const char* jobs : {"1", "3", "16"}) {
    const std::string log = dir.path(std::string("run") + jobs + ".log");
    EXPECT_EQ(output_of({"--games", "7", "--seed", "3", "--jobs", jobs, "--log", log}), summary) << jobs;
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
    if (line.starts_with("P1 wins ") || line.starts_with("P2 wins ") || line.starts_with("Draw after ")) {
      closings.push_back(line);
    }
  }
  ASSERT_EQ(closings.size(), 120u);
  for (int i : {1, 2, 60, 119, 120}) {
    EXPECT_EQ(closings[static_cast<std::size_t>(i - 1)],
              last_line(output_of({"--seed", std::to_string(warplay::game_seed(1, i))})))
        << i;
  }
}

// ---- Usage ------------------------------------------------------------------

TEST(Usage, BadCommandLinesExitTwoWithAMessage) {
  const std::string deck = kDecks + "/worked-example.deck";
  struct Row {
    std::vector<std::string> args;
    std::string message;  // the first line of standard error
  };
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
      {{"--jobs", "2"}, "warplay: --jobs requires --games"},
      {{deck, "--games", "5"}, "warplay: --games cannot be used with deck files"},
      {{"--games", "5", "--print-deck"}, "warplay: --games cannot be used with --print-deck"},
      {{"--print-deck", deck}, "warplay: --print-deck cannot be used with deck files"},
      {{"--seed", "4", deck}, "warplay: --seed cannot be used with deck files"},
      {{"--print-deck", "--log", "x"}, "warplay: --log cannot be used with --print-deck"},
      {{"--bogus"}, "warplay: The following argument was not expected: --bogus"},
      {{"--games"}, "warplay: --games: 1 required N missing"},
  };
  for (const Row& r : rows) {
    const Outcome o = warplay(r.args);
    std::string what;
    for (const std::string& a : r.args) what += a + " ";
    EXPECT_EQ(o.status, 2) << what;
    EXPECT_EQ(o.out, "") << what;
    EXPECT_EQ(o.err.substr(0, o.err.find('\n')), r.message) << what;
    EXPECT_EQ(last_line(o.err), "Run 'warplay --help' for the usage.") << what;
  }
}

TEST(Usage, HelpAndVersion) {
  EXPECT_EQ(output_of({"--version"}), "warplay " WARPLAY_VERSION "\n");
  const std::string help = output_of({"--help"});
  for (const char* part : {"Usage: warplay", "--games N", "--jobs J", "--log FILE", "--print-deck", "--seed S",
                           "SplitMix64", "0x9E3779B97F4A7C15", "Lemire", "Fisher-Yates"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(output_of({"-h"}), help);
}

// ---- Output that cannot be written -----------------------------------------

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
    EXPECT_EQ(o.status, 1) << args.size();
    EXPECT_EQ(o.err, "warplay: write error: No space left on device\n") << args.size();
  }
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--log", "/dev/full"}, {"--games", "300", "--jobs", "4", "--log", "/dev/full"}}) {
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
  EXPECT_EQ(o.err, "");
}

// Runs warplay with its standard error (and input) on a terminal, standard
// output into the file out_path, and returns what reached the terminal.
std::string run_on_terminal(const std::vector<std::string>& args, const std::string& out_path, int& status) {
  int master = -1;
  std::fflush(nullptr);
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) {
    ADD_FAILURE() << "forkpty: " << std::strerror(errno);
    return "";
  }
  if (pid == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    std::vector<char*> argv{const_cast<char*>(kWarplay.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(kWarplay.c_str(), argv.data());
    _exit(127);
  }
  std::string seen;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO once the child has closed the terminal
    seen.append(buf, static_cast<std::size_t>(n));
  }
  close(master);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return seen;
}

TEST(Progress, ShownOnATerminalAndErasedAtTheEnd) {
  TempDir dir;
  int status = -1;
  const std::string seen = run_on_terminal({"--games", "400", "--seed", "2"}, dir.path("out"), status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(seen.find("] 100.0%  400/400 games"), std::string::npos) << seen;
  EXPECT_TRUE(seen.ends_with("\r\033[K")) << seen;
  EXPECT_EQ(testsupport::read_file(dir.path("out")), output_of({"--games", "400", "--seed", "2"}));
}

}  // namespace
