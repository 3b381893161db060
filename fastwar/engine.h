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
// Small decks under the default rules (at most 32 cards of at most 4
// distinct faces, at most 16 cards of at most 16, or at most 21 cards of at
// most 8) are played packed: each face replaced by its rank among the
// deck's faces, each hand one 64-bit word of 2, 4 or 3 bits a card, a
// position two words and a count, so that a battle is a few shifts and the
// watch a few compares. The table of ranks is kept from one deck to the
// next, as an enumeration of the deals of one deck plays the same faces
// over and over.
//
// Counts are 64-bit and never wrap; playwar's are int and wrap past 2^31.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fastwar {

using Face = std::int32_t;
class PositionMemo;
struct MemoTicket;
struct PackedDeal;

// The rules, as the engine plays them.
//
// The deck is dealt alternately, player 1 first. In a battle each player
// puts its front card face up on its battle stack. While the two top cards
// have equal faces (compared as signed integers) a war must be fought: each
// player adds war_cards cards from its front, the last of them on top and
// compared next; a war is counted when cards are added to it. The higher
// face wins the battle and the winner puts the battle's cards under its
// hand in the order `order` says. The game ends after a battle that leaves
// a hand empty: the other player wins, and when both are empty (possible
// only under discard and loses) the game is drawn. A deck of fewer than two
// cards ends at the deal as playwar ends it, under any rules: player 2 wins
// an empty deck, player 1 a single card.
//
// What happens when a war must be fought and a hand holds fewer than
// war_cards cards (counted after the face-up or last compared card, so a
// hand that has just played its last card holds 0) is `when_short`. The
// test comes before any card of that war is added, and again before each
// further war of the same battle.

// How the winner of a battle puts the battle's cards under its hand. A
// stack's top is the card placed last.
enum class ReturnOrder : std::uint8_t {
  loser_first,   // the loser's stack, then its own, each from the top down
  winner_first,  // its own stack, then the loser's, each from the top down
  // Both stacks from the top down, one card of each at a time, the higher
  // of the two first (player 2's first when the faces are equal); when one
  // stack is used up, the rest of the other, from the top down.
  pairs,
  // The cards in loser_first order, shuffled by Fisher-Yates with the
  // game's own generator: for i from the last index down to 1, card i is
  // swapped with card below(i + 1). The generator is SplitMix64 seeded with
  // play's shuffle_seed at the deal, and below(m) is Lemire's unbiased
  // multiply-and-shift draw on the upper 32 bits of an output (drawing
  // again while the product's low 32 bits fall below 2^32 mod m). The same
  // deck and seed always give the same game.
  shuffled,
};

// What happens when a war must be fought and a hand is short.
enum class ShortRule : std::uint8_t {
  // The short hand adds what it has; an empty hand adds nothing and its top
  // card stays the compared one. When both hands are empty no war is
  // fought and the tie goes to player 2 (playwar's rule).
  play_all,
  // Every card on the table leaves the game (no war is counted for it) and
  // the battle ends without a winner; play goes on if both hands still hold
  // cards.
  discard,
  // The short player loses at once (both short: drawn), whatever cards it
  // still holds; the battle is counted, the war is not, and the cards on
  // the table go to nobody.
  loses,
};

// The rules of a game, as a value. The defaults are playwar's rules.
struct Rules {
  int war_cards = 3;  // cards each player adds in a war, the last compared; >= 1
  ReturnOrder order = ReturnOrder::loser_first;
  ShortRule when_short = ShortRule::play_all;
  // Under the shuffled order a repeated position proves nothing, so no game
  // is stopped as never ending; a game that has played this many battles without
  // ending is reported as unfinished instead (0: every game that needs a
  // battle). The other orders ignore it: every game under them ends or
  // repeats.
  std::uint64_t battle_limit = 1'000'000'000;

  friend bool operator==(const Rules&, const Rules&) = default;
};

