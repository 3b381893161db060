// Games played backwards: the positions one battle before a position, and a
// search over them for a deal whose game lasts longer than a given deal's.
//
// A battle is nearly reversible. The cards the winner took are the last of
// its hand, in the order the return order lays them, so from a position one
// can list every position one battle earlier (which player won, after how
// many wars, which card of each stack was whose), each checked against the
// faces: the compared cards of each war equal, the last compared card of
// the winner the higher. Only battles in which the winner takes the cards
// and no hand is short of cards for a war are undone; a battle that
// discards cards, or that a short hand plays out or loses, is never
// listed. The shuffled order is not reversible and has no predecessors.
//
// Costs. A position is two vectors of faces; listing the predecessors of
// one copies both hands once for each (a few dozen faces for a small
// deck). Walking back from a position of a long game, the predecessors
// branch quickly for about as many battles as the deck holds cards and then
// die out: every deal is at most some dozens of battles before any position
// of its game, so a walk back lengthens a game by a few battles, not more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine.h"

namespace warlab {

// A position between two battles: each hand's faces, front (the card played
// next) first.
struct Position {
  std::vector<fastwar::Face> hand1, hand2;
  friend bool operator==(const Position&, const Position&) = default;
};

// The position a deal starts from: dealt alternately, player 1 first.
Position position_of_deal(std::span<const fastwar::Face> deal);

// Whether position is where a deal of cards cards starts: hand 1 holding
// (cards + 1) / 2 faces and hand 2 cards / 2.
bool is_deal(const Position& position, std::size_t cards);

// The deal whose game starts at position (which must be one, is_deal): the
// hands' faces interleaved, player 1 first.
std::vector<fastwar::Face> deal_of(const Position& position);

// How a battle went, as play_battle plays it.
struct BattleTrace {
  bool goes_on = false;     // both hands hold cards and no short hand lost
  bool short_hand = false;  // a hand was short of cards for a war
  std::uint64_t wars = 0;
};

// Plays one battle of position (both hands holding cards) under rules, as
// the engine plays it: the slow and plain version of its battle, for
// walking a game's first battles. Throws std::invalid_argument under the
// shuffled order or for rules.war_cards below 1.
BattleTrace play_battle(const fastwar::Rules& rules, Position& position);

// Appends to out every position from which one battle under rules, won by
// a player who takes the cards, with no hand short for a war, leads to
// position. Nothing for a position with an empty hand (the game is over),
// under the shuffled order, or for war_cards below 1. Each appended
// position plays forward (play_battle) to position.
void predecessors(const fastwar::Rules& rules, const Position& position,
                  std::vector<Position>& out);

// How far a walk back looks.
struct BackwardBudget {
  // The defaults were measured on the ten best deals found for 8, 12 and
  // 13 x 4 under 1 war card, pairs and discard: they gain 4 to 7 battles a
  // deal on average, against 5 to 7 for twice the starts and width at three
  // times the cost.
  std::size_t start_battles = 48;  // walks start at the positions after battles 0 to this
  std::size_t width = 64;          // positions kept at each step back of a walk
  std::size_t depth = 256;         // steps back of a walk, at most
  // Positions listed over all walks, for each card of the deck: the walks
  // end once they have listed that many. On small decks the predecessors
  // need not die out, and this bounds the cost.
  std::size_t positions_per_card = 3000;
};

// A deal whose game is longer than deal's game under rules, found by
// walking back from the positions of deal's first battles to positions
// where a deal starts, and how many battles longer; nothing when no walk
// found one. A walk keeps at each step back at most budget.width positions
// (evenly spaced in the order they are listed), so the result depends on
// deal, rules and budget only. The game of the deal found passes through a
// position of deal's game and so ends as it does. Nothing under the
// shuffled order.
struct Extension {
  std::vector<fastwar::Face> deal;
  std::uint64_t gained = 0;  // battles more than deal's game
};
std::optional<Extension> extend_backwards(const fastwar::Rules& rules,
                                          std::span<const fastwar::Face> deal,
                                          const BackwardBudget& budget = {});

}  // namespace warlab
