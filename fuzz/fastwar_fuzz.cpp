// Any bytes as a deck of faces and a set of rules. The deck is played by the
// fastwar engine under the default rules and by playwar (its log kept to
// the closing line): the two must agree on the winner, the battles and the
// wars, and for a game stopped as repeating on the period. It is also played
// by the engine under the rules the bytes choose and by the plain model of
// fastwar/war_model.h, which must agree as well, down to the least position
// of a cycle, and again played through a memo of positions.
//
// The first byte chooses the faces: below 0x80, each byte from the third on
// gives the face b mod (k + 1), k being the first byte's low four bits, so
// that small alphabets make wars, short-hand wars and repeating games; from
// 0x80 on, each byte picks one of a few faces at and near the ends of int,
// so that the comparisons meet the extremes. The second byte r chooses the
// rules: war_cards 1 + (r & 3), order (r >> 2) & 3, short rule
// (r >> 4) mod 3, and r is the shuffle seed.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine.h"
#include "fuzz_check.h"
#include "playwar_result.h"
#include "position_memo.h"
#include "war_model.h"

namespace {

// As for the deck target, at most 128 cards, so that a game stays short;
// run.sh passes the byte bound as -max_len.
constexpr size_t kMaxCards = 128;

constexpr int kExtremes[] = {INT_MIN, INT_MIN + 1, -1, 0, 1, INT_MAX - 1, INT_MAX, 7};

// The model keeps every position; it gives up after this many battles.
constexpr uint64_t kModelBattles = 20000;

std::vector<int> deck_of(const uint8_t* data, size_t size) {
  std::vector<int> deck;
  if (size == 0) return deck;
  const unsigned mode = data[0];
  for (size_t i = 2; i < size; ++i) {
    if (mode < 0x80) {
      deck.push_back(data[i] % static_cast<int>((mode & 0x0f) + 1));
    } else {
      deck.push_back(kExtremes[data[i] % (sizeof kExtremes / sizeof kExtremes[0])]);
    }
  }
  return deck;
}

// Whether the model gave up on the game.
bool too_long(const war_model::Game& m) {
  return m.outcome == fastwar::Outcome::unfinished && m.battles > kModelBattles;
}

// The engine's result and least cycle position against the model's.
void check_against_model(const fastwar::Engine& engine, const fastwar::Result& got,
                         const war_model::Game& m) {
  FUZZ_CHECK(got.outcome == m.outcome);
  FUZZ_CHECK(got.battles == m.battles);
  FUZZ_CHECK(got.wars == m.wars);
  FUZZ_CHECK(got.period == m.period);
  std::vector<int> least;
  size_t hand1 = 0;
  engine.least_cycle_position(least, hand1);
  FUZZ_CHECK(hand1 == m.least.first.size());
  FUZZ_CHECK(least.size() == m.least.first.size() + m.least.second.size());
  FUZZ_CHECK(std::equal(m.least.first.begin(), m.least.first.end(), least.begin()));
  FUZZ_CHECK(std::equal(m.least.second.begin(), m.least.second.end(),
                        least.begin() + static_cast<std::ptrdiff_t>(hand1)));
}

}  // namespace

// A few decks of up to 128 cards make games of billions of battles (a
// repeat only after a long run-in); the model, which gives up after
// kModelBattles, screens them out before the engine and playwar play them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxCards + 2) return -1;  // -1: not added to the corpus
  const std::vector<int> deck = deck_of(data, size);
  static fastwar::Engine engine;  // one Engine for every input, as a batch uses it
  const war_model::Game model = war_model::play(fastwar::Rules{}, deck, 0, kModelBattles);
  if (!too_long(model)) {
    const fastwar::Result got = engine.play(deck);
    const testsupport::PlaywarResult want = testsupport::playwar_result(deck);
    FUZZ_CHECK(want.consistent);
    const int winner = got.outcome == fastwar::Outcome::player1   ? 1
                       : got.outcome == fastwar::Outcome::player2 ? 2
                                                                  : 0;
    FUZZ_CHECK(winner == want.winner);
    FUZZ_CHECK((got.outcome == fastwar::Outcome::never_ending) == (want.winner == 0));
    FUZZ_CHECK(got.battles == static_cast<uint64_t>(want.battles));
    FUZZ_CHECK(got.wars == static_cast<uint64_t>(want.wars));
    FUZZ_CHECK(got.period == static_cast<uint64_t>(want.period));
    check_against_model(engine, got, model);
  }

  const unsigned r = size > 1 ? data[1] : 0;
  fastwar::Rules rules;
  rules.war_cards = 1 + static_cast<int>(r & 3);
  rules.order = static_cast<fastwar::ReturnOrder>((r >> 2) & 3);
  rules.when_short = static_cast<fastwar::ShortRule>((r >> 4) % 3);
  rules.battle_limit = kModelBattles;
  const war_model::Game m = war_model::play(rules, deck, r, kModelBattles);
  if (too_long(m)) return 0;
  fastwar::Engine variant(rules);
  check_against_model(variant, variant.play(deck, r), m);
  // The same game through a memo of positions, which plays a small deck of
  // few faces packed under every order but shuffled: twice, so that the
  // second finds the position the first remembered (a small memo, kept
  // from input to input, emptied by each other deck or rule set).
  if (rules.order != fastwar::ReturnOrder::shuffled) {
    static fastwar::PositionMemo memo(4, 6);
    fastwar::Engine remembering(rules);
    for (int k = 0; k < 2; ++k)
      check_against_model(remembering, remembering.play(deck, r, memo), m);
  }
  return 0;
}