enum class Outcome : std::uint8_t {
  player1,       // player 2's hand is empty, or player 2 was short under loses
  player2,       // player 1's hand is empty (so every empty deck), or player 1 was short
  drawn,         // both hands empty, or both short under loses
  never_ending,  // the position repeats: the game can never end
  unfinished,    // the shuffled order's battle limit was reached
};

struct Result {
  Outcome outcome = Outcome::player2;
  // Battles played; for a never-ending game, the battle after which the repeat
  // was seen (where playwar stops).
  std::uint64_t battles = 0;
  std::uint64_t wars = 0;    // wars in which cards were added
  std::uint64_t period = 0;  // battles per cycle of a never-ending game, else 0
  // Under play_all, whether player 2 won by the final tie: both hands
  // played out with the compared faces equal. The one ending that does not
  // change sides with the hands: the deal with the hands exchanged ends the
  // same way, won by player 2 again.
  bool final_tie = false;
  // Whether the game was given up because the stop flag came up
  // (Engine::stop_when); its other fields then mean nothing.
  bool stopped = false;
};

// What Engine::finish gives of a game that never ends.
enum class NeverEnding : std::uint8_t {
  // What play gives: the battle after which the watch saw the repeat, the
  // wars up to it, the period.
  stop_battle,
  // The outcome, the period and the least cycle positions only (battles and
  // wars mean nothing), which a count of the games by outcome and cycle
  // needs: the game is given up once the memo knows its cycle, which spares
  // going round a long cycle for Brent's watch.
  cycle,
};

namespace detail {
// The distinct faces of a recent deck of few cards, which the engine packs
// two, three or four bits a card, a face replaced by its rank (packed.h).
struct RankTable {
  // Ascending; the first count meaningful, the rest the largest Face.
  std::array<Face, 16> face{};
  unsigned count = 0;   // 0: no table yet
  bool lookup = false;  // whether rank_of holds the ranks (the faces span < 256)
  // The rank of face[0] + d at [d], 0xFF for no face; [256] is 0xFF.
  std::array<std::uint8_t, 257> rank_of{};
};
}  // namespace detail

// Plays games, one at a time, under one set of rules. Not safe for use by
// two threads at once; one Engine per thread.
//
// Repeats. Between battles a position is the faces of hand 1, then of hand
// 2, in order. Under every order but shuffled the game is watched for a
// repeated position exactly as playwar watches it (Brent's method: the
// position after the deal is saved, each later position between battles is
// compared with the saved one, and the position after battle 2^k - 1 is
// saved in turn), so a never-ending game stops after the same battle with the
// same period. Hand sizes are compared first; when cards have left the game
// (discard) a position with fewer cards is simply not equal.
class Engine {
 public:
  // Throws std::invalid_argument when rules.war_cards is below 1.
  explicit Engine(const Rules& rules = {});

  const Rules& rules() const { return rules_; }

  // Makes play give up a game of a deck that is not played packed once
  // *flag is true, so that a caller can stop a game of a huge deck, which
  // may last minutes: the flag is looked at after battle kStopLook, and
  // then every kStopLook battles (a few hundred more at most, whatever the
  // deck), and a game given up returns with Result::stopped. Games shorter
  // than kStopLook battles, nearly all, are never given up. Null, the
  // default, plays every game to its end. The flag may be set from any
  // thread.
  void stop_when(const std::atomic<bool>* flag) { stop_ = flag; }
  static constexpr std::uint64_t kStopLook = std::uint64_t{1} << 16;

