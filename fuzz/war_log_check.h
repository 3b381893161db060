// The judge of the deck fuzz target: what read_deck must make of a deck
// file, and a replay of a War game's log against the rules. It is built
// without coverage feedback, so that the fuzzer steers by the code under
// test, not by the checks, which would also slow every run down severalfold.
// Every check that fails aborts through FUZZ_CHECK.
#ifndef WAR_LOG_CHECK_H
#define WAR_LOG_CHECK_H

#include <cstddef>
#include <string>
#include <vector>

#include "pilekit.h"

// Longest word read_deck keeps; the rest of a longer word is skipped.
constexpr size_t kMaxToken = 1023;

// The cards read_deck must make of a deck file of size bytes: one per
// whitespace-separated word, read by str2card from the word's first
// kMaxToken bytes (up to its first zero byte).
std::vector<card> reference_deck(const char* data, size_t size);

// How a game went, as read back from its log.
struct WarGame {
  int battles = 0;
  int wars = 0;
  int winner = 0;  // 1 or 2; 0 for a game stopped as a draw
};

// Replays the log of size bytes that playwar wrote for a game dealt from the
// cards whose texts are deck, in deck order, and returns its counts. Aborts
// on the first line the rules do not call for: a wrong deal, a war fought or
// missed, a wrong stack or verdict, a hand that is not what the previous
// battle left, a card made or lost, or anything but one closing line at the
// end that agrees with the battles shown.
WarGame replay_war_log(const char* log, size_t size, const std::vector<std::string>& deck);

#endif  // WAR_LOG_CHECK_H
