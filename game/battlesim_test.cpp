/*
 * Plays whole games through the War engine and compares the log and statistics with fixed expected
 * texts and with a second implementation of the rules. The playwar tests hand a deck as text to
 * play_text, which sends it through a temporary file and read_deck, so they exercise the reader
 * too. Model plays the same deck battle by battle, building the expected log and the positions
 * that show whether a stopped game really repeats. Other tests call start_battle and end_battle
 * directly, check how words become cards, and run misuse and the example program in separate
 * processes. Generated decks use fixed seeds, so a failure can be reproduced.
 */
#include "battlesim.h"

#include <climits>
#include <cstdio>
#include <deque>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture.h"
#include "files.h"
#include "pilekit_testing.h"
#include "process.h"

using pilekit_testing::queue_of;
using pilekit_testing::text_of;

namespace {

// The worked example: its deck file and the golden log of its game.
constexpr char kWorkedExampleDeck[] = DECK_DIR "/worked-example.deck";
constexpr char kWorkedExampleLog[] = DECK_DIR "/worked-example.log";

// The outcome of one playwar call. stats is the record after the game was added to its starting
// values, so it shows this game alone when the start was zero.
struct Game {
  std::string log;
  warstats stats;
};

// Plays the deck text, written to a file and read back with read_deck.
Game play_text(const std::string& deck_text, warstats start = {{0, 0}, 0, 0}) {
  testsupport::TempDir dir;
  queue* deck = new_queue();
  read_deck(dir.write("deck", deck_text).c_str(), deck);
  Game g{"", start};
  g.log = testsupport::captured([&](FILE* log) { playwar(deck, &g.stats, log); });
  // playwar deals the deck empty but leaves the queue itself to its caller, hence the check here
  // and the free below.
  EXPECT_EQ(queue_empty(deck), 1);
  queue_free(deck);
  return g;
}

// Reads deck_text through a file without playing it and returns the cards as text. count, when
// given, receives the number of list nodes, a check that does not depend on how the cards print.
std::string read_text(const std::string& deck_text, int* count = nullptr) {
  testsupport::TempDir dir;
  queue* deck = new_queue();
  read_deck(dir.write("deck", deck_text).c_str(), deck);
  if (count != nullptr) *count = length(deck->front);
  std::string text = text_of(deck->front);
  queue_free(deck);
  return text;
}

// Compares totals, not differences: a record that did not start at zero must have its starting
// values included in the expected numbers.
void expect_stats(const warstats& s, int w1, int w2, int battles, int wars) {
  EXPECT_EQ(s.winner[0], w1);
  EXPECT_EQ(s.winner[1], w2);
  EXPECT_EQ(s.battles, battles);
  EXPECT_EQ(s.wars, wars);
}

// ---- An independent model of the rules, written for the tests ------------

struct Model {
  // The front of each deque is the card played next; won cards go to the back.
  std::deque<card> h1, h2;
  std::string log;
  int battles = 0, wars = 0;

  // Builds a card line the way the log shows it: each text right-aligned in three characters, then
  // one blank. 4H becomes " 4H " and -10S, already four characters, becomes "-10S " uncut.
  static std::string line(const char* label, const std::vector<card>& cards) {
    std::string s = label;
    // The longest int text has 11 characters, so with suit and terminator it needs 13 of the 16
    // bytes.
    char text[16], field[32];
    for (const card& c : cards) {
      std::snprintf(text, sizeof text, "%d%c", c.face, c.suit);
      std::snprintf(field, sizeof field, "%3s ", text);
      s += field;
    }
    return s + "\n";
  }

  // Even positions go to player 1, odd ones to player 2, which matches deal2's alternate dealing:
  // three cards split two and one.
  explicit Model(const std::vector<card>& deck) {
    for (size_t i = 0; i < deck.size(); ++i) (i % 2 == 0 ? h1 : h2).push_back(deck[i]);
  }

  // Already true before the first battle for a deck of fewer than two cards.
  bool over() const { return h1.empty() || h2.empty(); }

