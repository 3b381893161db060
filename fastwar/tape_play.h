// Games on the tape (tape.h) under any rules: the game loop, the way a game
// is played first without and then under the repeat watch, and the replay
// of a cycle for its least position.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "battle.h"
#include "engine.h"
#include "masks.h"
#include "random.h"
#include "repeat_watch.h"
#include "tape.h"

namespace fastwar {

// How many battles a game is played before it is watched for a repeat.
// Nearly every game that ends does so well before (a shuffled 52-card game
// lasts about 300 battles, and fewer than 1 in 10,000 last 3,000), and a game
// that ends cannot have repeated, so for them the watch is not needed at
// all. A game that goes on this long is played again from the deal under
// the watch, which stops it exactly where playwar's watch does.
constexpr std::uint64_t kUnwatchedBattles = 4096;

template <class T>
std::uintptr_t address(T* p) {
  return reinterpret_cast<std::uintptr_t>(p);
}

template <class T>
T* pointer_at(std::uintptr_t a) {
  return reinterpret_cast<T*>(a);
}

// One game on the tape: its battle routine and the loop that plays it.
template <ReturnOrder kOrder, ShortRule kShort>
class TapeGame {
 public:
  // The fast lane plays the battles without a war, whose two cards go under
  // the winner's hand in an order that depends only on which is higher; the
  // shuffled order draws it from the generator, so it has no fast lane.
  static constexpr bool kFastLane = kOrder != ReturnOrder::shuffled;
  // Whether the fast lane also plays a war of three cards a player when
  // both hands hold them: the orders that put the two stacks one after the
  // other.
  static constexpr bool kStackedWars =
      kOrder == ReturnOrder::loser_first || kOrder == ReturnOrder::winner_first;

  TapeGame(const Tape& tape, std::size_t war_cards, Face* scratch, SplitMix64* random)
      : tape_(tape),
        battle_(tape, war_cards, scratch, random),
        three_card_wars_(kStackedWars && war_cards == 3) {}

  // Plays from the position `ends` until the game ends, the watch (when
  // kWatch) sees a repeat, or at least `limit` battles were played (outcome
  // unfinished; the fast lane may run some hundred battles past the limit,
  // the shuffled order stops exactly at it), or *stop (when not null) is
  // true at one of its looks, every Engine::kStopLook battles or so (the
  // result's stopped set). Leaves `ends` where the game stopped.
  //
  // The fast lane plays, with everything in registers, the battles without
  // a war, and under kStackedWars those with the common war (one round,
  // both hands holding its three cards) or two rounds of it; it leaves for
  // every other battle (which the battle routine plays), a copy back, the
  // end of the game and the watch's closer looks. Both heads move together
  // in it, so it keeps hand 1's head and the distance to hand 2's, and it
  // selects the winner's tail by masks made from the faces' difference.
  template <bool kWatch>
  Result play(Ends& ends, TapeWatch* watch, std::uint64_t limit,
              const std::atomic<bool>* stop) const {
    Face* const s = tape_.slot;
    std::uint64_t battles = 0;
    std::uint64_t wars = 0;
    Ends e = ends;
    if (!kWatch && limit == 0) return Result{Outcome::unfinished, 0, 0, 0};
    // The battles after which the stop flag is looked at next, and (without
    // the watch) the first of those and the limit, so that the loop makes
    // one comparison for both.
    std::uint64_t look_at = stop != nullptr ? Engine::kStopLook : kNoLimit;
    std::uint64_t next_check = std::min(limit, look_at);
    for (;;) {
      Next next = Next::battle;
      if constexpr (kFastLane) next = play_fast_lane<kWatch>(e, battles, wars, watch);
      Verdict verdict = Verdict::goes_on;
      if (next == Next::battle) {
        ++battles;
        verdict = battle_.play(e, wars);
      }
      keep_room(tape_, e);
      const bool empty1 = e.h1 == e.t1, empty2 = e.h2 == e.t2;
      if (verdict != Verdict::goes_on || empty1 || empty2) {
        ends = e;
        if (verdict == Verdict::final_tie) {
          Result r{Outcome::player2, battles, wars, 0};
          r.final_tie = true;
          return r;
        }
        const Outcome outcome = verdict == Verdict::player1   ? Outcome::player1
                                : verdict == Verdict::player2 ? Outcome::player2
                                : verdict == Verdict::drawn   ? Outcome::drawn
                                : empty1 && empty2            ? Outcome::drawn
                                : empty1                      ? Outcome::player2
                                                              : Outcome::player1;
        return Result{outcome, battles, wars, 0};
      }
      if constexpr (kWatch) {
        // A battle of the fast lane that called for a look was counted
        // there; every other battle is counted here.
        if (next == Next::look || watch->needs_look(s, e)) {
          const std::uint64_t period = watch->look(s, e);
          if (period != 0) {
            ends = e;
            return Result{Outcome::never_ending, battles, wars, period};
          }
        }
      }
      if (battles >= next_check) [[unlikely]] {
        if (!kWatch && battles >= limit) {
          ends = e;
          return Result{Outcome::unfinished, battles, wars, 0};
        }
        if (battles >= look_at) {
          if (stop->load(std::memory_order_relaxed)) {
            ends = e;
            Result r{Outcome::unfinished, battles, wars, 0};
            r.stopped = true;
            return r;
          }
          look_at = battles + Engine::kStopLook;
        }
        next_check = std::min(limit, look_at);
      }
    }
  }

