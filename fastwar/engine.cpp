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

bool default_rules(const Rules& r) {
  return r.war_cards == 3 && r.order == ReturnOrder::loser_first &&
         r.when_short == ShortRule::play_all;
}

}  // namespace

// The Engine's side of the loops: its buffers.
struct Engine::Loop {
  static Result play(Engine& engine, std::span<const Face> deck) {
    Result result;
    const std::size_t n = deck.size();
    if (n < 2) {
      result.outcome = n == 0 ? Outcome::player2 : Outcome::player1;
      return result;
    }
    const std::size_t slots = Tape::slots_for(n);
    if (engine.buffer_.size() < slots + n) engine.buffer_.resize(slots + n);
    engine.cards_ = n;
    const Tape tape{engine.buffer_.data(), n, Tape::limit_for(n)};
    Ends e = deal(tape, deck);
    Run run = play_default<false>(tape, e, nullptr, kUnwatchedBattles);
    if (run.outcome == Outcome::unfinished) {
      e = deal(tape, deck);
      RepeatWatch watch(tape.slot + slots);
      watch.save(tape.slot, e);
      run = play_default<true>(tape, e, &watch, std::numeric_limits<std::uint64_t>::max());
    }
    engine.head_[0] = e.h1;
    engine.head_[1] = e.h2;
    engine.tail_[0] = e.t1;
    engine.tail_[1] = e.t2;
    result.outcome = run.outcome;
    result.battles = run.battles;
    result.wars = run.wars;
    result.period = run.period;
    return result;
  }
};

Engine::Engine(const Rules& rules) : rules_(rules) {
  if (rules.war_cards < 1) throw std::invalid_argument("fastwar: war_cards must be at least 1");
}

Result Engine::play(std::span<const Face> deck, std::uint64_t shuffle_seed) {
  (void)shuffle_seed;
  if (!default_rules(rules_)) {
    throw std::invalid_argument("fastwar: only the default rules are implemented so far");
  }
  return Loop::play(*this, deck);
}

}  // namespace fastwar