  // Both hands must hold a card, since front() on an empty deque is undefined.
  void battle() {
    ++battles;
    log += line("Queue 1: ", {h1.begin(), h1.end()});
    log += line("Queue 2: ", {h2.begin(), h2.end()});
    std::vector<card> s1{h1.front()}, s2{h2.front()};  // bottom first
    h1.pop_front();
    h2.pop_front();
    // war restarts at 1 in each battle because the log numbers wars per battle, while wars keeps
    // the game's total. Two tied cards with both hands empty end the loop without a war.
    for (int war = 1; s1.back().face == s2.back().face && !(h1.empty() && h2.empty()); ++war) {
      ++wars;
      log += "War " + std::to_string(war) + "\n";
      // The pop sits in the loop's step, so it removes the card just copied and emptiness is
      // tested again before the next front(). A hand that is already empty adds nothing, and its
      // last card stays face up for the next comparison.
      for (int i = 0; i < 3 && !h1.empty(); ++i, h1.pop_front()) s1.push_back(h1.front());
      for (int i = 0; i < 3 && !h2.empty(); ++i, h2.pop_front()) s2.push_back(h2.front());
    }
    // The vectors hold the bottom card first, so walking them backwards prints the top first, as
    // the engine's stacks do.
    log += line("Stack 1: ", {s1.rbegin(), s1.rend()});
    log += line("Stack 2: ", {s2.rbegin(), s2.rend()});
    log += "\n";
    // Strictly greater, so a tie left when both hands run out goes to player 2.
    const bool one = s1.back().face > s2.back().face;
    log += one ? "Player 1 wins\n" : "Player 2 wins\n";
    auto& hand = one ? h1 : h2;
    auto& loser = one ? s2 : s1;
    auto& own = one ? s1 : s2;
    // The loser's cards must go in first, each stack from the top down. Swapping the two inserts
    // would keep the same cards but change every later battle that draws them.
    hand.insert(hand.end(), loser.rbegin(), loser.rend());
    hand.insert(hand.end(), own.rbegin(), own.rend());
  }