  // Deals deck alternately (player 1 first) and plays the whole game.
  // shuffle_seed seeds the generator of the shuffled order and is ignored
  // by the other orders. Allocates only when deck is larger than any deck
  // this Engine has played before (std::bad_alloc if that fails); otherwise
  // cannot fail, but for rules whose order or short rule is none of the
  // enumerators (std::invalid_argument).
  Result play(std::span<const Face> deck, std::uint64_t shuffle_seed = 0);
  // The same game, with the same result and the same least cycle positions
  // after it, played through memo when the deck is one the engine packs two
  // or three bits a card (at most 32 cards of at most 4 faces, or 21 of at
  // most 8) and the order is not shuffled (position_memo.h): its
  // position after memo.checkpoint() battles looked up, and remembered when
  // not found. Allocates the memo's table at its first use
  // (std::bad_alloc), and a cycle's positions when it is new to the memo.
  Result play(std::span<const Face> deck, std::uint64_t shuffle_seed, PositionMemo& memo);

  // play with a memo in two halves, so that a caller can start a few games
  // before finishing them, each game's entry fetched from memory while the
  // others play. start plays deck up to memo's checkpoint into ticket and
  // returns true, or returns false, starting nothing, when play would not
  // go through the memo. finish plays a started game on and returns what
  // play would have, and the least cycle positions after it are the game's.
  // The games of one memo's tickets are all of one deck's faces: a ticket
  // started before the memo served other faces is refused by finish
  // (std::invalid_argument). Costs and failures as play.
  bool start(std::span<const Face> deck, PositionMemo& memo, MemoTicket& ticket);
  // start for a deal the caller has packed (position_memo.h) two or three
  // bits a card, up to 32 and 21 cards, both hands holding cards, at most
  // 2^bits faces; false, starting nothing, for any other or under the
  // shuffled order.
  bool start(const PackedDeal& deal, PositionMemo& memo, MemoTicket& ticket);
  // finish's result is the engine's own, valid until its next game. Asked
  // for a never-ending game's cycle only, it gives the same result but for
  // such a game's battles and wars, and tells the memo every position of a
  // cycle new to it (up to the memo's room), replaying the cycle once.
  const Result& finish(const MemoTicket& ticket, PositionMemo& memo,
                       NeverEnding never_ending = NeverEnding::stop_battle);

  // After play returned never_ending: the least of the positions the game goes
  // through once it repeats (those of one period from where it stopped), a
  // position being less when hand 1's faces are lexicographically less (a
  // proper prefix being less), or equal and hand 2's are less. Writes that
  // position's faces to faces, hand 1's then hand 2's, and hand 1's size to
  // hand1_size. After any other outcome (or before any game), faces is
  // emptied and hand1_size set to 0. Replays the period, allocating a copy
  // of the hands.
  void least_cycle_position(std::vector<Face>& faces, std::size_t& hand1_size) const;
  // The same, and in mirror and mirror_hand1 the least position of the
  // mirror cycle, the cycle's positions with the two hands exchanged (that
  // of the game dealt with the hands exchanged, under rules that treat the
  // players alike), found in the same replay.
  void least_cycle_positions(std::vector<Face>& faces, std::size_t& hand1_size,
                             std::vector<Face>& mirror, std::size_t& mirror_hand1) const;

 private:
  Rules rules_;
  const std::atomic<bool>* stop_ = nullptr;  // stop_when's flag
  // The tape of both hands, the watch's saved position and the shuffled
  // order's scratch row (GameBuffer, tape.h).
  std::vector<Face> buffer_;
  std::size_t cards_ = 0;  // the last game's deck size
  // Where the last game stopped: hand p holds the buffer's slots head_[p],
  // head_[p] + 2, ..., tail_[p] - 2.
  std::size_t head_[2] = {0, 0};
  std::size_t tail_[2] = {0, 0};
  Result last_;  // the last game's result
  detail::RankTable ranks_;
  // When cycle_kept_, the least positions of the last game's cycle and of
  // the mirror cycle, as least_cycle_positions gives them (from a memo).
  bool cycle_kept_ = false;
  std::vector<Face> cycle_, mirror_cycle_;
  std::size_t cycle_hand1_ = 0, mirror_hand1_ = 0;
};

}  // namespace fastwar
