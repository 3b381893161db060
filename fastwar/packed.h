// Small decks of few distinct faces under the default rules, packed. Each
// face is replaced by its rank among the deck's distinct faces (which keeps
// every comparison), and a hand is one 64-bit word of kBits bits a card,
// its front card in the lowest bits: taking the front card is a shift,
// putting cards under the hand an or at the hand's length. A position is
// then two words and two lengths, so the repeat watch costs a few
// instructions a battle; still, the first battles are played unwatched
// (see play_packed_game), with two-bit cards two battles at a time by
// table.
//
// Two bits a card hold a deck of at most 32 cards of at most 4 distinct
// faces, four bits one of at most 16 cards of at most 16, and three bits
// one of at most 21 cards of at most 8 (5 faces x 4 suits among them).
//
// The game loops below (play_packed_game_on, finish_remembered) take the
// battles they play as a parameter, DefaultBattles by default; the memo's
// games under the other rules pass packed_rules.h's RuleBattles.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "engine.h"
#include "masks.h"
#include "position_memo.h"
#include "repeat_watch.h"
#include "tape.h"

namespace fastwar {

constexpr std::size_t kMaxPackedCards = 32;
constexpr std::size_t kMaxThreeBitCards = 21;  // 63 bits a hand

// Both hands of a packed game.
template <unsigned kBits>
struct PackedHands {
  static constexpr std::uint64_t kCard = (std::uint64_t{1} << kBits) - 1;
  static constexpr unsigned kBitsOf = kBits;

  std::uint64_t hand1, hand2;  // the bits above a hand's cards are 0
  unsigned size1, size2;

  friend bool operator==(const PackedHands& x, const PackedHands& y) {
    return ((x.hand1 ^ y.hand1) | (x.hand2 ^ y.hand2) | (x.size1 ^ y.size1) |
            (x.size2 ^ y.size2)) == 0;
  }

  // The k >= 1 cards in the low bits of x in the opposite order.
  static std::uint64_t reversed(std::uint64_t x, unsigned k) {
    if constexpr (kBits == 3) {
      // Three bits do not divide a byte: card by card.
      std::uint64_t r = 0;
      for (unsigned i = 0; i < k; ++i, x >>= 3) r = r << 3 | (x & 7);
      return r;
    }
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

  // Puts the k cards of pile under a hand.
  static void put(std::uint64_t& hand, unsigned& size, std::uint64_t pile, unsigned k) {
    hand |= pile << (kBits * size);
    size += k;
  }

  // Puts the k cards of pile under player 1's hand when player1_wins is
  // all ones, under player 2's when it is 0.
  void put_by_mask(std::uint64_t player1_wins, std::uint64_t pile, unsigned k) {
    const auto mask = static_cast<unsigned>(player1_wins);
    const std::uint64_t shifted = pile << (kBits * select_by_mask(mask, size1, size2));
    hand1 |= shifted & player1_wins;
    hand2 |= shifted & ~player1_wins;
    size1 += k & mask;
    size2 += k & ~mask;
  }
};

template <unsigned kBits>
struct PackedWarEnd {
  PackedHands<kBits> hands;
  std::uint64_t wars;
  bool final_tie;  // both hands played out on equal faces: player 2 took the cards
};

// The rest of a battle whose face-up cards a and b (already taken from the
// hands) are equal, under the default rules: wars of up to three cards a
// hand while the faces are equal and a hand holds cards (an empty hand adds
// none and keeps its last card as the compared one); the winner (a final
// tie goes to player 2) puts the loser's stack, then its own, each from the
// top down, under its hand. Out of line, so that the loop that calls it
// keeps its hands in registers.
template <unsigned kBits>
[[gnu::noinline]] PackedWarEnd<kBits> play_packed_war(PackedHands<kBits> h, std::uint64_t a,
                                                      std::uint64_t b) {
  using Hands = PackedHands<kBits>;
  std::uint64_t stack1 = a, stack2 = b;
  unsigned height1 = 1, height2 = 1;
  std::uint64_t wars = 0;
  while (a == b && (h.size1 != 0 || h.size2 != 0)) {
    ++wars;
    Hands::add_to_stack(h.hand1, h.size1, stack1, height1);
    Hands::add_to_stack(h.hand2, h.size2, stack2, height2);
    a = (stack1 >> (kBits * (height1 - 1))) & Hands::kCard;
    b = (stack2 >> (kBits * (height2 - 1))) & Hands::kCard;
  }
  if (a > b) {
    Hands::put(h.hand1, h.size1,
               Hands::reversed(stack2, height2) | Hands::reversed(stack1, height1)
                                                      << (kBits * height2),
               height1 + height2);
  } else {
    Hands::put(h.hand2, h.size2,
               Hands::reversed(stack1, height1) | Hands::reversed(stack2, height2)
                                                      << (kBits * height1),
               height1 + height2);
  }
  return PackedWarEnd<kBits>{h, wars, a == b};
}

// Two battles without a war, for two- and three-bit cards, by table. The
// index is hand 1's two front cards (front first) and then hand 2's, kBits
// bits a card; an entry holds the cards the two battles put under hand 1
// (first card lowest) and under hand 2, 4 * kBits bits each, then their
// counts, 3 bits each, and in bit 31 whether either battle has a war. A
// battle's two cards go under the winner the lower first (loser_first), or
// the higher first when kHighFirst (winner_first and pairs).
template <unsigned kBits, bool kHighFirst = false>
struct TwoBattleTable {
  static constexpr unsigned kIndexBits = 4 * kBits;
  static constexpr unsigned kPileBits = 4 * kBits;
  static constexpr std::uint32_t kCard = (1u << kBits) - 1;
  static constexpr std::uint32_t kPile = (1u << kPileBits) - 1;
  std::uint32_t entry[1u << kIndexBits];

