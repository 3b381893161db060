// warplay playing one game, as a user runs it: the game of deck files, read
// from files, pipes and standard input, the game of a seeded shuffled deck,
// and the closing line alone (--result).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_test.h"

namespace cli_test {
namespace {

// ---- One game from deck files ----------------------------------------------

TEST(DeckFiles, PlayTheWorkedExampleByteForByte) {
  EXPECT_EQ(output_of({kDecks + "/worked-example.deck"}), worked_example_log());
}

TEST(DeckFiles, AreJoinedInOrder) {
  TempDir dir;
  const std::string a = dir.write("a.deck", "7H 7S\n2H 3S");
  const std::string b = dir.write("b.deck", "\t4H 5S 9H\n");
  const std::string c = dir.write("c.deck", "");
  const std::string d = dir.write("d.deck", "8S\n");
  EXPECT_EQ(output_of({a, b, c, d}), worked_example_log());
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
  EXPECT_EQ(testsupport::read_file(dir.path("game.log")), worked_example_log());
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

TEST(Result, IsTheClosingLineOfTheLoggedGame) {
  TempDir dir;
  // A deck of many cards with few faces: a long game, and often one that
  // never ends.
  const std::string big_deck = dir.write("big.deck", random_deck(600, 99));
  for (const std::string& deck :
       {kDecks + "/worked-example.deck", kDecks + "/never-ends.deck", big_deck}) {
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
  for (const char* name : {"-", "/dev/stdin"}) {
    const Outcome o = testsupport::run_program({kWarplay, name}, deck);
    EXPECT_EQ(o.status, 0) << name << o.err;
    EXPECT_EQ(o.out, worked_example_log()) << name;
  }
  TempDir dir;
  const std::string fifo = dir.path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    const int fd = open(fifo.c_str(), O_WRONLY);
    const ssize_t written = write(fd, deck.data(), deck.size());
    _exit(written == static_cast<ssize_t>(deck.size()) ? 0 : 1);
  }
  EXPECT_EQ(output_of({fifo}), worked_example_log());
  int wstatus = 0;
  waitpid(writer, &wstatus, 0);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
}

TEST(DeckFiles, TokensThatAreNotCardsAreReportedOnceAndStillPlayed) {
  TempDir dir;
  const std::string plain = dir.write("plain.deck", "7H 7S");
  const std::string odd = dir.write("odd.deck", "2H\n5S AS 10\n+3D KH");
  const Outcome o = warplay({plain, odd});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err,
            "warplay: 3 tokens are not card texts (a face and a suit, such as 10H) and are read as "
            "the engine "
            "reads them; the first is 'AS' ('" +
                odd + "', line 2, token 2)\n");
  // Played as the engine reads them: AS and KH are cards of face 0 with no
  // suit, as is 0; 10 is face 10 with no suit.
  const std::string same = dir.write("same.deck", "7H 7S 2H 5S 0 10 +3D 0");
  EXPECT_EQ(o.out, warplay({same}).out);
  EXPECT_NE(o.out.find("Stack 1:  3D   0  2H  7H \n"), std::string::npos) << o.out;
  // A log given by mistake: "1:" reads as a card, "Queue" does not.
  const Outcome log = testsupport::run_program({kWarplay, "--result", "-"}, "Queue 1:  7H\n");
  EXPECT_EQ(log.err,
            "warplay: 1 token is not a card text (a face and a suit, such as 10H) and is read as "
            "the engine "
            "reads it; the first is 'Queue' (standard input, line 1, token 1)\n");
}

}  // namespace
}  // namespace cli_test