 private:
  enum class Next { battle, copy_back, end, look };

  // The fast lane, from e; returns why it stopped, with e, battles and wars
  // brought up to date. A battle that it leaves for the battle routine is
  // not played. Battles are counted by the heads' move: two slots a battle,
  // and six more for each war, whose wars are counted.
  template <bool kWatch>
  Next play_fast_lane(Ends& e, std::uint64_t& battles, std::uint64_t& wars,
                      TapeWatch* watch) const {
    Face* const s = tape_.slot;
    // The fast lane stops for a copy back after a battle that wrote to a
    // tail from copy_from on: that tail then ends at the copy back mark or
    // past it, so keep_room copies back; a battle that wrote below it, of up
    // to 16 slots (Tape::kCopyBackMargin), leaves its tail below the limit.
    // The double war writes 28 slots, so it stops 16 slots sooner.
    const Face* const copy_from = s + tape_.copy_back_mark();
    Face* p = s + e.h1;
    const auto apart = static_cast<std::ptrdiff_t>(e.h2 - e.h1);
    Face* t1 = s + e.t1;
    Face* t2 = s + e.t2;
    const Face* const start = p;
    const std::uint64_t wars_before = wars;
    Next next;
    for (;;) {
      const std::int64_t a = p[0];  // 64 bits, so that b - a cannot overflow
      const std::int64_t b = p[apart];
      if (a != b) [[likely]] {
        p += 2;
        const std::int64_t d = b - a;
        const std::uint64_t player1_wins = negative_mask(d);
        const auto mask = static_cast<std::uintptr_t>(player1_wins);
        Face* const t = pointer_at<Face>(select_by_mask(mask, address(t1), address(t2)));
        const auto low = static_cast<Face>(a + (d & static_cast<std::int64_t>(player1_wins)));
        const auto high = static_cast<Face>(b - (d & static_cast<std::int64_t>(player1_wins)));
        if constexpr (kOrder == ReturnOrder::loser_first) {  // the loser's card is the lower
          t[0] = low;
          t[2] = high;
        } else {
          t[0] = high;
          t[2] = low;
        }
        const std::uintptr_t step = 4 * sizeof(Face) & mask;
        t1 = pointer_at<Face>(address(t1) + step);
        t2 = pointer_at<Face>(address(t2) + 4 * sizeof(Face) - step);
        if (t >= copy_from) [[unlikely]] {
          next = Next::copy_back;
          break;
        }
      } else if (three_card_wars_ && t1 - p >= 8 && t2 - (p + apart) >= 8 && p[6] != p[apart + 6]) {
        // The common war. Each player's four cards lie in its own slots,
        // face-up card first; both stacks go under the winner's hand from
        // the top down, one after the other.
        ++wars;
        const std::int64_t d = std::int64_t{p[apart + 6]} - std::int64_t{p[6]};
        const auto mask = static_cast<std::uintptr_t>(negative_mask(d));  // player 1 wins
        Face* const t = pointer_at<Face>(select_by_mask(mask, address(t1), address(t2)));
        const Stacks stacks = stacks_of(mask, p, apart);
        t[0] = stacks.first[6];
        t[2] = stacks.first[4];
        t[4] = stacks.first[2];
        t[6] = stacks.first[0];
        t[8] = stacks.second[6];
        t[10] = stacks.second[4];
        t[12] = stacks.second[2];
        t[14] = stacks.second[0];
        p += 8;
        const std::uintptr_t step = 16 * sizeof(Face) & mask;
        t1 = pointer_at<Face>(address(t1) + step);
        t2 = pointer_at<Face>(address(t2) + 16 * sizeof(Face) - step);
        if (t >= copy_from) [[unlikely]] {
          next = Next::copy_back;
          break;
        }
      } else if (three_card_wars_ && t1 - p >= 14 && t2 - (p + apart) >= 14 &&
                 p[6] == p[apart + 6] && p[12] != p[apart + 12]) {
        // The common double war: two rounds, both hands holding their six
        // cards; seven cards a player, laid out as in the common war.
        wars += 2;
        const std::int64_t d = std::int64_t{p[apart + 12]} - std::int64_t{p[12]};
        const auto mask = static_cast<std::uintptr_t>(negative_mask(d));  // player 1 wins
        Face* const t = pointer_at<Face>(select_by_mask(mask, address(t1), address(t2)));
        const Stacks stacks = stacks_of(mask, p, apart);
        for (std::ptrdiff_t i = 0; i < 7; ++i) t[2 * i] = stacks.first[12 - 2 * i];
        for (std::ptrdiff_t i = 0; i < 7; ++i) t[14 + 2 * i] = stacks.second[12 - 2 * i];
        p += 14;
        const std::uintptr_t step = 28 * sizeof(Face) & mask;
        t1 = pointer_at<Face>(address(t1) + step);
        t2 = pointer_at<Face>(address(t2) + 28 * sizeof(Face) - step);
        if (t >= copy_from - 16) [[unlikely]] {
          next = Next::copy_back;
          break;
        }
      } else {
        next = Next::battle;
        break;
      }
      if (p == t1 || p + apart == t2) [[unlikely]] {
        next = Next::end;
        break;
      }
      if constexpr (kWatch) {
        const Ends now{static_cast<std::size_t>(p - s), static_cast<std::size_t>(p + apart - s),
                       static_cast<std::size_t>(t1 - s), static_cast<std::size_t>(t2 - s)};
        if (watch->needs_look(s, now)) [[unlikely]] {
          next = Next::look;
          break;
        }
      }
    }
    battles += static_cast<std::uint64_t>(p - start) / 2 - 3 * (wars - wars_before);
    e = Ends{static_cast<std::size_t>(p - s), static_cast<std::size_t>(p + apart - s),
             static_cast<std::size_t>(t1 - s), static_cast<std::size_t>(t2 - s)};
    return next;
  }

