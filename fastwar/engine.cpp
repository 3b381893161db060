// The War engine's game loops. See engine.h for the rules and the costs.
//
// The tape. Both hands live in one array of faces, interleaved: hand 1 in
// the even slots, hand 2 in the odd ones, so that the deal is a plain copy
// of the deck and one index names a slot of either hand. Hand p holds the
// slots head[p], head[p] + 2, ..., tail[p] - 2, front first. A battle takes
// cards at the heads and puts cards at a tail, so the hands only ever move
// forward, without wrapping and without masks; a player's battle stack is
// the run of its own slots from its face-up card to its head, so that
// nothing is copied to the table. When a tail has passed a limit after a
// battle, both hands are copied back to the start of the tape. The limit
// leaves room for the largest battle (every card onto one tail), and sits a
// long stretch of battles above where a copy back leaves the tails, so the
// copies cost a small fraction of a slot a battle.
//
// Small decks under the default rules skip the tape: see Packed.
#include "engine.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>

#include "random.h"

namespace fastwar {
namespace {

// All ones when d is negative, else zero: the sign spread over the word,
// from the unsigned bits so that no signed shift is involved.
constexpr std::uint64_t negative_mask(std::int64_t d) {
  return std::uint64_t{0} - (static_cast<std::uint64_t>(d) >> 63);
}

// How many battles a game is played before it is watched for a repeat.
// Nearly every game that ends does so well before (a shuffled 52-card game
// lasts about 300 battles, and fewer than 1 in 10,000 last 3,000), and a game
// that ends cannot have repeated, so for them the watch is not needed at
// all. A game that goes on this long is played again from the deal under
// the watch, which stops it exactly where playwar's watch does.
constexpr std::uint64_t kUnwatchedBattles = 4096;

// Slots of the tape between where a copy back leaves the tails and the
// limit that calls for the next copy back.
constexpr std::size_t kTapeStretch = 1024;

// The tape's counters (slot indices): hand 1 holds slots h1, h1 + 2, ...,
// t1 - 2 and hand 2 slots h2, h2 + 2, ..., t2 - 2.
struct Ends {
  std::size_t h1, h2, t1, t2;
};

// The tape of a game of `cards` cards. A copy back leaves the tails below
// 2 * cards + 2; a battle starts with both tails below `limit` and moves one
// by at most 2 * cards slots.
struct Tape {
  Face* slot;
  std::size_t cards;
  std::size_t limit;