  // Flattens a position into one vector for comparison. Without the separator, hands 1 and 2 3
  // would look the same as hands 1 2 and 3. Suits are left out because the engine also judges
  // repeats by faces alone.
  std::vector<int> faces() const {
    std::vector<int> f;
    for (const card& c : h1) f.push_back(c.face);
    f.push_back(INT_MIN);  // separator: no face in the generated decks
    for (const card& c : h2) f.push_back(c.face);
    return f;
  }
};

std::string deck_text(const std::vector<card>& deck) {
  std::string text;
  char buf[PILEKIT_CARD_TEXT_SIZE];
  for (const card& c : deck) text += std::string(card2str(c, buf)) + "\n";
  return text;
}

// Faces run from -2 to faces - 3, so negative values occur and a small range makes ties, and thus
// wars, frequent. The braces evaluate the face's draw before the suit's, which keeps the decks the
// same for a given seed.
std::vector<card> random_deck(std::mt19937& rng, int size, int faces) {
  std::vector<card> deck;
  for (int i = 0; i < size; ++i) {
    deck.push_back(card{static_cast<int>(rng() % faces) - 2, "CDHS"[rng() % 4]});
  }
  return deck;
}

// ---- Logs, byte for byte ---------------------------------------------------

TEST(Playwar, WorkedExampleGivesItsGoldenLog) {
  Game g = play_text(testsupport::read_file(kWorkedExampleDeck));
  EXPECT_EQ(g.log, testsupport::read_file(kWorkedExampleLog));
  expect_stats(g.stats, 1, 0, 1, 1);
}

TEST(Playwar, GoldenLogs) {
  struct Row {
    const char* name;
    const char* deck;
    const char* log;
    warstats stats;
  };
  // Decks too small for a battle still get a winner: playwar names player 2 if hand 1 is empty,
  // else player 1, so an empty deck goes to 2 and a single card to 1. The two-war row needs seven
  // cards each, 1 + 3 + 3: the fives tie, the sevens tie after War 1, and 9 beats 8 after War 2.
  const Row rows[] = {
      {"empty deck", "", "P2 wins 0 battles 0 wars\n", {{0, 1}, 0, 0}},
      {"white space only", " \n\t\r\v\f \n", "P2 wins 0 battles 0 wars\n", {{0, 1}, 0, 0}},
      {"one card", "5H", "P1 wins 0 battles 0 wars\n", {{1, 0}, 0, 0}},
      {"tie with both hands empty",
       "4H 4S",
       "Queue 1:  4H \nQueue 2:  4S \nStack 1:  4H \nStack 2:  4S \n\nPlayer 2 wins\n"
       "P2 wins 1 battles 0 wars\n",
       {{0, 1}, 1, 0}},
      {"war with one card each",
       "6H 6S 2H 3S",
       "Queue 1:  6H  2H \nQueue 2:  6S  3S \nWar 1\nStack 1:  2H  6H \nStack 2:  3S  6S \n\n"
       "Player 2 wins\nP2 wins 1 battles 1 wars\n",
       {{0, 1}, 1, 1}},
      {"two wars in one battle",
       "5H 5S 1H 1S 1H 1S 7H 7S 2H 3S 2H 3S 9H 8S",
       "Queue 1:  5H  1H  1H  7H  2H  2H  9H \n"
       "Queue 2:  5S  1S  1S  7S  3S  3S  8S \n"
       "War 1\nWar 2\n"
       "Stack 1:  9H  2H  2H  7H  1H  1H  5H \n"
       "Stack 2:  8S  3S  3S  7S  1S  1S  5S \n"
       "\nPlayer 1 wins\nP1 wins 1 battles 2 wars\n",
       {{1, 0}, 1, 2}},
      {"negative faces compare as signed",
       "-1H 0S",
       "Queue 1: -1H \nQueue 2:  0S \nStack 1: -1H \nStack 2:  0S \n\nPlayer 2 wins\n"
       "P2 wins 1 battles 0 wars\n",
       {{0, 1}, 1, 0}},
      {"long card texts are not cut",
       "100H -10S",
       "Queue 1: 100H \nQueue 2: -10S \nStack 1: 100H \nStack 2: -10S \n\nPlayer 1 wins\n"
       "P1 wins 1 battles 0 wars\n",
       {{1, 0}, 1, 0}},
      {"suits never decide",
       "5H 5S 9C 2D",
       "Queue 1:  5H  9C \nQueue 2:  5S  2D \nWar 1\nStack 1:  9C  5H \nStack 2:  2D  5S \n\n"
       "Player 1 wins\nP1 wins 1 battles 1 wars\n",
       {{1, 0}, 1, 1}},
  };
  for (const Row& row : rows) {
    Game g = play_text(row.deck);
    EXPECT_EQ(g.log, row.log) << row.name;
    expect_stats(g.stats, row.stats.winner[0], row.stats.winner[1], row.stats.battles,
                 row.stats.wars);
  }
}

TEST(Playwar, SecondBattleOfTheTenCardDeckHasAOneSidedWar) {
  Game g = play_text("7H 7S 2H 3S 4H 5S 9H 8S 6H 6S");
  const std::string first =
      "Queue 1:  7H  2H  4H  9H  6H \n"
      "Queue 2:  7S  3S  5S  8S  6S \n"
      "War 1\n"
      "Stack 1:  9H  4H  2H  7H \n"
      "Stack 2:  8S  5S  3S  7S \n"
      "\nPlayer 1 wins\n";
  // Player 1 now holds its leftover 6H, the four cards won and its own four. The sixes tie and
  // player 2 has nothing left to add, so its 6S stays up against 3S and wins. The start of the
  // third battle is included to show the order in which the cards were taken.
  const std::string second =
      "Queue 1:  6H  8S  5S  3S  7S  9H  4H  2H  7H \n"
      "Queue 2:  6S \n"
      "War 1\n"
      "Stack 1:  3S  5S  8S  6H \n"
      "Stack 2:  6S \n"
      "\nPlayer 2 wins\n"
      "Queue 1:  7S  9H  4H  2H  7H \n"
      "Queue 2:  3S  5S  8S  6H  6S \n";
  // Compares the opening of the log; the rest of this game is not checked here.
  EXPECT_EQ(g.log.substr(0, first.size() + second.size()), first + second);
}

TEST(Playwar, AddsEveryGameToOneRecord) {
  warstats stats{{3, 4}, 10, 20};
  Game a = play_text("7H 7S 2H 3S 4H 5S 9H 8S", stats);
  Game b = play_text("6H 6S 2H 3S", a.stats);
  // Game a is one battle with one war won by player 1, giving {4, 4}, 11, 21; game b is the same
  // for player 2, giving {4, 5}, 12, 22.
  expect_stats(b.stats, 4, 5, 12, 22);
}

TEST(Playwar, MatchesAModelOfTheRulesOnGeneratedDecks) {
  std::mt19937 rng(20261222);
  int draws = 0;
  for (int round = 0; round < 400; ++round) {
    const int size = static_cast<int>(rng() % 24);
    std::vector<card> deck = random_deck(rng, size, 2 + static_cast<int>(rng() % 8));
    Game g = play_text(deck_text(deck));

    Model m(deck);
    // seen[b] is the position after b battles, with the deal at index 0.
    std::vector<std::vector<int>> seen{m.faces()};
    // The model has no repeat detection, so the cap is what ends a looping game.
    while (!m.over() && m.battles < 3000) {
      m.battle();
      seen.push_back(m.faces());
    }
    if (m.over()) {
      const int winner = m.h1.empty() ? 2 : 1;
      EXPECT_EQ(g.log, m.log + "P" + std::to_string(winner) + " wins " + std::to_string(m.battles) +
                           " battles " + std::to_string(m.wars) + " wars\n")
          << deck_text(deck);
      EXPECT_EQ(g.stats.winner[winner - 1], 1);
      continue;
    }
    // The engine stopped a repeating game: its log is the model's up to
    // there, and the position then equals the one a period earlier.
    ++draws;
    int battles = 0, wars = 0, period = 0;
    const size_t at = g.log.rfind("Draw after ");
    ASSERT_NE(at, std::string::npos) << deck_text(deck);
    ASSERT_EQ(std::sscanf(g.log.c_str() + at,
                          "Draw after %d battles %d wars: the game repeats every %d battles\n",
                          &battles, &wars, &period),
              3);
    ASSERT_GT(period, 0);
    ASSERT_LE(period, battles);
    EXPECT_EQ(seen[battles], seen[battles - period]) << deck_text(deck);
    // And the period is the least one.
    for (int p = 1; p < period; ++p) EXPECT_NE(seen[battles], seen[battles - p]);
    // m has played on past the point where the engine stopped, so a fresh model is run for exactly
    // that many battles to get a comparable log and war count.
    Model again(deck);
    while (again.battles < battles) again.battle();
    EXPECT_EQ(g.log.substr(0, at), again.log);
    EXPECT_EQ(wars, again.wars);
    expect_stats(g.stats, 0, 0, battles, wars);
  }
  EXPECT_GT(draws, 0) << "the generated decks should include repeating games";
}

// RepeatWatch replaces its saved position after battles 1, 3, 7, 15 and so on up to 127, and a
// repeat is noticed against the saved one. Each drawn row fits this: 3 - 2 = 1, 193 - 66 = 127 and
// 243 - 116 = 127. Changing when positions are saved would therefore change these closing lines
// even though the games play out the same.
TEST(Playwar, StopsGamesThatRepeatAndOnlyThose) {
  struct Row {
    const char* deck;
    const char* closing;
  };
  const Row rows[] = {
      // Back to the dealt position after two battles; seen one battle later.
      {"3H 4S 4D", "Draw after 3 battles 0 wars: the game repeats every 2 battles\n"},
      // Loops that start late, after more than a hundred battles.
      {"3H 5H 3H 3H 5D 3S 6C 2D",
       "Draw after 193 battles 35 wars: the game repeats every 66 battles\n"},
      {"2C 3C 6H 5H 4D 6H 4C 3D 6C 4D",
       "Draw after 243 battles 32 wars: the game repeats every 116 battles\n"},
      // A long game that never repeats is played to its end.
      {"2H 3S 3C 5C 4S 3H 2C 6C 6C 6D 2C 2H", "P1 wins 95 battles 23 wars\n"},
  };
  for (const Row& row : rows) {
    Game g = play_text(row.deck);
    // Takes the last line: the search starts before the final newline, and if no other newline
    // exists, npos + 1 wraps to 0 and the whole log is used.
    EXPECT_EQ(g.log.substr(g.log.rfind('\n', g.log.size() - 2) + 1), row.closing) << row.deck;
    const bool drawn = row.closing[0] == 'D';
    EXPECT_EQ(g.stats.winner[0] + g.stats.winner[1], drawn ? 0 : 1) << row.deck;
  }
}

TEST(Playwar, KeepsEveryCardOnGeneratedDecks) {
  // A caller's own loop over the three steps: after each battle the hands
  // hold exactly the deck's cards and the stacks are empty.
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    // At least two cards, so both hands hold one at the start.
    std::vector<card> deck = random_deck(rng, 2 + static_cast<int>(rng() % 40), 6);
    // A multiset, because generated decks can hold the same card several times and each copy must
    // be accounted for.
    std::multiset<std::pair<int, char>> want;
    for (const card& c : deck) want.insert({c.face, c.suit});
    queue* d = queue_of("");
    for (const card& c : deck) queue_add(d, c);
    queue *q1 = new_queue(), *q2 = new_queue();
    stack *s1 = new_stack(), *s2 = new_stack();
    deal2(d, q1, q2);
    FILE* sink = std::fopen("/dev/null", "w");
    // This loop bypasses playwar and so its repeat detection; the limit of 500 battles ends games
    // that would go round forever.
    for (int b = 0; b < 500 && !queue_empty(q1) && !queue_empty(q2); ++b) {
      start_battle(q1, q2, s1, s2, sink);
      end_battle(q1, q2, s1, s2, sink);
      ASSERT_EQ(stack_empty(s1) + stack_empty(s2), 2);
      std::multiset<std::pair<int, char>> got;
      // Walks the nodes in place, so checking does not disturb the order of the hands.
      for (queue* q : {q1, q2})
        for (node* n = q->front; n != nullptr; n = n->next)
          got.insert({n->data.face, n->data.suit});
      ASSERT_EQ(got, want);
    }
    std::fclose(sink);
    queue_free(q1);
    queue_free(q2);
    stack_free(s1);
    stack_free(s2);
    queue_free(d);
  }
}

