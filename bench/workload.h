// The fixed inputs of the benchmarks and the streams their logs go to.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "games.h"

namespace bench {

using Deck = std::vector<card>;

// How many decks make the game benchmarks' set, and the seed they come from.
constexpr size_t kDeckCount = 200;
constexpr unsigned kDeckSeed = 20261222;

// A stream whose writes are taken and dropped: stdio's buffering and
// formatting at full cost, no system call. Close it with fclose.
FILE *open_null_stream();

// Where a benchmark's log goes.
enum class Sink { null_stream, dev_null };
FILE *open_sink(Sink sink);

// count shuffled 52-card decks (faces 2 to 14, suits C D H S) drawn from
// seed, keeping only decks whose games end under playwar, so that every loop
// of games.h plays them to the end. Draws at most 100 * count decks, so it
// may return fewer (none of the seeds used does).
std::vector<Deck> ending_decks(unsigned seed, size_t count);

// ending_decks(kDeckSeed, kDeckCount), made once.
const std::vector<Deck> &war_decks();

// A new queue holding the cards of deck, front first.
queue *queue_of(const Deck &deck);

// Everything fn writes when it plays each of decks in turn.
std::string log_of(GameFn fn, const std::vector<Deck> &decks);

// The name of a file of kBigDeckTokens card texts separated by blanks and
// newlines, written at the first call and removed when the process ends.
constexpr size_t kBigDeckTokens = 1000000;
const char *big_deck_file();

}  // namespace bench
