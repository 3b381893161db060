// Any bytes as a deck of faces, played by the fastwar engine and by playwar
// (its log kept to the closing line): the two must agree on the winner, the
// battles and the wars, and for a game stopped as repeating on the period.
//
// The first byte chooses the faces: below 0x80, each further byte b gives
// the face b mod (k + 1), k being the first byte's low four bits, so that
// small alphabets make wars, short-hand wars and repeating games; from 0x80
// on, each byte picks one of a few faces at and near the ends of int, so
// that the comparisons meet the extremes.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine.h"
#include "fuzz_check.h"
#include "playwar_result.h"

namespace {

// As for the deck target, at most 128 cards, so that a game stays short;
// run.sh passes the byte bound as -max_len.
constexpr size_t kMaxCards = 128;

constexpr int kExtremes[] = {INT_MIN, INT_MIN + 1, -1, 0, 1, INT_MAX - 1, INT_MAX, 7};

std::vector<int> deck_of(const uint8_t* data, size_t size) {
  std::vector<int> deck;
  if (size == 0) return deck;
  const unsigned mode = data[0];
  for (size_t i = 1; i < size; ++i) {
    if (mode < 0x80) {
      deck.push_back(data[i] % static_cast<int>((mode & 0x0f) + 1));
    } else {
      deck.push_back(kExtremes[data[i] % (sizeof kExtremes / sizeof kExtremes[0])]);
    }
  }
  return deck;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxCards + 1) return -1;  // -1: not added to the corpus
  const std::vector<int> deck = deck_of(data, size);
  static fastwar::Engine engine;  // one Engine for every input, as a batch uses it
  const fastwar::Result got = engine.play(deck);
  const testsupport::PlaywarResult want = testsupport::playwar_result(deck);
  FUZZ_CHECK(want.consistent);
  const int winner = got.outcome == fastwar::Outcome::player1   ? 1
                     : got.outcome == fastwar::Outcome::player2 ? 2
                                                                : 0;
  FUZZ_CHECK(winner == want.winner);
  FUZZ_CHECK((got.outcome == fastwar::Outcome::endless) == (want.winner == 0));
  FUZZ_CHECK(got.battles == static_cast<uint64_t>(want.battles));
  FUZZ_CHECK(got.wars == static_cast<uint64_t>(want.wars));
  FUZZ_CHECK(got.period == static_cast<uint64_t>(want.period));
  return 0;
}
