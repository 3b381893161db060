// The Engine's public functions: which loop plays a game, and what is kept
// of where it stopped. See engine.h for the rules and the costs, tape.h for
// how the hands are laid out, tape_play.h for the game loop, packed.h for
// small decks and repeat_watch.h for the repeat watch.
#include "engine.h"

#include <stdexcept>
#include <type_traits>

#include "packed.h"
#include "packed_rules.h"
#include "position_memo.h"
#include "tape.h"
#include "tape_play.h"

namespace fastwar {
namespace {

bool default_rules(const Rules& r) {
  return r.war_cards == 3 && r.order == ReturnOrder::loser_first &&
         r.when_short == ShortRule::play_all;
}

template <ReturnOrder kOrder>
using OrderConstant = std::integral_constant<ReturnOrder, kOrder>;
template <ShortRule kShort>
using ShortConstant = std::integral_constant<ShortRule, kShort>;

template <ReturnOrder kOrder, class Play>
decltype(auto) with_short_rule(const Rules& rules, Play&& play) {
  switch (rules.when_short) {
    case ShortRule::play_all:
      return play(OrderConstant<kOrder>{}, ShortConstant<ShortRule::play_all>{});
    case ShortRule::discard:
      return play(OrderConstant<kOrder>{}, ShortConstant<ShortRule::discard>{});
    case ShortRule::loses:
      return play(OrderConstant<kOrder>{}, ShortConstant<ShortRule::loses>{});
  }
  throw std::invalid_argument("fastwar: unknown ShortRule");
}

// Calls play(order, short rule) with the rules' order and short rule as
// std::integral_constant arguments, so that it can pass them on as template
// arguments. Throws std::invalid_argument for a value that is no
// enumerator.
template <class Play>
decltype(auto) with_rules(const Rules& rules, Play&& play) {
  switch (rules.order) {
    case ReturnOrder::loser_first:
      return with_short_rule<ReturnOrder::loser_first>(rules, play);
    case ReturnOrder::winner_first:
      return with_short_rule<ReturnOrder::winner_first>(rules, play);
    case ReturnOrder::pairs:
      return with_short_rule<ReturnOrder::pairs>(rules, play);
    case ReturnOrder::shuffled:
      return with_short_rule<ReturnOrder::shuffled>(rules, play);
  }
  throw std::invalid_argument("fastwar: unknown ReturnOrder");
}

}  // namespace

Engine::Engine(const Rules& rules) : rules_(rules) {
  if (rules.war_cards < 1) throw std::invalid_argument("fastwar: war_cards must be at least 1");
}

Result Engine::play(std::span<const Face> deck, std::uint64_t shuffle_seed) {
  cycle_kept_ = false;
  const std::size_t n = deck.size();
  if (n < 2) {
    cards_ = 0;
    last_ = Result{n == 0 ? Outcome::player2 : Outcome::player1, 0, 0, 0};
    return last_;
  }
  // The buffer is made ready for a packed game too, which needs the tape
  // only to keep a never-ending game's position, so that a game allocates only
  // for a deck larger than any before whichever way it is played.
  const GameBuffer buffer = GameBuffer::in(buffer_, n);
  Ends ends{};
  if (n > kMaxPackedCards || !default_rules(rules_) ||
      !play_packed(ranks_, deck, buffer.tape, last_, ends)) {
    last_ = with_rules(rules_, [&](auto order, auto when_short) {
      return play_on_tape<decltype(order)::value, decltype(when_short)::value>(
          rules_, buffer, deck, shuffle_seed, ends, stop_);
    });
  }
  cards_ = n;
  head_[0] = ends.h1;
  head_[1] = ends.h2;
  tail_[0] = ends.t1;
  tail_[1] = ends.t2;
  return last_;
}

Result Engine::play(std::span<const Face> deck, std::uint64_t shuffle_seed, PositionMemo& memo) {
  MemoTicket ticket;
  return start(deck, memo, ticket) ? finish(ticket, memo) : play(deck, shuffle_seed);
}

namespace {

// Calls play(battles) with the packed battles of rules (not shuffled):
// DefaultBattles for the default rules, else RuleBattles.
template <unsigned kBits, class Play>
bool with_battles(const Rules& rules, Play&& play) {
  if (default_rules(rules)) return play(DefaultBattles<kBits>{});
  return with_rules(rules, [&](auto order, auto when_short) {
    constexpr ReturnOrder kOrder = decltype(order)::value;
    if constexpr (kOrder == ReturnOrder::shuffled) {
      return false;
    } else {
      return play(RuleBattles<kBits, kOrder, decltype(when_short)::value>{
          static_cast<unsigned>(rules.war_cards)});
    }
  });
}

// Starts the game of packed hands through memo, which serves n cards of
// kBits bits, with battles.
template <unsigned kBits, class Battles>
void start_packed(PackedHands<kBits> hands, PositionMemo& memo, MemoTicket& ticket,
                  const Battles& battles) {
  ticket.bits = kBits;
  ticket.generation = memo.generation();
  ticket.dealt1 = hands.hand1;
  ticket.dealt2 = hands.hand2;
  ticket.dealt_size1 = hands.size1;
  ticket.dealt_size2 = hands.size2;
  ticket.first = battles.template run<false>(hands, memo.checkpoint(), 1);
  ticket.hand1 = hands.hand1;
  ticket.hand2 = hands.hand2;
  ticket.size1 = hands.size1;
  ticket.size2 = hands.size2;
  ticket.mirrored = false;
  ticket.line = nullptr;
  if (ticket.first.outcome == Outcome::unfinished) {
    ticket.key = memo_key(hands, ticket.mirrored);
    ticket.line = memo.fetch(ticket.key);
  }
}

// Starts the game of hands, dealt from a deck of n cards whose faces ranks
// holds, through memo; false for four-bit cards: sixteen cards of 5 to 16
// faces seldom meet in a position.
template <unsigned kBits>
bool start_dealt(const PackedHands<kBits>& hands, std::size_t n, const detail::RankTable& ranks,
                 const Rules& rules, PositionMemo& memo, MemoTicket& ticket) {
  if constexpr (kBits == 4) {
    return false;
  } else {
    return with_battles<kBits>(rules, [&](const auto& battles) {
      memo.serve(kBits, n, ranks.face.data(), ranks.count, rules);
      start_packed(hands, memo, ticket, battles);
      return true;
    });
  }
}

// Where a packed game stopped: its hands.
struct PackedEnd {
  std::uint64_t hand1 = 0, hand2 = 0;
  unsigned size1 = 0, size2 = 0;
};

// Finishes the started game of ticket, which went on after the checkpoint,
// into result, with a never-ending game's position on tape where ends says
// and in end.
template <unsigned kBits>
void finish_started(const MemoTicket& ticket, const Rules& rules, PositionMemo& memo,
                    NeverEnding never_ending, const Tape& tape, MemoCycle& cycle, Result& result,
                    Ends& ends, PackedEnd& end) {
  PackedHands<kBits> hands{ticket.hand1, ticket.hand2, ticket.size1, ticket.size2};
  const PackedHands<kBits> dealt{ticket.dealt1, ticket.dealt2, ticket.dealt_size1,
                                 ticket.dealt_size2};
  with_battles<kBits>(rules, [&](const auto& battles) {
    finish_remembered(hands, dealt, ticket, memo, cycle, result, battles, never_ending);
    return true;
  });
  if (result.outcome == Outcome::never_ending) {
    ends = unpack(hands, memo.rank_faces(), tape);
    end = PackedEnd{hands.hand1, hands.hand2, hands.size1, hands.size2};
  }
}

// add_cycle_points from end, a position of the cycle, under rules.
template <unsigned kBits>
void add_points_from(const PackedEnd& end, const Rules& rules, std::uint64_t period,
                     std::uint32_t own, std::uint32_t other, PositionMemo& memo) {
  with_battles<kBits>(rules, [&](const auto& battles) {
    add_cycle_points(PackedHands<kBits>{end.hand1, end.hand2, end.size1, end.size2}, period,
                     battles, own, other, memo);
    return true;
  });
}

}  // namespace

bool Engine::start(std::span<const Face> deck, PositionMemo& memo, MemoTicket& ticket) {
  const std::size_t n = deck.size();
  if (n < 2 || n > kMaxPackedCards || rules_.order == ReturnOrder::shuffled) return false;
  return with_packed(ranks_, deck, [&](const auto& hands) {
    return start_dealt(hands, n, ranks_, rules_, memo, ticket);
  });
}

bool Engine::start(const PackedDeal& deal, PositionMemo& memo, MemoTicket& ticket) {
  const std::size_t n = std::size_t{deal.size1} + deal.size2;
  const std::size_t room = deal.bits == 2 ? kMaxPackedCards : kMaxThreeBitCards;
  if ((deal.bits != 2 && deal.bits != 3) || rules_.order == ReturnOrder::shuffled ||
      deal.faces.empty() || deal.faces.size() > (std::size_t{1} << deal.bits) || n < 2 ||
      n > room || deal.size1 == 0 || deal.size2 == 0 ||
      deal.hand1 >> (deal.bits * deal.size1) != 0 || deal.hand2 >> (deal.bits * deal.size2) != 0)
    return false;
  const auto start = [&](auto hands) {
    return with_battles<decltype(hands)::kBitsOf>(rules_, [&](const auto& battles) {
      memo.serve(deal.bits, n, deal.faces.data(), static_cast<unsigned>(deal.faces.size()), rules_);
      start_packed(hands, memo, ticket, battles);
      return true;
    });
  };
  if (deal.bits == 2) return start(PackedHands<2>{deal.hand1, deal.hand2, deal.size1, deal.size2});
  return start(PackedHands<3>{deal.hand1, deal.hand2, deal.size1, deal.size2});
}

const Result& Engine::finish(const MemoTicket& ticket, PositionMemo& memo,
                             NeverEnding never_ending) {
  if (ticket.generation != memo.generation())
    throw std::invalid_argument("fastwar: a game started before its memo served other faces");
  cycle_kept_ = false;
  const std::size_t n = std::size_t{ticket.dealt_size1} + ticket.dealt_size2;
  const GameBuffer buffer = GameBuffer::in(buffer_, n);
  Ends ends{0, 1, 0, 1};
  MemoCycle cycle;
  PackedEnd end;
  if (ticket.first.outcome != Outcome::unfinished) {
    set_result(last_, ticket.first);
  } else if (ticket.bits == 2) {
    finish_started<2>(ticket, rules_, memo, never_ending, buffer.tape, cycle, last_, ends, end);
  } else {
    finish_started<3>(ticket, rules_, memo, never_ending, buffer.tape, cycle, last_, ends, end);
  }
  cards_ = n;
  head_[0] = ends.h1;
  head_[1] = ends.h2;
  tail_[0] = ends.t1;
  tail_[1] = ends.t2;
  if (cycle.known) {
    // The memo's cycle, seen from this game's side.
    const PositionMemo::Cycle& c = memo.cycle(cycle.index);
    cycle_ = cycle.mirrored ? c.mirror : c.faces;
    cycle_hand1_ = cycle.mirrored ? c.mirror_hand1 : c.hand1;
    mirror_cycle_ = cycle.mirrored ? c.faces : c.mirror;
    mirror_hand1_ = cycle.mirrored ? c.hand1 : c.mirror_hand1;
    cycle_kept_ = true;
    if (never_ending == NeverEnding::cycle) last_.period = c.period;
  } else if (cycle.pending) {
    least_cycle_positions(cycle_, cycle_hand1_, mirror_cycle_, mirror_hand1_);
    cycle_kept_ = true;
    PositionMemo::Cycle c;
    c.faces = cycle.mirrored ? mirror_cycle_ : cycle_;
    c.hand1 = cycle.mirrored ? mirror_hand1_ : cycle_hand1_;
    c.mirror = cycle.mirrored ? cycle_ : mirror_cycle_;
    c.mirror_hand1 = cycle.mirrored ? cycle_hand1_ : mirror_hand1_;
    c.period = last_.period;
    bool added = false;
    const std::uint32_t index = memo.cycle_index(PositionMemo::Cycle(c), &added);
    memo.remember(PositionMemo::Rest{Outcome::never_ending, false, 0, 0, index});
    if (never_ending == NeverEnding::cycle && added &&
        last_.period >= PositionMemo::kLeastPointedPeriod) {
      // The mirror cycle has an entry of its own (the same one when the
      // cycle is its own mirror), so that a key on either is found.
      std::swap(c.faces, c.mirror);
      std::swap(c.hand1, c.mirror_hand1);
      const std::uint32_t mirror = memo.cycle_index(std::move(c));
      // This game's cycle is the entry's, or its mirror when mirrored.
      const std::uint32_t own = cycle.mirrored ? mirror : index;
      const std::uint32_t other = cycle.mirrored ? index : mirror;
      if (ticket.bits == 2) {
        add_points_from<2>(end, rules_, last_.period, own, other, memo);
      } else {
        add_points_from<3>(end, rules_, last_.period, own, other, memo);
      }
    }
  }
  return last_;
}

void Engine::least_cycle_position(std::vector<Face>& faces, std::size_t& hand1_size) const {
  if (cycle_kept_) {
    faces = cycle_;
    hand1_size = cycle_hand1_;
    return;
  }
  faces.clear();
  hand1_size = 0;
  if (last_.outcome != Outcome::never_ending) return;
  with_rules(rules_, [&](auto order, auto when_short) {
    fastwar::least_cycle_position<decltype(order)::value, decltype(when_short)::value>(
        rules_, buffer_.data(), cards_, Ends{head_[0], head_[1], tail_[0], tail_[1]}, last_.period,
        faces, hand1_size, nullptr);
  });
}

void Engine::least_cycle_positions(std::vector<Face>& faces, std::size_t& hand1_size,
                                   std::vector<Face>& mirror, std::size_t& mirror_hand1) const {
  if (cycle_kept_) {
    faces = cycle_;
    hand1_size = cycle_hand1_;
    mirror = mirror_cycle_;
    mirror_hand1 = mirror_hand1_;
    return;
  }
  faces.clear();
  hand1_size = 0;
  mirror.clear();
  mirror_hand1 = 0;
  if (last_.outcome != Outcome::never_ending) return;
  MirrorPosition least_mirror{mirror, mirror_hand1};
  with_rules(rules_, [&](auto order, auto when_short) {
    fastwar::least_cycle_position<decltype(order)::value, decltype(when_short)::value>(
        rules_, buffer_.data(), cards_, Ends{head_[0], head_[1], tail_[0], tail_[1]}, last_.period,
        faces, hand1_size, &least_mirror);
  });
}

}  // namespace fastwar
