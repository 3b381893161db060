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
#include "engine.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace fastwar {
namespace {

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
// three cards); it leaves for the general war, a copy back, the end of the
// game and the watch's closer looks. Both heads move together except in
// the general war, so it keeps hand 1's head and the distance to hand 2's.
// The winner of a battle is a coin toss, so the inner loop selects by masks
// made from the faces' difference, which the compiler cannot turn back into
// branches.
template <bool kWatch>
Run play_default(const Tape& tape, Ends& ends, RepeatWatch* watch, std::uint64_t limit) {
  Face* const s = tape.slot;
  const Face* const copy_from = s + tape.limit - 16;  // a tail from which a push may reach the limit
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
    for (;;) {
      ++battles;
      const std::int64_t a = p[0];  // 64 bits, so that b - a cannot overflow
      const std::int64_t b = p[apart];
      if (a != b) [[likely]] {
        // The winner puts the loser's card, then its own: the lower face,
        // then the higher.
        p += 2;
        const std::int64_t d = b - a;
        const std::int64_t first = d >> 63;  // all ones when player 1 wins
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
        const auto mask = static_cast<std::uintptr_t>(d >> 63);  // all ones when player 1 wins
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
    e = Ends{static_cast<std::size_t>(p - s), static_cast<std::size_t>(p + apart - s),
             static_cast<std::size_t>(t1 - s), static_cast<std::size_t>(t2 - s)};
    if (next == Next::war) {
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

// The game's own generator for the shuffled order: SplitMix64 (the state
// is one word; each step adds 0x9E3779B97F4A7C15 and returns the state
// mixed), seeded with the state itself.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t operator()() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }

  // A value below bound (at least 1), every one equally likely: Lemire's
  // multiply-and-shift on the upper 32 bits of an output, drawing again
  // while the product's low half falls below 2^32 mod bound.
  std::uint32_t below(std::uint32_t bound) {
    std::uint64_t product = ((*this)() >> 32) * bound;
    if (static_cast<std::uint32_t>(product) < bound) {
      const std::uint32_t threshold = static_cast<std::uint32_t>(0u - bound) % bound;
      while (static_cast<std::uint32_t>(product) < threshold) product = ((*this)() >> 32) * bound;
    }
    return static_cast<std::uint32_t>(product >> 32);
  }

 private:
  std::uint64_t state_;
};

// How a battle under the general rules ended.
enum class Verdict { goes_on, player1, player2, drawn };

// One battle under any rules; order and short rule as template arguments,
// the war's cards as a value. Works on the tape as the default loop does: a
// player's battle stack is the run of its own slots from its face-up card
// to its head.
template <ReturnOrder kOrder, ShortRule kShort>
class Battle {
 public:
  // scratch has room for every card; random is used by the shuffled order.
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
        std::swap(scratch_[i], scratch_[random_->below(static_cast<std::uint32_t>(i + 1))]);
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
      run.outcome = empty1 && empty2 ? Outcome::drawn : empty1 ? Outcome::player2 : Outcome::player1;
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
    if (default_rules(engine.rules_)) return play_default_rules(engine, deck);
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