  constexpr TwoBattleTable() : entry() {
    for (unsigned i = 0; i < (1u << kIndexBits); ++i) {
      std::uint32_t pile[2] = {0, 0}, count[2] = {0, 0};
      bool war = false;
      for (unsigned k = 0; k < 2; ++k) {
        const std::uint32_t a = (i >> (kBits * k)) & kCard,
                            b = (i >> (2 * kBits + kBits * k)) & kCard;
        war = war || a == b;
        const unsigned w = a > b ? 0 : 1;
        const std::uint32_t low = a < b ? a : b, high = a < b ? b : a;
        pile[w] |= (kHighFirst ? high | low << kBits : low | high << kBits) << (kBits * count[w]);
        count[w] += 2;
      }
      entry[i] = war ? 0x80000000u
                     : pile[0] | pile[1] << kPileBits | count[0] << (2 * kPileBits) |
                           count[1] << (2 * kPileBits + 3);
    }
  }
};

template <unsigned kBits, bool kHighFirst = false>
inline constexpr TwoBattleTable<kBits, kHighFirst> kTwoBattleTable{};

// Plays two battles at a time by table, while both hands hold two cards,
// neither battle has a war and two more battles stay within `limit`;
// returns whether the game ended (with its outcome in result).
// Inlined into the loops that call it, which keep the hands in registers.
template <unsigned kBits, bool kHighFirst = false>
[[gnu::always_inline]] inline bool play_two_battles_at_a_time(PackedHands<kBits>& h, Result& result,
                                                              std::uint64_t limit) {
  using Table = TwoBattleTable<kBits, kHighFirst>;
  constexpr std::uint64_t kTwo = (std::uint64_t{1} << (2 * kBits)) - 1;
  while (h.size1 >= 2 && h.size2 >= 2 && limit - result.battles >= 2) {
    const std::uint32_t e =
        kTwoBattleTable<kBits, kHighFirst>.entry[(h.hand1 & kTwo) | (h.hand2 & kTwo)
                                                                        << (2 * kBits)];
    if (e >> 31) break;
    h.hand1 >>= 2 * kBits;
    h.hand2 >>= 2 * kBits;
    h.size1 -= 2;
    h.size2 -= 2;
    h.hand1 |= std::uint64_t{e & Table::kPile} << (kBits * h.size1);
    h.hand2 |= std::uint64_t{(e >> Table::kPileBits) & Table::kPile} << (kBits * h.size2);
    h.size1 += (e >> (2 * Table::kPileBits)) & 7;
    h.size2 += (e >> (2 * Table::kPileBits + 3)) & 7;
    result.battles += 2;
  }
  if (h.size1 == 0 || h.size2 == 0) {
    result.outcome = h.size1 == 0 ? Outcome::player2 : Outcome::player1;
    return true;
  }
  return false;
}

// Plays the default rules from hands until a hand is empty; unwatched, at
// most `limit` battles (outcome unfinished), and watched, until a repeat,
// Brent's watch starting from the current position with `power` as its
// power of two (1 after the deal, as playwar; or 2^j when the position is
// the one after battle 2^j - 1, which playwar's watch saves then). Leaves
// hands where the game stopped. The loop works on a copy of the hands,
// which the compiler keeps in registers. A look (LookingWatch) may stop a
// watched game on a known cycle, with kKnownCycle as its period.
template <unsigned kBits, bool kWatch, class Look = NoLook>
Result play_packed_battles(PackedHands<kBits>& hands, std::uint64_t limit, std::uint64_t power,
                           const Look& look = {}) {
  using Hands = PackedHands<kBits>;
  constexpr std::uint64_t kCard = Hands::kCard;
  Hands h = hands;
  Result result{Outcome::unfinished, 0, 0, 0};
  auto watch = make_watch(h, power, look);
  while (kWatch || result.battles != limit) {
    if constexpr (!kWatch && kBits <= 3) {
      if (play_two_battles_at_a_time(h, result, limit)) break;
      if (result.battles == limit) break;
    }
    ++result.battles;
    const std::uint64_t a = h.hand1 & kCard;
    const std::uint64_t b = h.hand2 & kCard;
    if (a == b && h.size1 > 3 && h.size2 > 3 && ((h.hand1 ^ h.hand2) >> (3 * kBits) & kCard) != 0) {
      // The common war: one round, both hands holding its three cards.
      // Each player's stack is the four cards at its front, so the pile is
      // the loser's four reversed, then the winner's four reversed.
      ++result.wars;
      const std::uint64_t x = h.hand1 >> (3 * kBits) & kCard;
      const std::uint64_t y = h.hand2 >> (3 * kBits) & kCard;
      const std::uint64_t player1_wins =
          negative_mask(static_cast<std::int64_t>(y) - static_cast<std::int64_t>(x));
      constexpr std::uint64_t kFour = (std::uint64_t{1} << (4 * kBits)) - 1;
      const std::uint64_t stack1 = h.hand1 & kFour, stack2 = h.hand2 & kFour;
      const std::uint64_t loser = select_by_mask(player1_wins, stack2, stack1);
      const std::uint64_t pile =
          Hands::reversed(loser, 4) | Hands::reversed(stack1 ^ stack2 ^ loser, 4) << (4 * kBits);
      h.hand1 >>= 4 * kBits;
      h.hand2 >>= 4 * kBits;
      h.size1 -= 4;
      h.size2 -= 4;
      h.put_by_mask(player1_wins, pile, 8);
    } else {
      h.hand1 >>= kBits;
      h.hand2 >>= kBits;
      --h.size1;
      --h.size2;
      if (a != b) [[likely]] {
        // The lower card, then the higher, under the winner's hand.
        const std::uint64_t player1_wins =
            negative_mask(static_cast<std::int64_t>(b) - static_cast<std::int64_t>(a));
        const std::uint64_t low = select_by_mask(player1_wins, b, a);
        h.put_by_mask(player1_wins, low | (a ^ b ^ low) << kBits, 2);
      } else {
        const PackedWarEnd<kBits> w = play_packed_war(h, a, b);
        h = w.hands;
        result.wars += w.wars;
        result.final_tie = w.final_tie;
      }
    }
    if (h.size1 == 0 || h.size2 == 0) [[unlikely]] {
      result.outcome = h.size1 == 0 ? Outcome::player2 : Outcome::player1;
      break;
    }
    if constexpr (kWatch) {
      if (const std::uint64_t period = watch.after_battle(h)) [[unlikely]] {
        result.outcome = Outcome::never_ending;
        result.period = period;
        break;
      }
    }
  }
  hands = h;
  return result;
}

// The default rules' battles as the game loops below play them: run is
// play_packed_battles. (packed_rules.h has those of the other rules.)
template <unsigned kBits>
struct DefaultBattles {
  template <bool kWatch, class Look = NoLook>
  Result run(PackedHands<kBits>& hands, std::uint64_t limit, std::uint64_t power,
             const Look& look = {}) const {
    return play_packed_battles<kBits, kWatch>(hands, limit, power, look);
  }
};

// Packed games are played unwatched for kPackedBattlesBeforeWatch = 2^7 - 1
// battles, and then watched from the position after that battle, which
// playwar's watch saves too; a repeat seen before the watch first saves
// anew may have been seen earlier by playwar, so such a game is played
// again from the deal under the watch.
constexpr std::uint64_t kPackedBattlesBeforeWatch = 127;

// Plays on from hands, the position after played.battles (< 128) unwatched
// battles of the game dealt as dealt, to the end of play_packed_game: what
// it returns is the whole game's result.
// The battles are those of battles (DefaultBattles, or RuleBattles of
// packed_rules.h), whose run plays them. With a look (LookingWatch), a
// game that reaches a position look knows stops there, never ending with
// kKnownCycle as its period.
template <unsigned kBits, class Battles = DefaultBattles<kBits>, class Look = NoLook>
Result play_packed_game_on(PackedHands<kBits>& hands, const PackedHands<kBits>& dealt,
                           Result played, const Battles& battles = {}, const Look& look = {}) {
  const Result unwatched =
      battles.template run<false>(hands, kPackedBattlesBeforeWatch - played.battles, 1);
  played.battles += unwatched.battles;
  played.wars += unwatched.wars;
  if (unwatched.outcome != Outcome::unfinished) {
    played.outcome = unwatched.outcome;
    played.final_tie = unwatched.final_tie;
    return played;
  }
  const Result rest =
      battles.template run<true>(hands, kNoLimit, kPackedBattlesBeforeWatch + 1, look);
  if (rest.outcome == Outcome::never_ending && rest.period != kKnownCycle &&
      rest.battles <= kPackedBattlesBeforeWatch + 1) {
    hands = dealt;
    return battles.template run<true>(hands, kNoLimit, 1);
  }
  Result whole{rest.outcome, played.battles + rest.battles, played.wars + rest.wars, rest.period};
  whole.final_tie = rest.final_tie;
  return whole;
}

template <unsigned kBits, class Battles = DefaultBattles<kBits>>
Result play_packed_game(PackedHands<kBits>& hands, const Battles& battles = {}) {
  const PackedHands<kBits> dealt = hands;
  return play_packed_game_on(hands, dealt, Result{Outcome::unfinished, 0, 0, 0}, battles);
}

// A position both of whose hands hold cards as a key of the memo: its own,
// or its mirror's (mirrored set), whichever is less.
template <unsigned kBits>
PositionMemo::Key memo_key(const PackedHands<kBits>& h, bool& mirrored) {
  const std::uint64_t own = h.hand1 | h.hand2 << (kBits * h.size1);
  const std::uint64_t other = h.hand2 | h.hand1 << (kBits * h.size2);
  mirrored = other < own || (other == own && h.size2 < h.size1);
  return mirrored ? PositionMemo::Key{other, h.size2, h.size1}
                  : PositionMemo::Key{own, h.size1, h.size2};
}

// The winner of the game with the hands exchanged: the other player, but
// for the final tie, which player 2 wins both ways.
inline Outcome mirrored_outcome(Outcome outcome, bool final_tie) {
  if (final_tie) return outcome;
  return outcome == Outcome::player1   ? Outcome::player2
         : outcome == Outcome::player2 ? Outcome::player1
                                       : outcome;
}

// The look of a game finished for its cycle only: whether the position is
// one the memo knows to lie on a cycle (PositionMemo::cycle_point), with
// the cycle in *point and in *mirrored whether the position's key is its
// mirror's.
template <unsigned kBits>
struct CyclePointLook {
  const PositionMemo* memo;
  PositionMemo::CyclePoint* point;
  bool* mirrored;

