// Packed battles under any rules but the shuffled order: the battle of
// battle.h on two packed hands (packed.h), so that the memo of positions
// serves every deterministic rule set. The default rules keep their own
// loop (play_packed_battles), which plays the common war in a few
// instructions; this one plays every battle card by card.
#pragma once

#include <algorithm>
#include <cstdint>

#include "battle.h"
#include "engine.h"
#include "masks.h"
#include "packed.h"

namespace fastwar {

// The k cards at the low end of a packed row, and the row without them;
// k may be as large as the row (64 bits).
template <unsigned kBits>
std::uint64_t low_cards(std::uint64_t row, unsigned k) {
  return kBits * k >= 64 ? row : row & ((std::uint64_t{1} << (kBits * k)) - 1);
}
template <unsigned kBits>
std::uint64_t drop_cards(std::uint64_t row, unsigned k) {
  return kBits * k >= 64 ? 0 : row >> (kBits * k);
}

// One battle of rules whose order is kOrder and short rule kShort, war_cards
// cards a war, on hands that both hold cards, as Battle::play plays it on
// the tape: the same cards under the same hand in the same order, the same
// wars counted, the same verdict.
template <unsigned kBits, ReturnOrder kOrder, ShortRule kShort>
[[gnu::noinline]] Verdict play_packed_rule_battle(PackedHands<kBits>& h, unsigned war_cards,
                                                  std::uint64_t& wars) {
  static_assert(kOrder != ReturnOrder::shuffled, "the shuffled order draws: no packed game");
  using Hands = PackedHands<kBits>;
  constexpr std::uint64_t kCard = Hands::kCard;
  std::uint64_t a = h.hand1 & kCard, b = h.hand2 & kCard;
  // Each stack's cards from its face-up card (lowest) to its top.
  std::uint64_t stack1 = a, stack2 = b;
  unsigned height1 = 1, height2 = 1;
  h.hand1 >>= kBits;
  h.hand2 >>= kBits;
  --h.size1;
  --h.size2;
  bool final_tie = false;
  while (a == b) {
    if constexpr (kShort == ShortRule::play_all) {
      if (h.size1 == 0 && h.size2 == 0) {
        final_tie = true;
        break;
      }
    } else if (h.size1 < war_cards || h.size2 < war_cards) {
      if constexpr (kShort == ShortRule::discard) return Verdict::goes_on;  // the table leaves
      return h.size1 < war_cards && h.size2 < war_cards ? Verdict::drawn
             : h.size1 < war_cards                      ? Verdict::player2
                                                        : Verdict::player1;
    }
    ++wars;
    if (h.size1 != 0) {
      const unsigned k = std::min(war_cards, h.size1);
      stack1 |= low_cards<kBits>(h.hand1, k) << (kBits * height1);
      h.hand1 = drop_cards<kBits>(h.hand1, k);
      h.size1 -= k;
      height1 += k;
      a = stack1 >> (kBits * (height1 - 1)) & kCard;
    }
    if (h.size2 != 0) {
      const unsigned k = std::min(war_cards, h.size2);
      stack2 |= low_cards<kBits>(h.hand2, k) << (kBits * height2);
      h.hand2 = drop_cards<kBits>(h.hand2, k);
      h.size2 -= k;
      height2 += k;
      b = stack2 >> (kBits * (height2 - 1)) & kCard;
    }
  }
  const bool player1_won = a > b;
  std::uint64_t pile;
  if constexpr (kOrder == ReturnOrder::pairs) {
    // One card of each stack at a time from the top, the higher first;
    // then the rest of the taller stack from the top down.
    pile = 0;
    unsigned n = 0;
    while (height1 != 0 && height2 != 0) {
      --height1;
      --height2;
      const std::uint64_t x = stack1 >> (kBits * height1) & kCard;
      const std::uint64_t y = stack2 >> (kBits * height2) & kCard;
      pile |= (x > y ? x | y << kBits : y | x << kBits) << (kBits * n);
      n += 2;
    }
    for (; height1 != 0; ++n) pile |= (stack1 >> (kBits * --height1) & kCard) << (kBits * n);
    for (; height2 != 0; ++n) pile |= (stack2 >> (kBits * --height2) & kCard) << (kBits * n);
    Hands::put(player1_won ? h.hand1 : h.hand2, player1_won ? h.size1 : h.size2, pile, n);
  } else {
    const bool winner_first = kOrder == ReturnOrder::winner_first;
    const bool first1 = player1_won == winner_first;  // stack 1 goes under first
    const std::uint64_t down1 = Hands::reversed(stack1, height1);
    const std::uint64_t down2 = Hands::reversed(stack2, height2);
    pile = first1 ? down1 | down2 << (kBits * height1) : down2 | down1 << (kBits * height2);
    Hands::put(player1_won ? h.hand1 : h.hand2, player1_won ? h.size1 : h.size2, pile,
               height1 + height2);
  }
  return final_tie ? Verdict::final_tie : Verdict::goes_on;
}

// The battles of such rules, played as play_packed_battles plays the
// default rules' (unwatched up to limit, or watched with Brent's schedule
// at power), for the game loops of packed.h. A battle without a war is
// played in the loop (unwatched, two at a time by table), whose two cards
// go under the winner the lower first under loser_first, the higher first
// under winner_first and pairs; the others by play_packed_rule_battle.
template <unsigned kBits, ReturnOrder kOrder, ShortRule kShort>
struct RuleBattles {
  unsigned war_cards;

