// One battle on the tape under any rules: the one battle routine of the
// engine. The game loop (tape_play.h) plays with it every battle its fast
// lane leaves (wars, and every battle of the shuffled order), and the
// search for the least position of a cycle replays a period with it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine.h"
#include "random.h"
#include "tape.h"

namespace fastwar {

// How a battle ended: the game goes on (or a hand is empty, which the
// caller looks for), or a short hand ended it at once under ShortRule::loses.
// final_tie: under play_all both hands were played out on equal faces and
// player 2 took the cards, which ends the game.
enum class Verdict { goes_on, player1, player2, drawn, final_tie };

// Order and short rule as template arguments, the war's cards as a value.
// A player's battle stack is the run of its own slots from its face-up card
// to its head.
template <ReturnOrder kOrder, ShortRule kShort>
class Battle {
 public:
  // scratch has room for every card; random is used by the shuffled order
  // only (and may be null for the other orders).
  Battle(const Tape& tape, std::size_t war_cards, Face* scratch, SplitMix64* random)
      : tape_(tape), war_cards_(war_cards), scratch_(scratch), random_(random) {}

  // Plays a battle from e (both hands holding cards), counting its wars in
  // wars. Leaves the copy back to the caller.
  Verdict play(Ends& e, std::uint64_t& wars) const {
    Face* const s = tape_.slot;
    const std::size_t from1 = e.h1;
    const std::size_t from2 = e.h2;
    Face top1 = s[e.h1];
    Face top2 = s[e.h2];
    e.h1 += 2;
    e.h2 += 2;
    bool final_tie = false;
    while (top1 == top2) {
      const std::size_t n1 = e.size1();
      const std::size_t n2 = e.size2();
      if constexpr (kShort == ShortRule::play_all) {
        if (n1 == 0 && n2 == 0) {  // a final tie, which player 2 wins
          final_tie = true;
          break;
        }
      } else if (n1 < war_cards_ || n2 < war_cards_) {
        if constexpr (kShort == ShortRule::discard) return Verdict::goes_on;  // the table leaves
        return n1 < war_cards_ && n2 < war_cards_ ? Verdict::drawn
               : n1 < war_cards_                  ? Verdict::player2
                                                  : Verdict::player1;
      }
      ++wars;
      if (n1 != 0) {
        e.h1 += 2 * std::min(war_cards_, n1);
        top1 = s[e.h1 - 2];
      }
      if (n2 != 0) {
        e.h2 += 2 * std::min(war_cards_, n2);
        top2 = s[e.h2 - 2];
      }
    }
    if (top1 > top2) {
      collect(e.t1, Stack{from1, e.h1}, Stack{from2, e.h2}, true);
    } else {
      collect(e.t2, Stack{from2, e.h2}, Stack{from1, e.h1}, false);
    }
    return final_tie ? Verdict::final_tie : Verdict::goes_on;
  }

 private:
  // A battle stack: slots from, from + 2, ..., to - 2, its top last.
  struct Stack {
    std::size_t from, to;
  };

  // Puts the battle's cards under the winner's hand, whose tail is t.
  void collect(std::size_t& t, Stack winner, Stack loser, bool player1_won) const {
    Face* const s = tape_.slot;
    if constexpr (kOrder == ReturnOrder::loser_first) {
      t = put(t, loser);
      t = put(t, winner);
    } else if constexpr (kOrder == ReturnOrder::winner_first) {
      t = put(t, winner);
      t = put(t, loser);
    } else if constexpr (kOrder == ReturnOrder::pairs) {
      // One card of each stack at a time from the top, the higher first and
      // player 2's first on equal faces; then the rest of the longer stack.
      Stack stack1 = player1_won ? winner : loser;
      Stack stack2 = player1_won ? loser : winner;
      for (; stack1.to != stack1.from && stack2.to != stack2.from; t += 4) {
        stack1.to -= 2;
        stack2.to -= 2;
        const Face face1 = s[stack1.to], face2 = s[stack2.to];
        const bool player1_higher = face1 > face2;
        s[t] = player1_higher ? face1 : face2;
        s[t + 2] = player1_higher ? face2 : face1;
      }
      t = put(t, stack1);
      t = put(t, stack2);
    } else {
      // The loser_first pile in the scratch row, shuffled by Fisher-Yates
      // with the game's generator, then under the hand.
      Face* out = scratch_;
      for (std::size_t i = loser.to; i != loser.from;) *out++ = s[i -= 2];
      for (std::size_t i = winner.to; i != winner.from;) *out++ = s[i -= 2];
      const auto k = static_cast<std::size_t>(out - scratch_);
      for (std::size_t i = k; i-- > 1;) {
        std::swap(scratch_[i], scratch_[draw_below(*random_, static_cast<std::uint32_t>(i + 1))]);
      }
      for (std::size_t i = 0; i < k; ++i, t += 2) s[t] = scratch_[i];
    }
  }

  // Puts the stack at tail t, top first; returns the new tail.
  std::size_t put(std::size_t t, Stack stack) const {
    Face* const s = tape_.slot;
    for (std::size_t i = stack.to; i != stack.from; t += 2) s[t] = s[i -= 2];
    return t;
  }

  Tape tape_;
  std::size_t war_cards_;
  Face* scratch_;
  SplitMix64* random_;
};

}  // namespace fastwar