  bool operator()(const PackedHands<kBits>& h) const {
    bool m = false;
    const PositionMemo::Key key = memo_key(h, m);
    if (!memo->cycle_point(key, *point)) return false;
    *mirrored = m;
    return true;
  }
};

// What finish_remembered tells of a never-ending game's cycle: known (an entry
// of the memo's list, index, of the game's mirror when mirrored), or still
// to be remembered (pending: the memo's last lookup awaits it, as seen
// from the mirror when mirrored).
struct MemoCycle {
  bool known = false;
  bool pending = false;
  bool mirrored = false;
  std::uint32_t index = 0;
};

// Sets each member of to from, one by one: a copy of a whole Result just
// written bool by bool would be read back in words, which waits for the
// bool's store to leave the core.
inline void set_result(Result& to, const Result& from) {
  to.outcome = from.outcome;
  to.battles = from.battles;
  to.wars = from.wars;
  to.period = from.period;
  to.final_tie = from.final_tie;
}

// The rest of a game that play_packed_battles played up to a memo's
// checkpoint (ticket.first, hands) from dealt without an end: its position
// looked up; a game found ends as its entry says, a game not found is
// played on and remembered (a never-ending one by the caller, which finds its
// cycle, see cycle). Sets whole to exactly what play_packed_game gives from
// dealt, and leaves hands where it stopped but for a game that ends after
// the checkpoint; but for a never-ending game, as asked by never_ending:
// - stop_battle: a game found never ending is played again from the deal,
//   for the battle at which the watch stops it;
// - cycle: it is not, and a game not found is also stopped at the first
//   position the memo knows to lie on a cycle (its period then 0, its
//   battles and wars those played); either way cycle tells the cycle.
template <unsigned kBits, class Battles>
void finish_remembered(PackedHands<kBits>& hands, const PackedHands<kBits>& dealt,
                       const MemoTicket& ticket, PositionMemo& memo, MemoCycle& cycle,
                       Result& whole, const Battles& battles, NeverEnding never_ending) {
  cycle = MemoCycle{};
  const Result& first = ticket.first;
  const bool mirrored = ticket.mirrored;
  PositionMemo::Rest rest;
  if (memo.find(ticket.line, ticket.key, rest)) {
    if (rest.outcome == Outcome::never_ending) {
      cycle = MemoCycle{true, false, mirrored, rest.cycle};
      if (never_ending == NeverEnding::cycle) {
        set_result(whole, Result{Outcome::never_ending, first.battles, first.wars, 0});
        return;
      }
      hands = dealt;
      set_result(whole, play_packed_game(hands, battles));
      return;
    }
    whole.outcome = mirrored ? mirrored_outcome(rest.outcome, rest.final_tie) : rest.outcome;
    whole.battles = first.battles + rest.battles;
    whole.wars = first.wars + rest.wars;
    whole.period = 0;
    whole.final_tie = rest.final_tie;
    return;
  }
  if (never_ending == NeverEnding::cycle && memo.has_cycle_points()) {
    PositionMemo::CyclePoint point{};
    bool on_mirror = false;
    set_result(whole, play_packed_game_on(hands, dealt, first, battles,
                                          CyclePointLook<kBits>{&memo, &point, &on_mirror}));
    if (whole.period == kKnownCycle) {
      // The position's key lies on point.index's cycle: the game's cycle is
      // that one, or its mirror when the key is the position's mirror. The
      // checkpoint's key is remembered with the cycle it leads to.
      cycle = MemoCycle{true, false, false, on_mirror ? point.mirror_index : point.index};
      whole.period = 0;
      memo.remember(PositionMemo::Rest{Outcome::never_ending, false, 0, 0,
                                       on_mirror != mirrored ? point.mirror_index : point.index});
      return;
    }
  } else {
    set_result(whole, play_packed_game_on(hands, dealt, first, battles));
  }
  if (whole.outcome == Outcome::never_ending) {
    cycle = MemoCycle{false, true, mirrored, 0};
  } else {
    memo.remember(PositionMemo::Rest{
        mirrored ? mirrored_outcome(whole.outcome, whole.final_tie) : whole.outcome,
        whole.final_tie, whole.battles - first.battles, whole.wars - first.wars, 0});
  }
}

// Tells the memo the positions of a cycle new to its list, met by a game
// now at hands, one of them, with the given period: each position's key
// lies on the cycle of the list's entry own, or of other (own's mirror)
// when the key is the position's mirror. At most the room the memo has.
template <unsigned kBits, class Battles>
void add_cycle_points(PackedHands<kBits> hands, std::uint64_t period, const Battles& battles,
                      std::uint32_t own, std::uint32_t other, PositionMemo& memo) {
  std::vector<PositionMemo::PointOf> points;
  const std::uint64_t n = std::min<std::uint64_t>(period, memo.cycle_point_room());
  points.reserve(static_cast<std::size_t>(n));
  for (std::uint64_t k = 0; k < n; ++k) {
    bool m = false;
    const PositionMemo::Key key = memo_key(hands, m);
    points.push_back(
        {key, m ? PositionMemo::CyclePoint{other, own} : PositionMemo::CyclePoint{own, other}});
    battles.template run<false>(hands, 1, 1);
  }
  memo.add_cycle_points(points);
}

// Makes the rank table of deck's faces; false, leaving no table, if it has
// more than `room` (at most 16) distinct faces.
inline bool build_rank_table(detail::RankTable& r, std::span<const Face> deck, unsigned room) {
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

// f's rank, or 0xFF if f is not in the table: looked up when the faces lie
// within 256 of each other, else counted as the entries below f.
inline unsigned rank_in(const detail::RankTable& r, Face f) {
  if (r.lookup) {
    const std::uint32_t d = static_cast<std::uint32_t>(f) - static_cast<std::uint32_t>(r.face[0]);
    return r.rank_of[std::min<std::uint32_t>(d, 256)];
  }
  unsigned k = 0;
  for (Face x : r.face) k += x < f;
  return k < r.count && r.face[k] == f ? k : 0xFF;
}

// Deals deck into two packed hands of kBits bits a card; false if a face is
// not in the table.
template <unsigned kBits>
bool pack(const detail::RankTable& r, std::span<const Face> deck, PackedHands<kBits>& hands) {
  hands = PackedHands<kBits>{0, 0, static_cast<unsigned>((deck.size() + 1) / 2),
                             static_cast<unsigned>(deck.size() / 2)};
  unsigned bad = 0;
  for (std::size_t i = 0; i < deck.size(); i += 2) {
    const unsigned k = rank_in(r, deck[i]);
    bad |= k;
    hands.hand1 |= std::uint64_t{k} << (kBits * (i / 2));
  }
  for (std::size_t i = 1; i < deck.size(); i += 2) {
    const unsigned k = rank_in(r, deck[i]);
    bad |= k;
    hands.hand2 |= std::uint64_t{k} << (kBits * (i / 2));
  }
  return (bad & 0x80) == 0;
}

// Puts a packed position on the tape as hands of faces, face[k] for rank k.
template <unsigned kBits>
Ends unpack(const PackedHands<kBits>& hands, const Face* face, const Tape& tape) {
  Face* const slot = tape.slot;
  std::uint64_t h = hands.hand1;
  for (std::size_t i = 0; i < hands.size1; ++i, h >>= kBits) {
    slot[2 * i] = face[h & PackedHands<kBits>::kCard];
  }
  h = hands.hand2;
  for (std::size_t i = 0; i < hands.size2; ++i, h >>= kBits) {
    slot[2 * i + 1] = face[h & PackedHands<kBits>::kCard];
  }
  return Ends{0, 1, 2 * std::size_t{hands.size1}, 2 * std::size_t{hands.size2} + 1};
}

// Plays a game of the default rules packed, and puts a never-ending game's
// position on the tape, where ends says it is (an ended game leaves both
// hands empty there).
template <unsigned kBits>
Result play_packed_deal(PackedHands<kBits> hands, const detail::RankTable& ranks, const Tape& tape,
                        Ends& ends) {
  const Result result = play_packed_game(hands);
  ends = result.outcome == Outcome::never_ending ? unpack(hands, ranks.face.data(), tape)
                                                 : Ends{0, 1, 0, 1};
  return result;
}

// Packs deck (at most kMaxPackedCards cards) when its faces allow: at most
// 4 distinct faces (2 bits a card), at most 16 cards of at most 16
// distinct faces (4 bits a card), or at most 21 cards of at most 8 (3 bits
// a card), and returns what play(hands) returns, hands being a
// PackedHands of the width. The rank table of the last deck is tried first
// and made anew only when a face is not in it. Returns false, calling
// nothing, when the faces do not allow.
template <class Play>
bool with_packed(detail::RankTable& ranks, std::span<const Face> deck, Play&& play) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (ranks.count != 0 && ranks.count <= 4) {
      PackedHands<2> hands;
      if (pack(ranks, deck, hands)) return play(hands);
    } else if (ranks.count != 0 && deck.size() <= 16) {
      PackedHands<4> hands;
      if (pack(ranks, deck, hands)) return play(hands);
    } else if (ranks.count != 0 && ranks.count <= 8 && deck.size() <= kMaxThreeBitCards) {
      PackedHands<3> hands;
      if (pack(ranks, deck, hands)) return play(hands);
    }
    const unsigned room = deck.size() <= 16 ? 16 : deck.size() <= kMaxThreeBitCards ? 8 : 4;
    if (attempt == 0 && !build_rank_table(ranks, deck, room)) break;
  }
  return false;
}

// Plays deck packed under the default rules when its faces allow (see
// with_packed), and returns true with the game's result in result; false,
// leaving result alone, when they do not.
inline bool play_packed(detail::RankTable& ranks, std::span<const Face> deck, const Tape& tape,
                        Result& result, Ends& ends) {
  return with_packed(ranks, deck, [&](const auto& hands) {
    result = play_packed_deal(hands, ranks, tape, ends);
    return true;
  });
}

}  // namespace fastwar