  // The two stacks of a war in the fast lane, in the order they go under
  // the winner's hand: the loser's first under loser_first, the winner's
  // under winner_first.
  struct Stacks {
    const Face* first;
    const Face* second;
  };

  static Stacks stacks_of(std::uintptr_t player1_wins, const Face* p, std::ptrdiff_t apart) {
    const std::uintptr_t loser = select_by_mask(player1_wins, address(p + apart), address(p));
    const std::uintptr_t winner = address(p) ^ address(p + apart) ^ loser;
    if constexpr (kOrder == ReturnOrder::loser_first) {
      return Stacks{pointer_at<const Face>(loser), pointer_at<const Face>(winner)};
    } else {
      return Stacks{pointer_at<const Face>(winner), pointer_at<const Face>(loser)};
    }
  }

  Tape tape_;
  Battle<kOrder, kShort> battle_;
  bool three_card_wars_;  // kStackedWars, and wars of three cards: the fast lane plays them
};

// Plays deck on the buffer's tape under rules whose order and short rule
// are kOrder and kShort: unwatched for kUnwatchedBattles, then, if the game
// has not ended, again from the deal under the watch (the shuffled order:
// unwatched, to its battle limit). Gives the game up when stop (if not
// null) comes up, as TapeGame::play says. Leaves ends where the game
// stopped.
template <ReturnOrder kOrder, ShortRule kShort>
Result play_on_tape(const Rules& rules, const GameBuffer& buffer, std::span<const Face> deck,
                    std::uint64_t shuffle_seed, Ends& ends, const std::atomic<bool>* stop) {
  SplitMix64 random(shuffle_seed);
  const TapeGame<kOrder, kShort> game(buffer.tape, static_cast<std::size_t>(rules.war_cards),
                                      buffer.scratch, &random);
  ends = deal(buffer.tape, deck);
  if constexpr (kOrder == ReturnOrder::shuffled) {
    return game.template play<false>(ends, nullptr, rules.battle_limit, stop);
  } else {
    const Result unwatched = game.template play<false>(ends, nullptr, kUnwatchedBattles, stop);
    if (unwatched.outcome != Outcome::unfinished || unwatched.stopped) return unwatched;
    ends = deal(buffer.tape, deck);
    TapeWatch watch(buffer.saved, buffer.tape.slot, ends);
    return game.template play<true>(ends, &watch, kNoLimit, stop);
  }
}

// Whether position x (hand 1 its first x1 faces, hand 2 the rest) comes
// before y: hand 1's faces first, then hand 2's, each lexicographically.
inline bool position_less(const std::vector<Face>& x, std::size_t x1, const std::vector<Face>& y,
                          std::size_t y1) {
  const auto xs = x.begin(), ys = y.begin();
  const auto x1d = static_cast<std::ptrdiff_t>(x1), y1d = static_cast<std::ptrdiff_t>(y1);
  if (std::lexicographical_compare(xs, xs + x1d, ys, ys + y1d)) return true;
  if (std::lexicographical_compare(ys, ys + y1d, xs, xs + x1d)) return false;
  return std::lexicographical_compare(xs + x1d, x.end(), ys + y1d, y.end());
}

// The least position of a never-ending game's cycle: replays `period` battles
// from where the game stopped (the hands at e on the tape of a game of
// `cards` cards starting at slots), on a copy of the hands, and keeps the
// least position it passes.
// The least position of the mirror cycle, when asked for.
struct MirrorPosition {
  std::vector<Face>& faces;
  std::size_t& hand1_size;
};

template <ReturnOrder kOrder, ShortRule kShort>
void least_cycle_position(const Rules& rules, const Face* slots, std::size_t cards, Ends e,
                          std::uint64_t period, std::vector<Face>& faces, std::size_t& hand1_size,
                          MirrorPosition* mirror) {
  faces.clear();
  hand1_size = 0;
  if (mirror != nullptr) {
    mirror->faces.clear();
    mirror->hand1_size = 0;
  }
  if constexpr (kOrder != ReturnOrder::shuffled) {  // which never repeats
    std::vector<Face> copy(Tape::slots_for(cards));
    const Tape tape{copy.data(), cards, Tape::limit_for(cards)};
    std::copy(slots + std::min(e.h1, e.h2), slots + std::max(e.t1, e.t2),
              copy.begin() + static_cast<std::ptrdiff_t>(std::min(e.h1, e.h2)));
    const Battle<kOrder, kShort> battle(tape, static_cast<std::size_t>(rules.war_cards), nullptr,
                                        nullptr);
    std::vector<Face> now(cards);
    std::vector<Face> swapped;
    for (std::uint64_t i = 0; i < period; ++i) {
      const std::size_t size1 = e.size1();
      copy_hand(tape.slot, e.h2, e.t2, copy_hand(tape.slot, e.h1, e.t1, now.data()));
      now.resize(size1 + e.size2());
      if (i == 0 || position_less(now, size1, faces, hand1_size)) {
        faces = now;
        hand1_size = size1;
      }
      if (mirror != nullptr) {
        const std::size_t size2 = e.size2();
        swapped.resize(size1 + size2);
        copy_hand(tape.slot, e.h1, e.t1, copy_hand(tape.slot, e.h2, e.t2, swapped.data()));
        if (i == 0 || position_less(swapped, size2, mirror->faces, mirror->hand1_size)) {
          mirror->faces = swapped;
          mirror->hand1_size = size2;
        }
      }
      now.resize(cards);
      std::uint64_t wars = 0;
      battle.play(e, wars);
      keep_room(tape, e);
    }
  }
}

}  // namespace fastwar