  static constexpr std::size_t limit_for(std::size_t n) { return 2 * n + 2 + kTapeStretch; }
  static constexpr std::size_t slots_for(std::size_t n) { return limit_for(n) + 2 * n; }
};

// Copies both hands back to the start of the tape, keeping their order.
// The destination never lies after the source, so a forward copy is safe.
Ends copy_back(const Tape& tape, Ends e) {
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

// Deals deck onto the tape: card i to slot i, which is the alternate deal.
Ends deal(const Tape& tape, std::span<const Face> deck) {
  std::copy(deck.begin(), deck.end(), tape.slot);
  const std::size_t n = deck.size();
  return Ends{0, 1, 2 * ((n + 1) / 2), 2 * (n / 2) + 1};
}

// Copies the faces in slots from, from + 2, ..., to - 2 to out; returns the
// end of what it wrote.
Face* copy_hand(const Face* s, std::size_t from, std::size_t to, Face* out) {
  for (; from != to; from += 2) *out++ = s[from];
  return out;
}

// Whether the faces in slots from, from + 2, ..., to - 2 are those starting
// at faces, in order (the caller has checked the count).
bool same_hand(const Face* s, std::size_t from, std::size_t to, const Face* faces) {
  for (; from != to; from += 2) {
    if (s[from] != *faces++) return false;
  }
  return true;
}

// playwar's repeat watch: Brent's method over the positions between
// battles. The position after the deal is saved; after each battle that
// leaves both hands holding cards the distance from the saved position
// grows by one and the position is compared with the saved one (equal: the
// game repeats, with the distance as its period); when the distance reaches
// the current power of two, the position is saved instead, the power
// doubles and the distance starts again from 0. Positions are compared by
// their faces, exactly.
class RepeatWatch {
 public:
  // saved has room for every card of the game.
  explicit RepeatWatch(Face* saved) : saved_(saved) {}

  void save(const Face* s, const Ends& e) {
    size1_ = (e.t1 - e.h1) / 2;
    size2_ = (e.t2 - e.h2) / 2;
    copy_hand(s, e.h2, e.t2, copy_hand(s, e.h1, e.t1, saved_));
    front1_ = saved_[0];
  }

  // Counts a battle that left both hands holding cards and returns whether
  // look() must be called: only when hand 1's size and front face are the
  // saved ones, or the position is to be saved.
  bool needs_look(const Face* s, const Ends& e) {
    ++distance_;
    return ((e.t1 - e.h1) / 2 == size1_ && s[e.h1] == front1_) || distance_ == power_;
  }

  // Returns the period when the position is the saved one, else 0 (saving
  // the position when the distance has reached the power).
  std::uint64_t look(const Face* s, const Ends& e) {
    if (is_saved(s, e)) return distance_;
    if (distance_ == power_) {
      save(s, e);
      power_ *= 2;
      distance_ = 0;
    }
    return 0;
  }

 private:
  bool is_saved(const Face* s, const Ends& e) const {
    return (e.t1 - e.h1) / 2 == size1_ && (e.t2 - e.h2) / 2 == size2_ &&
           same_hand(s, e.h1, e.t1, saved_) && same_hand(s, e.h2, e.t2, saved_ + size1_);
  }

  Face* saved_;  // hand 1's faces, then hand 2's
  std::size_t size1_ = 0;
  std::size_t size2_ = 0;
  Face front1_ = 0;  // saved_[0]: both hands hold cards whenever a position is saved
  std::uint64_t power_ = 1;
  std::uint64_t distance_ = 0;
};

// How a game stood when a loop returned.
struct Run {
  Outcome outcome;
  std::uint64_t battles;
  std::uint64_t wars;
  std::uint64_t period;
};

struct WarEnd {
  Ends ends;
  std::uint64_t wars;
};

// The rest of a battle whose face-up cards a and b (already taken from the
// hands, so each lies in the slot before its head) are equal: the wars,
// counted, for as long as the faces are equal and a hand holds cards (a
// hand adds up to three cards; an empty one adds none and keeps its last
// card as the compared one); then the winner (a final tie goes to player 2)
// puts the loser's stack, then its own, each from the top down, under its
// hand. Leaves the copy back to the caller.
[[gnu::noinline]] WarEnd war(const Tape& tape, Face a, Face b, Ends e) {
  Face* const s = tape.slot;
  const std::size_t from1 = e.h1 - 2;
  const std::size_t from2 = e.h2 - 2;
  std::uint64_t wars = 0;
  Face top1 = a, top2 = b;
  while (top1 == top2 && (e.h1 != e.t1 || e.h2 != e.t2)) {
    ++wars;
    if (e.h1 != e.t1) {
      e.h1 = std::min(e.h1 + 6, e.t1);
      top1 = s[e.h1 - 2];
    }
    if (e.h2 != e.t2) {
      e.h2 = std::min(e.h2 + 6, e.t2);
      top2 = s[e.h2 - 2];
    }
  }
  const bool first = top1 > top2;
  std::size_t& t = first ? e.t1 : e.t2;
  const std::size_t lose_from = first ? from2 : from1, lose_to = first ? e.h2 : e.h1;
  const std::size_t win_from = first ? from1 : from2, win_to = first ? e.h1 : e.h2;
  for (std::size_t i = lose_to; i != lose_from; t += 2) s[t] = s[i -= 2];
  for (std::size_t i = win_to; i != win_from; t += 2) s[t] = s[i -= 2];
  return WarEnd{e, wars};
}

// Selects x when mask is all ones and y when it is 0.
inline std::uintptr_t pick(std::uintptr_t mask, std::uintptr_t x, std::uintptr_t y) {
  return y ^ ((x ^ y) & mask);
}

template <class T>
std::uintptr_t bits(T* p) {
  return reinterpret_cast<std::uintptr_t>(p);
}

template <class T>
T* pointer(std::uintptr_t u) {
  return reinterpret_cast<T*>(u);
}

// Plays the default rules from the position e until a hand is empty, the
// watch (when kWatch) sees a repeat, or, unwatched, at least `limit` battles
// were played (outcome unfinished; the loop may run some hundred battles
// past the limit). Leaves e where it stopped.
//
// The inner loop plays, with everything in registers, the battles without
// a war and those with the common war (one round, both hands holding its
// three cards) or two rounds of it; it leaves for the general war, a copy
// back, the end of the game and the watch's closer looks. Both heads move
// together except in the general war, so it keeps hand 1's head and the
// distance to hand 2's. The winner of a battle is a coin toss, so the inner
// loop selects by masks made from the faces' difference, which the
// compiler cannot turn back into branches.
template <bool kWatch>
Run play_default(const Tape& tape, Ends& ends, RepeatWatch* watch, std::uint64_t limit) {
  Face* const s = tape.slot;
  const Face* const copy_from =
      s + tape.limit - 16;  // a tail from which a push may reach the limit
  std::uint64_t battles = 0;
  std::uint64_t wars = 0;
  Ends e = ends;
  enum class Next { war, copy_back, end, look };
  for (;;) {
    Next next;
    Face* p = s + e.h1;
    const auto apart = static_cast<std::ptrdiff_t>(e.h2 - e.h1);
    Face* t1 = s + e.t1;
    Face* t2 = s + e.t2;
    // Battles are counted by the heads' move: two slots a battle, and six
    // more for each war of the inner loop, whose wars are counted.
    const Face* const start = p;
    const std::uint64_t wars_before = wars;
    for (;;) {
      const std::int64_t a = p[0];  // 64 bits, so that b - a cannot overflow
      const std::int64_t b = p[apart];
      if (a != b) [[likely]] {
        // The winner puts the loser's card, then its own: the lower face,
        // then the higher.
        p += 2;
        const std::int64_t d = b - a;
        const auto first =
            static_cast<std::int64_t>(negative_mask(d));  // all ones when player 1 wins
        const auto mask = static_cast<std::uintptr_t>(first);
        Face* const t = pointer<Face>(pick(mask, bits(t1), bits(t2)));
        t[0] = static_cast<Face>(a + (d & first));
        t[2] = static_cast<Face>(b - (d & first));
        const std::uintptr_t step = 4 * sizeof(Face) & mask;
        t1 = pointer<Face>(bits(t1) + step);
        t2 = pointer<Face>(bits(t2) + 4 * sizeof(Face) - step);
        if (t >= copy_from) [[unlikely]] {
          next = Next::copy_back;
          break;
        }
      } else if (t1 - p >= 8 && t2 - (p + apart) >= 8 && p[6] != p[apart + 6]) {
        // The common war. Each player's four cards lie in its own slots,
        // face-up card first; the winner puts the loser's four, then its
        // own, each from the top down.
        ++wars;
        const std::int64_t d = std::int64_t{p[apart + 6]} - std::int64_t{p[6]};
        const auto mask =
            static_cast<std::uintptr_t>(negative_mask(d));  // all ones when player 1 wins
        Face* const t = pointer<Face>(pick(mask, bits(t1), bits(t2)));
        const std::uintptr_t lose_at = pick(mask, bits(p + apart), bits(p));
        const Face* const lose = pointer<const Face>(lose_at);
        const Face* const win = pointer<const Face>(bits(p) ^ bits(p + apart) ^ lose_at);
        t[0] = lose[6];
        t[2] = lose[4];
        t[4] = lose[2];
        t[6] = lose[0];
        t[8] = win[6];
        t[10] = win[4];
        t[12] = win[2];
        t[14] = win[0];
        p += 8;
        const std::uintptr_t step = 16 * sizeof(Face) & mask;
        t1 = pointer<Face>(bits(t1) + step);
        t2 = pointer<Face>(bits(t2) + 16 * sizeof(Face) - step);
        if (t >= copy_from) [[unlikely]] {
          next = Next::copy_back;
          break;
        }
      } else if (t1 - p >= 14 && t2 - (p + apart) >= 14 && p[6] == p[apart + 6] &&
                 p[12] != p[apart + 12]) {
        // The common double war: two rounds, both hands holding their six
        // cards; seven cards a player, laid out as in the common war. The
        // pile is longer, so the copy back comes sooner.
        wars += 2;
        const std::int64_t d = std::int64_t{p[apart + 12]} - std::int64_t{p[12]};
        const auto mask =
            static_cast<std::uintptr_t>(negative_mask(d));  // all ones when player 1 wins
        Face* const t = pointer<Face>(pick(mask, bits(t1), bits(t2)));
        const std::uintptr_t lose_at = pick(mask, bits(p + apart), bits(p));
        const Face* const lose = pointer<const Face>(lose_at);
        const Face* const win = pointer<const Face>(bits(p) ^ bits(p + apart) ^ lose_at);
        for (std::ptrdiff_t i = 0; i < 7; ++i) t[2 * i] = lose[12 - 2 * i];
        for (std::ptrdiff_t i = 0; i < 7; ++i) t[14 + 2 * i] = win[12 - 2 * i];
        p += 14;
        const std::uintptr_t step = 28 * sizeof(Face) & mask;
        t1 = pointer<Face>(bits(t1) + step);
        t2 = pointer<Face>(bits(t2) + 28 * sizeof(Face) - step);
        if (t >= copy_from - 16) [[unlikely]] {
          next = Next::copy_back;
          break;
        }
      } else {
        next = Next::war;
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
    if (next == Next::war) {
      ++battles;
      const Face a = s[e.h1];
      const Face b = s[e.h2];
      e.h1 += 2;
      e.h2 += 2;
      const WarEnd w = war(tape, a, b, e);
      e = w.ends;
      wars += w.wars;
    }
    if (e.t1 >= tape.limit - 16 || e.t2 >= tape.limit - 16) e = copy_back(tape, e);
    if (e.h1 == e.t1 || e.h2 == e.t2) {
      ends = e;
      return Run{e.h1 == e.t1 ? Outcome::player2 : Outcome::player1, battles, wars, 0};
    }
    if constexpr (kWatch) {
      if (next == Next::look || watch->needs_look(s, e)) {
        const std::uint64_t period = watch->look(s, e);
        if (period != 0) {
          ends = e;
          return Run{Outcome::endless, battles, wars, period};
        }
      }
    } else if (battles >= limit) {
      ends = e;
      return Run{Outcome::unfinished, battles, wars, 0};
    }
  }
}

// How a battle under the general rules ended.
enum class Verdict { goes_on, player1, player2, drawn };

// One battle under any rules; order and short rule as template arguments,
// the war's cards as a value. Works on the tape as the default loop does: a
// player's battle stack is the run of its own slots from its face-up card
// to its head.
template <ReturnOrder kOrder, ShortRule kShort>
class Battle {
 public:
  // scratch has room for every card; random (random.h) is used by the
  // shuffled order.
  Battle(const Tape& tape, std::size_t war_cards, Face* scratch, SplitMix64* random)
      : tape_(tape), war_cards_(war_cards), scratch_(scratch), random_(random) {}

  // Plays a battle from e (both hands holding cards), counting its wars in
  // wars. Returns player1, player2 or drawn only when a short hand ends the
  // game at once (ShortRule::loses); the caller looks for empty hands.
  Verdict play(Ends& e, std::uint64_t& wars) const {
    Face* const s = tape_.slot;
    const std::size_t from1 = e.h1;
    const std::size_t from2 = e.h2;
    Face top1 = s[e.h1];
    Face top2 = s[e.h2];
    e.h1 += 2;
    e.h2 += 2;
    while (top1 == top2) {
      const std::size_t n1 = (e.t1 - e.h1) / 2;
      const std::size_t n2 = (e.t2 - e.h2) / 2;
      if constexpr (kShort == ShortRule::play_all) {
        if (n1 == 0 && n2 == 0) break;  // a final tie, which player 2 wins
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
      collect(e.t1, from1, e.h1, from2, e.h2, true);
    } else {
      collect(e.t2, from2, e.h2, from1, e.h1, false);
    }
    return Verdict::goes_on;
  }

 private:
  // Puts the battle's cards under the winner's hand, whose tail is t: its
  // stack is slots win_from .. win_to - 2, the loser's lose_from ..
  // lose_to - 2, each top last. first: player 1 won.
  void collect(std::size_t& t, std::size_t win_from, std::size_t win_to, std::size_t lose_from,
               std::size_t lose_to, bool first) const {
    Face* const s = tape_.slot;
    if constexpr (kOrder == ReturnOrder::loser_first) {
      t = put(t, lose_from, lose_to);
      t = put(t, win_from, win_to);
    } else if constexpr (kOrder == ReturnOrder::winner_first) {
      t = put(t, win_from, win_to);
      t = put(t, lose_from, lose_to);
    } else if constexpr (kOrder == ReturnOrder::pairs) {
      // Player 2's card first on equal faces.
      std::size_t one = first ? win_to : lose_to, one_from = first ? win_from : lose_from;
      std::size_t two = first ? lose_to : win_to, two_from = first ? lose_from : win_from;
      for (; one != one_from && two != two_from; t += 4) {
        one -= 2;
        two -= 2;
        const bool one_higher = s[one] > s[two];
        s[t] = one_higher ? s[one] : s[two];
        s[t + 2] = one_higher ? s[two] : s[one];
      }
      t = put(t, one_from, one);
      t = put(t, two_from, two);
    } else {
      Face* out = scratch_;
      for (std::size_t i = lose_to; i != lose_from;) *out++ = s[i -= 2];
      for (std::size_t i = win_to; i != win_from;) *out++ = s[i -= 2];
      const auto k = static_cast<std::size_t>(out - scratch_);
      for (std::size_t i = k; i-- > 1;) {
        std::swap(scratch_[i], scratch_[draw_below(*random_, static_cast<std::uint32_t>(i + 1))]);
      }
      for (std::size_t i = 0; i < k; ++i, t += 2) s[t] = scratch_[i];
    }
  }

  // Puts the stack in slots from .. to - 2 at tail t, top first; returns
  // the new tail.
  std::size_t put(std::size_t t, std::size_t from, std::size_t to) const {
    Face* const s = tape_.slot;
    for (std::size_t i = to; i != from; t += 2) s[t] = s[i -= 2];
    return t;
  }

  const Tape& tape_;
  std::size_t war_cards_;
  Face* scratch_;
  SplitMix64* random_;
};

// Plays battles under any rules from e until the game ends, the watch
// (when kWatch) sees a repeat, or `limit` battles were played (outcome
// unfinished). Leaves e where it stopped.
template <ReturnOrder kOrder, ShortRule kShort, bool kWatch>
Run play_general(const Tape& tape, const Battle<kOrder, kShort>& battle, Ends& e,
                 RepeatWatch* watch, std::uint64_t limit) {
  Run run{Outcome::unfinished, 0, 0, 0};
  while (run.battles != limit) {
    ++run.battles;
    const Verdict verdict = battle.play(e, run.wars);
    if (e.t1 >= tape.limit - 16 || e.t2 >= tape.limit - 16) e = copy_back(tape, e);
    if (verdict != Verdict::goes_on) {
      run.outcome = verdict == Verdict::player1   ? Outcome::player1
                    : verdict == Verdict::player2 ? Outcome::player2
                                                  : Outcome::drawn;
      return run;
    }
    const bool empty1 = e.h1 == e.t1, empty2 = e.h2 == e.t2;
    if (empty1 || empty2) {
      run.outcome = empty1 && empty2 ? Outcome::drawn
                    : empty1         ? Outcome::player2
                                     : Outcome::player1;
      return run;
    }
    if constexpr (kWatch) {
      if (watch->needs_look(tape.slot, e)) {
        run.period = watch->look(tape.slot, e);
        if (run.period != 0) {
          run.outcome = Outcome::endless;
          return run;
        }
      }
    }
  }
  return run;
}

// Small decks of few distinct faces, packed. Each face is replaced by its
// rank among the deck's distinct faces (which keeps every comparison), and
// a hand is one 64-bit word of kBits bits a card, its front card in the
// lowest bits: taking the front card is a shift, putting cards under the
// hand an or at the hand's length. A position is then two words and a
// length, so the repeat watch costs a few instructions a battle; still, the
// first battles are played unwatched (see Engine::Loop::play_packed), with
// two-bit cards two battles at a time by table.
template <unsigned kBits>
struct Packed {
  static constexpr std::uint64_t kCard = (std::uint64_t{1} << kBits) - 1;

  std::uint64_t hand1, hand2;
  unsigned size1, size2;

  // The k >= 1 cards in the low bits of x in the opposite order.
  static std::uint64_t reversed(std::uint64_t x, unsigned k) {
    x = __builtin_bswap64(x);
    x = ((x >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((x & 0x0F0F0F0F0F0F0F0Fu) << 4);
    if constexpr (kBits == 2) {
      x = ((x >> 2) & 0x3333333333333333u) | ((x & 0x3333333333333333u) << 2);
    }
    return x >> (64 - kBits * k);
  }

  // Takes up to three cards from the front of a hand onto its stack.
  static void add_to_stack(std::uint64_t& hand, unsigned& size, std::uint64_t& stack,
                           unsigned& height) {
    const unsigned k = std::min(size, 3u);
    if (k == 0) return;
    stack |= (hand & ((std::uint64_t{1} << (kBits * k)) - 1)) << (kBits * height);
    hand >>= kBits * k;
    size -= k;
    height += k;
  }

  struct AfterWar;

  // The rest of a battle whose face-up cards a and b (taken from p) are
  // equal, as war() plays it on the tape.
  [[gnu::noinline]] static AfterWar war(Packed p, std::uint64_t a, std::uint64_t b);

  static void put(std::uint64_t& hand, unsigned& size, std::uint64_t pile, unsigned k) {
    hand |= pile << (kBits * size);
    size += k;
  }

  // Plays the default rules until a hand is empty; unwatched, at most
  // `limit` battles (outcome unfinished), and watched, until a repeat,
  // Brent's watch starting from the current position with `power` as its
  // power of two (1 after the deal, as playwar; or 2^j when the position is
  // the one after battle 2^j - 1, which playwar's watch saves then).
  // Everything works on a copy of the hands, which the compiler keeps in
  // registers.
  template <bool kWatch>
  Run play(std::uint64_t limit, std::uint64_t power) {
    Packed p = *this;
    const Run run = p.template play_here<kWatch>(limit, power);
    *this = p;
    return run;
  }

  template <bool kWatch>
  Run play_here(std::uint64_t limit, std::uint64_t power) {
    Run run{Outcome::unfinished, 0, 0, 0};
    std::uint64_t saved1 = hand1, saved2 = hand2;
    unsigned saved_size1 = size1;
    std::uint64_t distance = 0;
    while (kWatch || run.battles != limit) {
      if constexpr (!kWatch && kBits == 2) {
        if (play_pairs(run, limit)) return run;
        if (run.battles == limit) break;
      }
      ++run.battles;
      const std::uint64_t a = hand1 & kCard;
      const std::uint64_t b = hand2 & kCard;
      if (a == b && size1 > 3 && size2 > 3 && ((hand1 ^ hand2) >> (3 * kBits) & kCard) != 0) {
        // The common war: one round, both hands holding its three cards.
        // Each player's stack is the four cards at its front, so the pile
        // is the loser's four reversed, then the winner's four reversed.
        ++run.wars;
        const std::uint64_t x = hand1 >> (3 * kBits) & kCard;
        const std::uint64_t y = hand2 >> (3 * kBits) & kCard;
        const std::uint64_t one =
            negative_mask(static_cast<std::int64_t>(y) - static_cast<std::int64_t>(x));
        constexpr std::uint64_t kFour = (std::uint64_t{1} << (4 * kBits)) - 1;
        const std::uint64_t stack1 = hand1 & kFour, stack2 = hand2 & kFour;
        const std::uint64_t lose = stack1 ^ ((stack1 ^ stack2) & one);
        const std::uint64_t pile = reversed(lose, 4) | reversed(stack1 ^ stack2 ^ lose, 4)
                                                           << (4 * kBits);
        hand1 >>= 4 * kBits;
        hand2 >>= 4 * kBits;
        size1 -= 4;
        size2 -= 4;
        put_by_mask(one, pile, 8);
      } else {
        hand1 >>= kBits;
        hand2 >>= kBits;
        --size1;
        --size2;
        if (a != b) [[likely]] {
          // The lower card, then the higher, under the winner's hand.
          const std::uint64_t one =
              negative_mask(static_cast<std::int64_t>(b) - static_cast<std::int64_t>(a));
          const std::uint64_t low = b ^ ((a ^ b) & ~one);
          put_by_mask(one, low | (a ^ b ^ low) << kBits, 2);
        } else {
          const AfterWar w = war(*this, a, b);
          *this = w.hands;
          run.wars += w.wars;
        }
      }
      if (size1 == 0 || size2 == 0) [[unlikely]] {
        run.outcome = size1 == 0 ? Outcome::player2 : Outcome::player1;
        return run;
      }
      if constexpr (kWatch) {
        ++distance;
        if (((hand1 ^ saved1) | (hand2 ^ saved2) | (size1 ^ saved_size1)) == 0) [[unlikely]] {
          run.outcome = Outcome::endless;
          run.period = distance;
          return run;
        }
        if (distance == power) [[unlikely]] {
          saved1 = hand1;
          saved2 = hand2;
          saved_size1 = size1;
          power *= 2;
          distance = 0;
        }
      }
    }
    return run;
  }

  // Plays two battles at a time, unwatched, while both hands hold two cards
  // and neither battle has a war, at most up to `limit` battles; returns
  // whether the game ended.
  bool play_pairs(Run& run, std::uint64_t limit);

  // Puts the k cards of pile under player 1's hand when one is all ones,
  // under player 2's when it is 0, selecting by masks.
  void put_by_mask(std::uint64_t one, std::uint64_t pile, unsigned k) {
    const auto mask = static_cast<unsigned>(one);
    const std::uint64_t put = pile << (kBits * (size2 ^ ((size1 ^ size2) & mask)));
    hand1 |= put & one;
    hand2 |= put & ~one;
    size1 += k & mask;
    size2 += k & ~mask;
  }
};

// Two battles without a war, for two-bit cards, by table. The index is
// hand 1's two front cards (bits 0-3, front first) and hand 2's (bits 4-7);
// an entry holds the cards the two battles put under hand 1 (bits 0-7,
// first card lowest) and under hand 2 (bits 8-15), their counts (bits
// 16-18 and 19-21), and in bit 31 whether either battle has a war.
struct PairTable {
  std::uint32_t entry[256];

  constexpr PairTable() : entry() {
    for (unsigned i = 0; i < 256; ++i) {
      std::uint32_t pile[2] = {0, 0}, count[2] = {0, 0};
      bool war = false;
      for (unsigned k = 0; k < 2; ++k) {
        const std::uint32_t a = (i >> (2 * k)) & 3, b = (i >> (4 + 2 * k)) & 3;
        war = war || a == b;
        const unsigned w = a > b ? 0 : 1;
        const std::uint32_t low = a < b ? a : b, high = a < b ? b : a;
        pile[w] |= (low | high << 2) << (2 * count[w]);
        count[w] += 2;
      }
      entry[i] = war ? 0x80000000u : pile[0] | pile[1] << 8 | count[0] << 16 | count[1] << 19;
    }
  }
};

inline constexpr PairTable kPairTable{};

template <unsigned kBits>
bool Packed<kBits>::play_pairs(Run& run, std::uint64_t limit) {
  if constexpr (kBits == 2) {
    while (size1 >= 2 && size2 >= 2 && limit - run.battles >= 2) {
      const std::uint32_t e = kPairTable.entry[(hand1 & 15) | (hand2 & 15) << 4];
      if (e >> 31) break;
      hand1 >>= 4;
      hand2 >>= 4;
      size1 -= 2;
      size2 -= 2;
      hand1 |= std::uint64_t{e & 0xFF} << (2 * size1);
      hand2 |= std::uint64_t{(e >> 8) & 0xFF} << (2 * size2);
      size1 += (e >> 16) & 7;
      size2 += (e >> 19) & 7;
      run.battles += 2;
    }
    if (size1 == 0 || size2 == 0) {
      run.outcome = size1 == 0 ? Outcome::player2 : Outcome::player1;
      return true;
    }
  }
  return false;
}

template <unsigned kBits>
struct Packed<kBits>::AfterWar {
  Packed hands;
  std::uint64_t wars;
};

template <unsigned kBits>
typename Packed<kBits>::AfterWar Packed<kBits>::war(Packed p, std::uint64_t a, std::uint64_t b) {
  std::uint64_t stack1 = a, stack2 = b;
  unsigned height1 = 1, height2 = 1;
  std::uint64_t wars = 0;
  while (a == b && (p.size1 != 0 || p.size2 != 0)) {
    ++wars;
    add_to_stack(p.hand1, p.size1, stack1, height1);
    add_to_stack(p.hand2, p.size2, stack2, height2);
    a = (stack1 >> (kBits * (height1 - 1))) & kCard;
    b = (stack2 >> (kBits * (height2 - 1))) & kCard;
  }
  if (a > b) {
    put(p.hand1, p.size1,
        reversed(stack2, height2) | reversed(stack1, height1) << (kBits * height2),
        height1 + height2);
  } else {
    put(p.hand2, p.size2,
        reversed(stack1, height1) | reversed(stack2, height2) << (kBits * height1),
        height1 + height2);
  }
  return AfterWar{p, wars};
}

bool default_rules(const Rules& r) {
  return r.war_cards == 3 && r.order == ReturnOrder::loser_first &&
         r.when_short == ShortRule::play_all;
}

}  // namespace

// The Engine's side of the loops: its buffer, which holds the tape, the
// watch's saved position and a scratch row of every card.
struct Engine::Loop {
  static Tape prepare(Engine& engine, std::size_t n) {
    const std::size_t need = Tape::slots_for(n) + 2 * n;
    if (engine.buffer_.size() < need) engine.buffer_.resize(need);
    engine.cards_ = n;
    return Tape{engine.buffer_.data(), n, Tape::limit_for(n)};
  }

  static Face* saved(const Tape& tape) { return tape.slot + Tape::slots_for(tape.cards); }
  static Face* scratch(const Tape& tape) { return saved(tape) + tape.cards; }

  static Result finish(Engine& engine, const Ends& e, const Run& run) {
    engine.head_[0] = e.h1;
    engine.head_[1] = e.h2;
    engine.tail_[0] = e.t1;
    engine.tail_[1] = e.t2;
    engine.last_ = Result{run.outcome, run.battles, run.wars, run.period};
    return engine.last_;
  }

  // Makes the rank table of deck's faces; false, leaving no table, if it
  // has more than `room` (at most 16) distinct faces.
  static bool build_ranks(Ranks& r, std::span<const Face> deck, unsigned room) {
    r.count = 0;
    for (Face f : deck) {
      Face* const end = r.face.data() + r.count;
      Face* const at = std::lower_bound(r.face.data(), end, f);
      if (at != end && *at == f) continue;
      if (r.count == room) {
        r.count = 0;
        return false;
      }
      std::copy_backward(at, end, end + 1);
      *at = f;
      ++r.count;
    }
    std::fill(r.face.begin() + r.count, r.face.end(), std::numeric_limits<Face>::max());
    r.lookup = std::int64_t{r.face[r.count - 1]} - std::int64_t{r.face[0]} < 256;
    if (r.lookup) {
      r.rank_of.fill(0xFF);
      for (unsigned k = 0; k < r.count; ++k) {
        r.rank_of[static_cast<std::uint32_t>(r.face[k]) - static_cast<std::uint32_t>(r.face[0])] =
            static_cast<std::uint8_t>(k);
      }
    }
    return true;
  }

  // f's rank, or 0xFF if f is not in the table: looked up when the faces
  // lie within 256 of each other, else counted as the entries below f.
  static unsigned rank(const Ranks& r, Face f) {
    if (r.lookup) {
      const std::uint32_t d = static_cast<std::uint32_t>(f) - static_cast<std::uint32_t>(r.face[0]);
      return r.rank_of[std::min<std::uint32_t>(d, 256)];
    }
    unsigned k = 0;
    for (Face x : r.face) k += x < f;
    return k < r.count && r.face[k] == f ? k : 0xFF;
  }

  // Packs deck into two hands of kBits bits a card; false if a face is not
  // in the table.
  template <unsigned kBits>
  static bool pack(const Ranks& r, std::span<const Face> deck, Packed<kBits>& p) {
    p = Packed<kBits>{0, 0, static_cast<unsigned>((deck.size() + 1) / 2),
                      static_cast<unsigned>(deck.size() / 2)};
    unsigned bad = 0;
    for (std::size_t i = 0; i < deck.size(); i += 2) {
      const unsigned k = rank(r, deck[i]);
      bad |= k;
      p.hand1 |= std::uint64_t{k} << (kBits * (i / 2));
    }
    for (std::size_t i = 1; i < deck.size(); i += 2) {
      const unsigned k = rank(r, deck[i]);
      bad |= k;
      p.hand2 |= std::uint64_t{k} << (kBits * (i / 2));
    }
    return (bad & 0x80) == 0;
  }

  // Plays a deck of at most 32 cards packed when its faces allow: at most
  // 4 distinct faces (2 bits a card), or at most 16 cards of at most 16
  // distinct faces (4 bits a card).
  static std::optional<Result> play_packed(Engine& engine, std::span<const Face> deck) {
    Ranks& ranks = engine.ranks_;
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (ranks.count != 0 && ranks.count <= 4) {
        Packed<2> p;
        if (pack(ranks, deck, p)) return play_packed(engine, p);
      } else if (ranks.count != 0 && deck.size() <= 16) {
        Packed<4> p;
        if (pack(ranks, deck, p)) return play_packed(engine, p);
      }
      if (attempt == 0 && !build_ranks(ranks, deck, deck.size() <= 16 ? 16 : 4)) break;
    }
    return std::nullopt;
  }

  // Packed games are played unwatched for kPackedUnwatched = 2^7 - 1
  // battles, and then watched from the position after that battle, which
  // playwar's watch saves too; a repeat seen before the watch first saves
  // anew may have been seen earlier by playwar, so such a game is played
  // again from the deal under the watch.
  static constexpr std::uint64_t kPackedUnwatched = 127;

  template <unsigned kBits>
  static Result play_packed(Engine& engine, Packed<kBits> p) {
    // The tape is needed only to keep an endless game's position, but is
    // made ready for every game, so that a game allocates only for a deck
    // larger than any before.
    const Tape tape = prepare(engine, std::size_t{p.size1} + p.size2);
    const Packed<kBits> dealt = p;
    constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();
    Run run = p.template play<false>(kPackedUnwatched, 0);
    if (run.outcome == Outcome::unfinished) {
      const Run rest = p.template play<true>(kNoLimit, kPackedUnwatched + 1);
      if (rest.outcome == Outcome::endless && rest.battles <= kPackedUnwatched + 1) {
        p = dealt;
        run = p.template play<true>(kNoLimit, 1);
      } else {
        run = Run{rest.outcome, run.battles + rest.battles, run.wars + rest.wars, rest.period};
      }
    }
    const Ends e =
        run.outcome == Outcome::endless ? unpack(p, engine.ranks_, tape.slot) : Ends{0, 1, 1, 2};
    return finish(engine, e, run);
  }

  // Puts a packed position on the tape as hands of faces.
  template <unsigned kBits>
  static Ends unpack(const Packed<kBits>& p, const Ranks& r, Face* slot) {
    std::uint64_t h = p.hand1;
    for (std::size_t i = 0; i < p.size1; ++i, h >>= kBits) {
      slot[2 * i] = r.face[h & Packed<kBits>::kCard];
    }
    h = p.hand2;
    for (unsigned i = 0; i < p.size2; ++i, h >>= kBits) {
      slot[2 * i + 1] = r.face[h & Packed<kBits>::kCard];
    }
    return Ends{0, 1, 2 * std::size_t{p.size1}, 2 * std::size_t{p.size2} + 1};
  }

  static Result play_default_rules(Engine& engine, std::span<const Face> deck) {
    const Tape tape = prepare(engine, deck.size());
    Ends e = deal(tape, deck);
    Run run = play_default<false>(tape, e, nullptr, kUnwatchedBattles);
    if (run.outcome == Outcome::unfinished) {
      e = deal(tape, deck);
      RepeatWatch watch(saved(tape));
      watch.save(tape.slot, e);
      run = play_default<true>(tape, e, &watch, std::numeric_limits<std::uint64_t>::max());
    }
    return finish(engine, e, run);
  }

  template <ReturnOrder kOrder, ShortRule kShort>
  static Result play_rules(Engine& engine, std::span<const Face> deck, std::uint64_t seed) {
    const Tape tape = prepare(engine, deck.size());
    SplitMix64 random(seed);
    const Battle<kOrder, kShort> battle(tape, static_cast<std::size_t>(engine.rules_.war_cards),
                                        scratch(tape), &random);
    Ends e = deal(tape, deck);
    if constexpr (kOrder == ReturnOrder::shuffled) {
      return finish(engine, e,
                    play_general<kOrder, kShort, false>(tape, battle, e, nullptr,
                                                        engine.rules_.battle_limit));
    } else {
      Run run = play_general<kOrder, kShort, false>(tape, battle, e, nullptr, kUnwatchedBattles);
      if (run.outcome == Outcome::unfinished) {
        e = deal(tape, deck);
        RepeatWatch watch(saved(tape));
        watch.save(tape.slot, e);
        run = play_general<kOrder, kShort, true>(tape, battle, e, &watch,
                                                 std::numeric_limits<std::uint64_t>::max());
      }
      return finish(engine, e, run);
    }
  }

  template <ReturnOrder kOrder>
  static Result play_order(Engine& engine, std::span<const Face> deck, std::uint64_t seed) {
    switch (engine.rules_.when_short) {
      case ShortRule::play_all:
        return play_rules<kOrder, ShortRule::play_all>(engine, deck, seed);
      case ShortRule::discard:
        return play_rules<kOrder, ShortRule::discard>(engine, deck, seed);
      case ShortRule::loses:
        return play_rules<kOrder, ShortRule::loses>(engine, deck, seed);
    }
    throw std::invalid_argument("fastwar: unknown ShortRule");
  }

  static Result play(Engine& engine, std::span<const Face> deck, std::uint64_t seed) {
    const std::size_t n = deck.size();
    if (n < 2) {
      engine.cards_ = 0;
      engine.last_ = Result{n == 0 ? Outcome::player2 : Outcome::player1, 0, 0, 0};
      return engine.last_;
    }
    if (default_rules(engine.rules_)) {
      if (n <= 32) {
        if (const std::optional<Result> r = play_packed(engine, deck)) return *r;
      }
      return play_default_rules(engine, deck);
    }
    switch (engine.rules_.order) {
      case ReturnOrder::loser_first:
        return play_order<ReturnOrder::loser_first>(engine, deck, seed);
      case ReturnOrder::winner_first:
        return play_order<ReturnOrder::winner_first>(engine, deck, seed);
      case ReturnOrder::pairs:
        return play_order<ReturnOrder::pairs>(engine, deck, seed);
      case ReturnOrder::shuffled:
        return play_order<ReturnOrder::shuffled>(engine, deck, seed);
    }
    throw std::invalid_argument("fastwar: unknown ReturnOrder");
  }

  // Replays the period's battles from where an endless game stopped, on a
  // copy of the hands, and keeps the least position.
  template <ReturnOrder kOrder, ShortRule kShort>
  static void least(const Engine& engine, std::vector<Face>& faces, std::size_t& hand1_size) {
    const std::size_t n = engine.cards_;
    std::vector<Face> slots(Tape::slots_for(n));
    const Tape tape{slots.data(), n, Tape::limit_for(n)};
    const Face* const from = engine.buffer_.data();
    Ends e{engine.head_[0], engine.head_[1], engine.tail_[0], engine.tail_[1]};
    std::copy(from + std::min(e.h1, e.h2), from + std::max(e.t1, e.t2),
              slots.begin() + static_cast<std::ptrdiff_t>(std::min(e.h1, e.h2)));
    std::vector<Face> scratch(n);
    const Battle<kOrder, kShort> battle(tape, static_cast<std::size_t>(engine.rules_.war_cards),
                                        scratch.data(), nullptr);
    std::vector<Face> now(n);
    faces.clear();
    hand1_size = 0;
    for (std::uint64_t i = 0; i < engine.last_.period; ++i) {
      const std::size_t size1 = (e.t1 - e.h1) / 2;
      copy_hand(tape.slot, e.h2, e.t2, copy_hand(tape.slot, e.h1, e.t1, now.data()));
      now.resize(size1 + (e.t2 - e.h2) / 2);
      if (i == 0 || less(now, size1, faces, hand1_size)) {
        faces = now;
        hand1_size = size1;
      }
      now.resize(n);
      std::uint64_t wars = 0;
      battle.play(e, wars);
      if (e.t1 >= tape.limit - 16 || e.t2 >= tape.limit - 16) e = copy_back(tape, e);
    }
  }

  // Whether position x (hand 1 its first x1 faces, hand 2 the rest) comes
  // before y: hand 1's faces first, then hand 2's, each lexicographically.
  static bool less(const std::vector<Face>& x, std::size_t x1, const std::vector<Face>& y,
                   std::size_t y1) {
    const auto xs = x.begin(), ys = y.begin();
    const auto x1d = static_cast<std::ptrdiff_t>(x1), y1d = static_cast<std::ptrdiff_t>(y1);
    if (std::lexicographical_compare(xs, xs + x1d, ys, ys + y1d)) return true;
    if (std::lexicographical_compare(ys, ys + y1d, xs, xs + x1d)) return false;
    return std::lexicographical_compare(xs + x1d, x.end(), ys + y1d, y.end());
  }

  template <ReturnOrder kOrder>
  static void least_order(const Engine& engine, std::vector<Face>& faces, std::size_t& hand1) {
    switch (engine.rules_.when_short) {
      case ShortRule::play_all:
        return least<kOrder, ShortRule::play_all>(engine, faces, hand1);
      case ShortRule::discard:
        return least<kOrder, ShortRule::discard>(engine, faces, hand1);
      case ShortRule::loses:
        return least<kOrder, ShortRule::loses>(engine, faces, hand1);
    }
  }
};

Engine::Engine(const Rules& rules) : rules_(rules) {
  if (rules.war_cards < 1) throw std::invalid_argument("fastwar: war_cards must be at least 1");
}

Result Engine::play(std::span<const Face> deck, std::uint64_t shuffle_seed) {
  return Loop::play(*this, deck, shuffle_seed);
}

void Engine::least_cycle_position(std::vector<Face>& faces, std::size_t& hand1_size) const {
  faces.clear();
  hand1_size = 0;
  if (last_.outcome != Outcome::endless) return;
  switch (rules_.order) {
    case ReturnOrder::loser_first:
      return Loop::least_order<ReturnOrder::loser_first>(*this, faces, hand1_size);
    case ReturnOrder::winner_first:
      return Loop::least_order<ReturnOrder::winner_first>(*this, faces, hand1_size);
    case ReturnOrder::pairs:
      return Loop::least_order<ReturnOrder::pairs>(*this, faces, hand1_size);
    case ReturnOrder::shuffled:
      return;  // never endless
  }
}

}  // namespace fastwar
