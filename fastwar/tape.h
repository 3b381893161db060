// The tape: both hands of a game in one array of faces, interleaved, hand 1
// in the even slots and hand 2 in the odd ones, so that the deal is a plain
// copy of the deck and one index names a slot of either hand. Hand p holds
// the slots head[p], head[p] + 2, ..., tail[p] - 2, front first. A battle
// takes cards at the heads and puts cards at a tail, so the hands only ever
// move forward, without wrapping and without masks; a player's battle stack
// is the run of its own slots from its face-up card to its head, so that
// nothing is copied to the table.
//
// When a tail has come near the tape's limit after a battle, both hands are
// copied back to the start of the tape. The limit sits a long stretch of
// battles above where a copy back leaves the tails, so the copies cost a
// small fraction of a slot a battle, and below the tape's end by room for
// the largest battle (every card onto one tail).
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "engine.h"

namespace fastwar {

// The slots of both hands: hand 1 holds h1, h1 + 2, ..., t1 - 2 and hand 2
// h2, h2 + 2, ..., t2 - 2.
struct Ends {
  std::size_t h1, h2, t1, t2;

  std::size_t size1() const { return (t1 - h1) / 2; }
  std::size_t size2() const { return (t2 - h2) / 2; }
};

// The tape of a game of `cards` cards. A copy back leaves both tails below
// 2 * cards + 2; every battle starts with both tails below `limit` and moves
// one of them by at most 2 * cards slots, which the tape has room for.
struct Tape {
  Face* slot;
  std::size_t cards;
  std::size_t limit;

  // Slots between where a copy back leaves the tails and the limit.
  static constexpr std::size_t kStretch = 1024;
  // A battle that leaves a tail this close to the limit, or past it, is
  // followed by a copy back (keep_room). The margin lets the game loop's
  // fast lane (tape_play.h) test the tail it is about to write to instead
  // of the tail it leaves, and still keep both tails below the limit.
  static constexpr std::size_t kCopyBackMargin = 16;

  static constexpr std::size_t limit_for(std::size_t n) { return 2 * n + 2 + kStretch; }
  static constexpr std::size_t slots_for(std::size_t n) { return limit_for(n) + 2 * n; }

  // The slot at or past which a tail calls for a copy back.
  std::size_t copy_back_mark() const { return limit - kCopyBackMargin; }
};

// A game's whole buffer: the tape, then the repeat watch's saved position
// and the shuffled order's scratch row, each room for every card.
struct GameBuffer {
  Tape tape;
  Face* saved;
  Face* scratch;

  static constexpr std::size_t size_for(std::size_t n) { return Tape::slots_for(n) + 2 * n; }

  // Lays out a game of n cards in buffer, growing it only when it is too
  // small (the only allocation of a game).
  static GameBuffer in(std::vector<Face>& buffer, std::size_t n) {
    if (buffer.size() < size_for(n)) buffer.resize(size_for(n));
    Face* const slots = buffer.data();
    return GameBuffer{Tape{slots, n, Tape::limit_for(n)}, slots + Tape::slots_for(n),
                      slots + Tape::slots_for(n) + n};
  }
};

// Deals deck onto the tape: card i to slot i, which is the alternate deal.
inline Ends deal(const Tape& tape, std::span<const Face> deck) {
  std::copy(deck.begin(), deck.end(), tape.slot);
  const std::size_t n = deck.size();
  return Ends{0, 1, 2 * ((n + 1) / 2), 2 * (n / 2) + 1};
}

// Copies both hands back to the start of the tape, keeping their order.
// The destination never lies after the source, so a forward copy is safe.
inline Ends copy_back(const Tape& tape, Ends e) {
  Face* const s = tape.slot;
  std::size_t to = 0;
  for (std::size_t from = e.h1; from != e.t1; from += 2, to += 2) s[to] = s[from];
  e.h1 = 0;
  e.t1 = to;
  to = 1;
  for (std::size_t from = e.h2; from != e.t2; from += 2, to += 2) s[to] = s[from];
  e.h2 = 1;
  e.t2 = to;
  return e;
}

// After a battle: copies the hands back when a tail has reached the copy
// back mark, so that the next battle has its room.
inline void keep_room(const Tape& tape, Ends& e) {
  if (e.t1 >= tape.copy_back_mark() || e.t2 >= tape.copy_back_mark()) e = copy_back(tape, e);
}

// Copies the faces in slots from, from + 2, ..., to - 2 to out; returns the
// end of what it wrote.
inline Face* copy_hand(const Face* s, std::size_t from, std::size_t to, Face* out) {
  for (; from != to; from += 2) *out++ = s[from];
  return out;
}

// Whether the faces in slots from, from + 2, ..., to - 2 are those starting
// at faces, in order (the caller has checked the count).
inline bool same_hand(const Face* s, std::size_t from, std::size_t to, const Face* faces) {
  for (; from != to; from += 2) {
    if (s[from] != *faces++) return false;
  }
  return true;
}

}  // namespace fastwar
