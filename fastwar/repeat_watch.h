// The repeat watch: Brent's method over the positions between battles, as
// playwar watches a game. The position after the deal is saved; after each
// battle that leaves both hands holding cards the distance from the saved
// position grows by one and the position is compared with the saved one
// (equal: the game repeats, with the distance as its period); when the
// distance reaches the current power of two, the position is saved instead,
// the power doubles and the distance starts again from 0. So the saved
// positions are those after battles 0, 1, 3, 7, ..., 2^k - 1.
//
// Two watches share the schedule: TapeWatch compares a position on the tape
// with a saved row of faces, ValueWatch a position held in a few words (the
// packed small decks of packed.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "engine.h"
#include "tape.h"

namespace fastwar {

// The battle limit of a watched game, which is played until it ends or
// repeats.
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// When Brent's method saves a position: the distance from the saved
// position and the power of two at which the next one is saved.
class BrentSchedule {
 public:
  // power: 1 when the saved position is the deal's; 2^k when it is the
  // position after battle 2^k - 1, which the watch from the deal saves too.
  explicit BrentSchedule(std::uint64_t power = 1) : power_(power) {}

  std::uint64_t distance() const { return distance_; }

  // Counts a battle; returns whether the position it leaves is to be saved
  // (after it was compared).
  bool count() { return ++distance_ == power_; }
  bool due() const { return distance_ == power_; }

  // The position was saved: the next is saved twice as far on.
  void saved() {
    power_ *= 2;
    distance_ = 0;
  }

 private:
  std::uint64_t power_;
  std::uint64_t distance_ = 0;
};

// The watch of a game on the tape. Positions are compared by their faces,
// exactly (never a hash); the saved position takes one row of the deck's
// size. Hand sizes are compared first, so that a position with fewer cards
// (some left the game under the discard rule) is simply not equal.
class TapeWatch {
 public:
  // saved has room for every card of the game; the position of e is saved.
  TapeWatch(Face* saved, const Face* s, const Ends& e) : saved_(saved) { save(s, e); }

  // Counts a battle that left both hands holding cards and returns whether
  // look() must be called: only when hand 1's size and front face are the
  // saved ones, or when the position is to be saved.
  bool needs_look(const Face* s, const Ends& e) {
    return schedule_.count() || (e.size1() == size1_ && s[e.h1] == front1_);
  }

  // Returns the period when the position is the saved one, else 0 (saving
  // the position when the schedule says so).
  std::uint64_t look(const Face* s, const Ends& e) {
    if (is_saved(s, e)) return schedule_.distance();
    if (schedule_.due()) {
      save(s, e);
      schedule_.saved();
    }
    return 0;
  }

 private:
  void save(const Face* s, const Ends& e) {
    size1_ = e.size1();
    size2_ = e.size2();
    copy_hand(s, e.h2, e.t2, copy_hand(s, e.h1, e.t1, saved_));
    front1_ = saved_[0];
  }

  bool is_saved(const Face* s, const Ends& e) const {
    return e.size1() == size1_ && e.size2() == size2_ && same_hand(s, e.h1, e.t1, saved_) &&
           same_hand(s, e.h2, e.t2, saved_ + size1_);
  }

  Face* saved_;  // hand 1's faces, then hand 2's
  std::size_t size1_ = 0;
  std::size_t size2_ = 0;
  Face front1_ = 0;  // saved_[0]: both hands hold cards whenever a position is saved
  BrentSchedule schedule_;
};

// The watch of a position that is a small value compared with ==, copied
// whole when saved; kept in registers by the loop that owns it.
template <class Position>
class ValueWatch {
 public:
  ValueWatch(const Position& now, std::uint64_t power) : saved_(now), schedule_(power) {}

  // Counts a battle that left both hands holding cards; returns the period
  // when its position is the saved one, else 0 (saving the position when
  // the schedule says so).
  std::uint64_t after_battle(const Position& now) {
    const bool due = schedule_.count();
    if (now == saved_) [[unlikely]]
      return schedule_.distance();
    if (due) [[unlikely]] {
      saved_ = now;
      schedule_.saved();
    }
    return 0;
  }

 private:
  Position saved_;
  BrentSchedule schedule_;
};

// No look (the watch alone): what the packed loops take by default.
struct NoLook {};

// The period that LookingWatch reports for a position that its look knows
// to lie on a cycle; no true period is that long.
constexpr std::uint64_t kKnownCycle = std::numeric_limits<std::uint64_t>::max();

// A ValueWatch that also asks look, every kLookEvery battles, whether the
// position is one known to lie on a cycle (look(position) true), and then
// reports kKnownCycle as the period: a game that reaches a known cycle
// stops within kLookEvery battles of reaching it, not after Brent's watch
// has gone round the cycle, which for a cycle of 10^5 battles is
// 10^5 to 3 * 10^5 battles on. (A look is a lookup in a table of some
// megabytes, a miss of the cache: one every 32 battles costs a long game
// that ends a few hundredths of its time.) What the watch sees is unchanged, so a game
// whose cycle look does not know stops as ValueWatch stops it.
template <class Position, class Look>
class LookingWatch {
 public:
  static constexpr unsigned kLookEvery = 32;

  LookingWatch(const Position& now, std::uint64_t power, const Look& look)
      : watch_(now, power), look_(look) {}

  std::uint64_t after_battle(const Position& now) {
    if (const std::uint64_t period = watch_.after_battle(now)) [[unlikely]]
      return period;
    if (--until_look_ == 0) [[unlikely]] {
      until_look_ = kLookEvery;
      if (look_(now)) return kKnownCycle;
    }
    return 0;
  }

 private:
  ValueWatch<Position> watch_;
  Look look_;
  unsigned until_look_ = kLookEvery;
};

// The watch of a packed loop: ValueWatch without a look, else LookingWatch.
template <class Position, class Look>
auto make_watch(const Position& now, std::uint64_t power, const Look& look) {
  if constexpr (std::is_same_v<Look, NoLook>) {
    return ValueWatch<Position>(now, power);
  } else {
    return LookingWatch<Position, Look>(now, power, look);
  }
}

}  // namespace fastwar