// ---- Reading decks ---------------------------------------------------------

TEST(ReadDeck, OneCardPerWordInFileOrder) {
  int count = 0;
  // Every kind of white space separates words here, including the vertical tab and form feed. The
  // plus sign and leading zero of +07H do not survive into the card's text.
  EXPECT_EQ(read_text("\n  10H\t7S\r\n-2x\v+07H\f0D   \n", &count), "10H 7S -2x 7H 0D");
  EXPECT_EQ(count, 5);
  EXPECT_EQ(read_text("7 abc 5\n"), "7 0 5");  // words without a suit are still cards
}

TEST(ReadDeck, LongWordsMakeOneCardFromTheirFirst1023Characters) {
  int count = 0;
  const std::string long_suit = "7H" + std::string(5000, 'x');
  EXPECT_EQ(read_text(long_suit + " 3D", &count), "7H 3D");
  EXPECT_EQ(count, 2);
  // 1022 zeros and a 7 fill the buffer, so the suit falls outside it.
  EXPECT_EQ(read_text(std::string(1022, '0') + "7H 3D"), "7 3D");
  // With one zero fewer, 1021 zeros, the 7 and the H make exactly 1023 characters, so the suit is
  // the last one kept.
  EXPECT_EQ(read_text(std::string(1021, '0') + "7H 3D"), "7H 3D");
}

