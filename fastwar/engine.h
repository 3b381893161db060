// A compact War engine: plays one game from a sequence of faces and returns
// its result, with no I/O and no allocation per card or per game.
//
// Under the default Rules it gives exactly what battlesim's playwar gives on
// every deck: the same winner, battles and wars, and for a game that never
// ends the same battle at which it is stopped and the same period. playwar
// stays the engine of logged games; this one is for results only.
//
// Costs. Both hands live in one array of faces sized at the deal (about six
// slots a card plus a fixed stretch): a battle moves faces within it and
// never allocates, and the battle stacks are the cards' own slots. An
// Engine keeps the array from one game to the next, so a batch of games
// allocates only for a deck larger than any before. A battle without a war
// costs a few nanoseconds, whatever the deck's size. Never-ending games are
// found by Brent's method over the positions between battles, comparing
// faces exactly (never a hash), with one saved position of at most the
// deck's size; since a game that ends never repeats, a game is watched only
// once it has lasted some thousands of battles, and is then played again
// from the deal under the watch, which stops it where playwar does.
//
// Counts are 64-bit and never wrap; playwar's are int and wrap past 2^31.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fastwar {

using Face = std::int32_t;

// How the winner of a battle puts the battle's cards under its hand.
enum class ReturnOrder : std::uint8_t {
  loser_first,   // the loser's stack, then its own, each from the top down
  winner_first,  // its own stack, then the loser's, each from the top down
  pairs,         // both stacks from the top down, the higher of each pair first
  shuffled,      // an order drawn from the game's seeded generator
};

// What happens when a war must be fought and a hand holds fewer than
// war_cards cards.
enum class ShortRule : std::uint8_t {
  play_all,  // the short hand adds what it has; a final tie goes to player 2
  discard,   // the cards on the table leave the game and play goes on
  loses,     // the short player loses at once; both short is a draw
};

// The rules of a game, as a value. The defaults are playwar's rules.
struct Rules {
  int war_cards = 3;  // cards each player adds in a war, the last compared; >= 1
  ReturnOrder order = ReturnOrder::loser_first;
  ShortRule when_short = ShortRule::play_all;
  // Under the shuffled order a repeated position proves nothing, so no game
  // is stopped as endless; a game that reaches this many battles is
  // reported as unfinished instead.
  std::uint64_t battle_limit = 1'000'000'000;

  friend bool operator==(const Rules&, const Rules&) = default;
};

enum class Outcome : std::uint8_t {
  player1,     // player 2's hand is empty
  player2,     // player 1's hand is empty (and so is every empty deck)
  drawn,       // both hands are empty (only under discard and loses)
  endless,     // the position repeats: the game can never end
  unfinished,  // the shuffled order's battle limit was reached
};

struct Result {
  Outcome outcome = Outcome::player2;
  std::uint64_t battles = 0;
  std::uint64_t wars = 0;    // wars in which cards were added
  std::uint64_t period = 0;  // battles per cycle of an endless game, else 0
};

class Engine {
 public:
  // Throws std::invalid_argument when rules.war_cards is below 1.
  explicit Engine(const Rules& rules = {});

  const Rules& rules() const { return rules_; }

  // Deals deck alternately (player 1 first) and plays the whole game. An
  // empty deck is won by player 2 and a one-card deck by player 1, both
  // after 0 battles. shuffle_seed seeds the generator of the shuffled order
  // and is ignored by the other orders. Allocates only when deck is larger
  // than any deck this Engine has played before (std::bad_alloc if that
  // fails). Under rules other than the defaults, throws
  // std::invalid_argument: they are not implemented yet.
  Result play(std::span<const Face> deck, std::uint64_t shuffle_seed = 0);

 private:
  struct Loop;  // the game loops (engine.cpp)

  Rules rules_;
  std::vector<Face> buffer_;  // both hands and the saved position
  std::size_t cards_ = 0;     // the last game's deck size
  // Where the last game stopped: hand p holds the buffer's slots head_[p],
  // head_[p] + 2, ..., tail_[p] - 2.
  std::size_t head_[2] = {0, 0};
  std::size_t tail_[2] = {0, 0};
};

}  // namespace fastwar
