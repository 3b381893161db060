// Replays a War game's log against the rules; see war_log_check.h.
#include "war_log_check.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "fuzz_check.h"

namespace {

// Card texts as the log shows them, front (or top) first. They point into
// the log itself, so replaying a long game copies no text.
using Hand = std::vector<std::string_view>;

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The face of a card text: an optional minus sign and the digits, which
// card2str wrote from an int.
long long face_of(std::string_view text) {
  size_t i = text.substr(0, 1) == "-" ? 1 : 0;
  long long magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
  }
  return text.substr(0, 1) == "-" ? -magnitude : magnitude;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Reads into cards the cards of a line that starts with label, checking that
// the line is exactly their card line: each text right-aligned in three
// characters and followed by one blank. Card texts from a deck file hold no
// blanks, so the fields can be told apart.
void read_cards(std::string_view line, std::string_view label, Hand* cards) {
  FUZZ_CHECK(starts_with(line, label));
  line.remove_prefix(label.size());
  cards->clear();
  size_t i = 0;
  while (i < line.size()) {
    const size_t start = i;
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t text = i;
    while (i < line.size() && line[i] != ' ') ++i;
    const size_t length = i - text;
    FUZZ_CHECK(length > 0);
    FUZZ_CHECK(text - start == (length < 3 ? 3 - length : 0));
    FUZZ_CHECK(i < line.size());  // the blank after the text
    cards->push_back(line.substr(text, length));
    ++i;
  }
}

bool same_faces(const Hand& a, const Hand& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (face_of(a[i]) != face_of(b[i])) return false;
  }
  return true;
}

std::vector<std::string_view> lines_of(const char* log, size_t size) {
  std::vector<std::string_view> lines;
  std::string_view rest(log, size);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    FUZZ_CHECK(end != std::string_view::npos);  // every line, the last too, ends in a newline
    lines.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  return lines;
}

// How many cards a player with hand q has played after `wars` wars: one,
// then up to three more per war.
size_t played(const Hand& q, int wars) {
  return std::min(q.size(), size_t{1} + 3 * static_cast<size_t>(wars));
}

// Replays the log of a game dealt from deck and returns its counts; aborts on
// the first line that the rules do not call for.
WarGame replay(const std::vector<std::string_view>& lines, const std::vector<std::string>& deck) {
  Hand want1, want2;  // the hands the next battle must show: first the deal
  for (size_t i = 0; i < deck.size(); ++i) (i % 2 == 0 ? want1 : want2).push_back(deck[i]);

  std::vector<size_t> positions;  // index of each battle's first line
  Hand q1, q2, s1, s2;
  WarGame game;
  size_t at = 0;
  auto line = [&](size_t i) {
    FUZZ_CHECK(i < lines.size());
    return lines[i];
  };
  while (!want1.empty() && !want2.empty() && starts_with(line(at), "Queue 1: ")) {
    positions.push_back(at);
    ++game.battles;
    read_cards(line(at++), "Queue 1: ", &q1);
    read_cards(line(at++), "Queue 2: ", &q2);
    FUZZ_CHECK(q1 == want1);
    FUZZ_CHECK(q2 == want2);
    FUZZ_CHECK(q1.size() + q2.size() == deck.size());  // no card made or lost

    // A war is fought while the face-up cards tie and a hand still holds cards.
    int wars = 0;
    for (;;) {
      const size_t n1 = played(q1, wars), n2 = played(q2, wars);
      const bool tie = face_of(q1[n1 - 1]) == face_of(q2[n2 - 1]);
      if (!tie || (n1 == q1.size() && n2 == q2.size())) break;
      ++wars;
      FUZZ_CHECK(line(at++) == "War " + std::to_string(wars));
    }
    game.wars += wars;
    const size_t n1 = played(q1, wars), n2 = played(q2, wars);
    read_cards(line(at++), "Stack 1: ", &s1);
    read_cards(line(at++), "Stack 2: ", &s2);
    FUZZ_CHECK(std::equal(s1.begin(), s1.end(), q1.rend() - static_cast<long>(n1), q1.rend()));
    FUZZ_CHECK(std::equal(s2.begin(), s2.end(), q2.rend() - static_cast<long>(n2), q2.rend()));
    FUZZ_CHECK(line(at++).empty());

    // The higher face wins; a tie goes to player 2. The winner takes the
    // loser's stack, then its own, each from the top down.
    const bool one_wins = face_of(s1.front()) > face_of(s2.front());
    FUZZ_CHECK(line(at++) == (one_wins ? "Player 1 wins" : "Player 2 wins"));
    want1.assign(q1.begin() + static_cast<long>(n1), q1.end());
    want2.assign(q2.begin() + static_cast<long>(n2), q2.end());
    const Hand& lost = one_wins ? s2 : s1;
    const Hand& won = one_wins ? s1 : s2;
    Hand& taker = one_wins ? want1 : want2;
    taker.insert(taker.end(), lost.begin(), lost.end());
    taker.insert(taker.end(), won.begin(), won.end());
  }

  FUZZ_CHECK(at + 1 == lines.size());  // the closing line, and nothing after it
  const std::string closing(lines[at]);
  const std::string counts =
      std::to_string(game.battles) + " battles " + std::to_string(game.wars) + " wars";
  if (starts_with(closing, "Draw after ")) {
    // Stopped because the hands came back, face for face, to the position
    // they held `period` battles before.
    FUZZ_CHECK(!want1.empty() && !want2.empty());
    int period = 0;
    const char* format = "Draw after %*d battles %*d wars: the game repeats every %d";
    FUZZ_CHECK(std::sscanf(closing.c_str(), format, &period) == 1);
    FUZZ_CHECK(closing == "Draw after " + counts + ": the game repeats every " +
                              std::to_string(period) + " battles");
    FUZZ_CHECK(period >= 1 && period <= game.battles);
    const size_t earlier = positions[static_cast<size_t>(game.battles - period)];
    read_cards(lines[earlier], "Queue 1: ", &q1);
    read_cards(lines[earlier + 1], "Queue 2: ", &q2);
    FUZZ_CHECK(same_faces(q1, want1));
    FUZZ_CHECK(same_faces(q2, want2));
  } else {
    FUZZ_CHECK(want1.empty() || want2.empty());
    game.winner = want1.empty() ? 2 : 1;
    FUZZ_CHECK(closing == "P" + std::to_string(game.winner) + " wins " + counts);
  }
  return game;
}

}  // namespace

// The cards read_deck must make: one per whitespace-separated word, read by
// str2card from the word's first kMaxToken bytes (to the first zero byte).
std::vector<card> reference_deck(const char* data, size_t size) {
  std::vector<card> cards;
  size_t i = 0;
  while (i < size) {
    while (i < size && is_space(data[i])) ++i;
    if (i == size) break;
    size_t j = i;
    while (j < size && !is_space(data[j])) ++j;
    const std::string token(data + i, std::min(j - i, kMaxToken));
    cards.push_back(str2card(token.c_str()));
    i = j;
  }
  return cards;
}

WarGame replay_war_log(const char* log, size_t size, const std::vector<std::string>& deck) {
  return replay(lines_of(log, size), deck);
}