TEST(ReadDeck, AppendsBehindCardsAlreadyThere) {
  testsupport::TempDir dir;
  queue* deck = queue_of("2C");
  read_deck(dir.write("a", "3D 4H").c_str(), deck);
  read_deck(dir.write("b", "5S\n").c_str(), deck);
  read_deck(dir.path("missing").c_str(), deck);  // leaves the deck as it is
  read_deck(dir.root().c_str(), deck);           // a directory reads as nothing
  EXPECT_EQ(text_of(deck->front), "2C 3D 4H 5S");
  queue_free(deck);
}

TEST(ReadDeck, BinaryJunkIsReadWordByWord) {
  std::mt19937 rng(99);
  for (int round = 0; round < 50; ++round) {
    std::string junk;
    for (int i = 0; i < 3000; ++i) junk += static_cast<char>(rng() % 256);
    int words = 0;
    std::istringstream in(junk);  // the C locale's white space, as std::isspace
    for (std::string w; in >> w;) ++words;
    // A zero byte inside a word does not split it: read_deck adds one card per word, whatever part
    // of the token str2card uses.
    int count = 0;
    read_text(junk, &count);
    EXPECT_EQ(count, words);
    Game g = play_text(junk);
    // Battle verdicts end right after "wins", so the trailing blank makes this match a closing
    // line that names a winner, not a draw.
    EXPECT_NE(g.log.find(" wins "), std::string::npos);
  }
}