  template <bool kWatch, class Look = NoLook>
  Result run(PackedHands<kBits>& hands, std::uint64_t limit, std::uint64_t power,
             const Look& look = {}) const {
    PackedHands<kBits> h = hands;
    Result result{Outcome::unfinished, 0, 0, 0};
    auto watch = make_watch(h, power, look);
    constexpr bool kHighFirst = kOrder != ReturnOrder::loser_first;
    constexpr std::uint64_t kCard = PackedHands<kBits>::kCard;
    while (kWatch || result.battles != limit) {
      if constexpr (!kWatch) {
        if (play_two_battles_at_a_time<kBits, kHighFirst>(h, result, limit)) break;
        if (result.battles == limit) break;
      }
      ++result.battles;
      Verdict verdict = Verdict::goes_on;
      const std::uint64_t a = h.hand1 & kCard, b = h.hand2 & kCard;
      if (a != b) [[likely]] {
        h.hand1 >>= kBits;
        h.hand2 >>= kBits;
        --h.size1;
        --h.size2;
        const std::uint64_t player1_wins =
            negative_mask(static_cast<std::int64_t>(b) - static_cast<std::int64_t>(a));
        const std::uint64_t low = select_by_mask(player1_wins, b, a), high = a ^ b ^ low;
        h.put_by_mask(player1_wins, kHighFirst ? high | low << kBits : low | high << kBits, 2);
      } else {
        verdict = play_packed_rule_battle<kBits, kOrder, kShort>(h, war_cards, result.wars);
      }
      const bool empty1 = h.size1 == 0, empty2 = h.size2 == 0;
      if (verdict != Verdict::goes_on || empty1 || empty2) {
        result.final_tie = verdict == Verdict::final_tie;
        result.outcome = verdict == Verdict::final_tie ? Outcome::player2
                         : verdict == Verdict::player1 ? Outcome::player1
                         : verdict == Verdict::player2 ? Outcome::player2
                         : verdict == Verdict::drawn   ? Outcome::drawn
                         : empty1 && empty2            ? Outcome::drawn
                         : empty1                      ? Outcome::player2
                                                       : Outcome::player1;
        break;
      }
      if constexpr (kWatch) {
        if (const std::uint64_t period = watch.after_battle(h)) {
          result.outcome = Outcome::never_ending;
          result.period = period;
          break;
        }
      }
    }
    hands = h;
    return result;
  }
};

}  // namespace fastwar
