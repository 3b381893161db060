// The games of an --all-deals run: deal number i is the i-th distinct face
// sequence of the deck in lexicographic order, played by the compact
// engine. A header of runs' own, not installed: it needs the engine's memo
// of positions (position_memo.h), which is not installed either.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "decks/deals.h"
#include "engine.h"
#include "position_memo.h"
#include "results/run_setup.h"
#include "runs/game_stream.h"

namespace warlab {

class AllDeals : public GameSource {
 public:
  AllDeals(const DealSpace& space, const fastwar::Rules& rules) : space_(space), rules_(rules) {}
  std::unique_ptr<GamePlayer> player() const override;

 private:
  const DealSpace& space_;
  fastwar::Rules rules_;
};

// The deals of numbers pairs.first to pairs.last counted in mirror pairs,
// for tally_games (of a deck of an odd number of cards, each deal for
// itself, through the memo alone). A deal's mirror is the deal with the hands exchanged
// (the faces of each pair of positions swapped), which under rules that
// treat the players alike is the same game with the players' roles
// exchanged: the same battles, wars and period, the winner mirrored (but
// for the final tie of play_all, which player 2 wins both ways), the cycle
// mirrored. So of two deals that mirror each other within the numbers,
// the later is played and counts for both, each with its own number; the
// earlier counts for nothing; a deal that is its own mirror, or whose
// mirror lies outside the numbers, counts for itself. The order of the
// deals makes "outside" a comparison of faces with those of the first and
// last deals, and the later deal's mirror is numbered by the space's rank.
//
// Each player walks the deals of a deck of two- or three-bit cards packed
// (PackedDealWalker) and plays them through a memo of positions (fastwar's
// PositionMemo, which serves every rule set that treats the players
// alike), which gives the same games: one table that every player of the
// source shares when there are several, so that a position one of them
// remembers serves all, and the table is zeroed once.
//
// A deal counted for nothing is owed until its mirror is counted: a prefix
// of the numbers is counted whole only where no deal in it waits for a
// mirror after it. Each player tells tally_games how far the deals it has
// counted for nothing reach (take_owed), so that a stopped run keeps the
// longest such prefix and plays nothing more.
class MirroredDeals : public GameSource {
 public:
  // Whether deals of the space may be paired under the rules: not under
  // the shuffled order, whose draws tell the players apart, and only for
  // an even number of cards (of an odd one, player 1 is dealt one more).
  static bool applies(const DealSpace& space, const fastwar::Rules& rules);
  // Whether the source serves deals of the space under the rules at all:
  // under every order but the shuffled, its deals then paired only when
  // applies.
  static bool serves(const DealSpace& space, const fastwar::Rules& rules);

  // space and rules must be such that serves; pairs within space's
  // numbers. memo_bits: log2 of the positions the players remember
  // together, in one table shared by all when players > 1 (0: as many as
  // the numbers walked, up to 2^22). walked, when not empty (first <= last): the
  // numbers walked, within pairs, which are then the whole run's (a shard
  // of the mirrors layout). Nothing is then owed: a deal counted for
  // nothing is counted with its mirror by whichever shard or resumed run
  // walks the mirror, and covered by the mirror's number.
  MirroredDeals(const DealSpace& space, const fastwar::Rules& rules, Range pairs,
                unsigned memo_bits = 0, unsigned players = 1, Range walked = {1, 0});
  std::unique_ptr<GamePlayer> player() const override;

 private:
  const DealSpace& space_;
  fastwar::Rules rules_;
  std::optional<DealRanker> ranker_;
  std::vector<fastwar::Face> first_, last_;  // the faces of deals pairs.first and pairs.last
  std::uint64_t last_number_;                // pairs.last
  bool owes_;  // whether a deal counted for nothing waits for its mirror
  unsigned memo_bits_;
  std::shared_ptr<fastwar::PositionMemo::Shared> table_;  // of the players' memos, when several
};

// How many games of a deck of `cards` cards under rules a player counts
// a call (GamePlayer::count_batch): 16 when they are short, as games of a
// small deck that ends or repeats are, and which the players then never
// give up; else 1, so that a long game (a large deck, or the shuffled
// order, whose games may run to their battle limit) is given up alone.
std::uint64_t count_batch_for(std::size_t cards, const fastwar::Rules& rules);

// The seed of the shuffled return order of a game: a mix of the game's own
// seed (or deal number) that differs from the stream that shuffled its
// deck.
std::uint64_t return_order_seed(std::uint64_t seed);

// Plays faces with engine into result's outcome, counts and cycle.
// Returns 0, or ECANCELED when the engine gave the game up
// (Engine::stop_when), result then meaning nothing.
int play_faces(fastwar::Engine& engine, std::span<const fastwar::Face> faces, std::uint64_t seed,
               GameResult& result);

}  // namespace warlab