// ---- Misuse and the C caller ----------------------------------------------

TEST(Battles, MisuseIsFatal) {
  // The fatal report ends the process, so each misuse runs in a child whose status and output can
  // be examined.
  auto empty_hand = testsupport::run_forked([] {
    queue* q1 = new_queue();
    queue* q2 = queue_of("5S");
    start_battle(q1, q2, new_stack(), new_stack(), stdout);
  });
  EXPECT_EQ(empty_hand.status, 1);
  EXPECT_EQ(empty_hand.err, "pilekit: queue_front called on empty queue\n");
  EXPECT_EQ(empty_hand.out, "");

  // end_battle compares the top cards before it writes a verdict, which is why nothing reaches
  // standard output.
  auto empty_stack = testsupport::run_forked(
      [] { end_battle(new_queue(), new_queue(), new_stack(), new_stack(), stdout); });
  EXPECT_EQ(empty_stack.status, 1);
  EXPECT_EQ(empty_stack.err, "pilekit: stack_top called on empty stack\n");
  EXPECT_EQ(empty_stack.out, "");
}

TEST(CCaller, PlaysTheWorkedExample) {
  // The example program puts the log on standard output and the statistics on standard error, so
  // the same golden file serves here.
  auto o = testsupport::run_program({WAR_EXAMPLE, kWorkedExampleDeck});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, testsupport::read_file(kWorkedExampleLog));
  EXPECT_EQ(o.err, "warstats: winner {1, 0}, battles 1, wars 1\n");
}

TEST(CCaller, ReportsEveryDeckFileItCannotReadAndPlaysNothing) {
  testsupport::TempDir dir;
  const std::string good = kWorkedExampleDeck;
  const std::string missing = dir.path("missing");
  struct Row {
    std::vector<std::string> decks;
    std::string err;
  };
  // The mixed row shows that an unreadable deck stops the good ones from being played too, while
  // later names are still checked and reported in argument order.
  const std::vector<Row> rows = {
      {{missing}, "war_example: cannot read '" + missing + "': No such file or directory\n"},
      {{dir.root()}, "war_example: cannot read '" + dir.root() + "': Is a directory\n"},
      {{good, missing, good, dir.root()},  // each one named, and no game for the good ones
       "war_example: cannot read '" + missing + "': No such file or directory\n" +
           "war_example: cannot read '" + dir.root() + "': Is a directory\n"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> argv = {WAR_EXAMPLE};
    argv.insert(argv.end(), row.decks.begin(), row.decks.end());
    auto o = testsupport::run_program(argv);
    EXPECT_EQ(o.status, 2) << row.err;
    EXPECT_EQ(o.out, "") << row.err;
    EXPECT_EQ(o.err, row.err);
  }
}

}  // namespace
