#include "search/backward.h"

#include <algorithm>
#include <stdexcept>

namespace warlab {

namespace {

using fastwar::Face;
using fastwar::ReturnOrder;
using fastwar::Rules;
using fastwar::ShortRule;

bool reversible(const Rules& rules) {
  return rules.war_cards >= 1 && rules.order != ReturnOrder::shuffled;
}

// Puts a battle stack (bottom first, top last) under hand, top first.
void put_top_down(std::vector<Face>& hand, const std::vector<Face>& stack) {
  hand.insert(hand.end(), stack.rbegin(), stack.rend());
}

// The cards of a battle under the winner's hand in the rules' order.
void collect(ReturnOrder order, std::vector<Face>& hand, const std::vector<Face>& winner,
             const std::vector<Face>& loser, const std::vector<Face>& stack1,
             const std::vector<Face>& stack2) {
  switch (order) {
    case ReturnOrder::loser_first:
      put_top_down(hand, loser);
      put_top_down(hand, winner);
      return;
    case ReturnOrder::winner_first:
      put_top_down(hand, winner);
      put_top_down(hand, loser);
      return;
    case ReturnOrder::pairs: {
      std::size_t i1 = stack1.size(), i2 = stack2.size();
      for (; i1 != 0 && i2 != 0; --i1, --i2) {
        hand.push_back(std::max(stack1[i1 - 1], stack2[i2 - 1]));
        hand.push_back(std::min(stack1[i1 - 1], stack2[i2 - 1]));
      }
      while (i1 != 0) hand.push_back(stack1[--i1]);
      while (i2 != 0) hand.push_back(stack2[--i2]);
      return;
    }
    case ReturnOrder::shuffled:
      break;
  }
  throw std::invalid_argument("play_battle: the shuffled order is not played here");
}

// The two stacks of a battle won after `wars` wars, read from the last
// 2 * m cards of the winner's hand (m = 1 + wars * war_cards), for the
// loser-first and winner-first orders; false when the faces rule it out.
bool split_stacks(const Rules& rules, const Face* tail, std::size_t m, std::vector<Face>& winner,
                  std::vector<Face>& loser) {
  const bool loser_first = rules.order == ReturnOrder::loser_first;
  const Face* first = tail;       // the stack laid first, top down
  const Face* second = tail + m;  // then the other
  winner.resize(m);
  loser.resize(m);
  for (std::size_t i = 0; i < m; ++i) {
    (loser_first ? loser : winner)[m - 1 - i] = first[i];
    (loser_first ? winner : loser)[m - 1 - i] = second[i];
  }
  const auto w = static_cast<std::size_t>(rules.war_cards);
  for (std::size_t c = 0; c + 1 < m; c += w) {
    if (winner[c] != loser[c]) return false;
  }
  return winner[m - 1] > loser[m - 1];
}

// The predecessor whose battle, won by the holder of win after the stacks
// winner and loser were played, leads to the position.
void emit(bool player1_won, const std::vector<Face>& win, std::size_t taken,
          const std::vector<Face>& lose, const std::vector<Face>& winner,
          const std::vector<Face>& loser, std::vector<Position>& out) {
  Position q;
  std::vector<Face>& w = player1_won ? q.hand1 : q.hand2;
  std::vector<Face>& l = player1_won ? q.hand2 : q.hand1;
  w = winner;
  w.insert(w.end(), win.begin(), win.end() - static_cast<std::ptrdiff_t>(taken));
  l = loser;
  l.insert(l.end(), lose.begin(), lose.end());
  out.push_back(std::move(q));
}

// Under pairs: the stacks of a battle won after m cards each, from the
// last 2 * m cards of the winner's hand, where each pair laid higher first
// may have been either player's but at the compared cards. Emits every
// split the faces allow.
void pairs_splits(const Rules& rules, bool player1_won, const std::vector<Face>& win,
                  const std::vector<Face>& lose, std::size_t m, std::vector<Position>& out) {
  const Face* tail = win.data() + (win.size() - 2 * m);
  const auto w = static_cast<std::size_t>(rules.war_cards);
  std::vector<Face> winner(m), loser(m);
  std::vector<std::size_t> open;  // stack slots whose two unequal faces may be either's
  for (std::size_t i = 0; i < m; ++i) {
    const Face high = tail[2 * i], low = tail[2 * i + 1];
    const std::size_t slot = m - 1 - i;
    if (high < low) return;
    if (slot == m - 1) {  // the last compared cards: the winner's the higher
      if (high == low) return;
    } else if (slot % w == 0 && high != low) {  // a compared card of a war: equal
      return;
    }
    winner[slot] = high;
    loser[slot] = low;
    if (slot != m - 1 && high != low) open.push_back(slot);
  }
  // Every choice of which open slot holds the winner's lower card, as
  // the bits of a counter, in order.
  std::vector<bool> flipped(open.size(), false);
  for (;;) {
    emit(player1_won, win, 2 * m, lose, winner, loser, out);
    std::size_t k = 0;
    for (; k < open.size() && flipped[k]; ++k) {
      flipped[k] = false;
      std::swap(winner[open[k]], loser[open[k]]);
    }
    if (k == open.size()) return;
    flipped[k] = true;
    std::swap(winner[open[k]], loser[open[k]]);
  }
}

}  // namespace

Position position_of_deal(std::span<const Face> deal) {
  Position p;
  for (std::size_t i = 0; i < deal.size(); ++i) (i % 2 == 0 ? p.hand1 : p.hand2).push_back(deal[i]);
  return p;
}

bool is_deal(const Position& position, std::size_t cards) {
  return position.hand1.size() == (cards + 1) / 2 && position.hand2.size() == cards / 2;
}

std::vector<Face> deal_of(const Position& position) {
  std::vector<Face> deal;
  deal.reserve(position.hand1.size() + position.hand2.size());
  for (std::size_t i = 0; i < position.hand1.size(); ++i) {
    deal.push_back(position.hand1[i]);
    if (i < position.hand2.size()) deal.push_back(position.hand2[i]);
  }
  return deal;
}

BattleTrace play_battle(const Rules& rules, Position& position) {
  if (!reversible(rules))
    throw std::invalid_argument("play_battle: needs war_cards >= 1 and an order but shuffled");
  BattleTrace trace;
  std::vector<Face>& h1 = position.hand1;
  std::vector<Face>& h2 = position.hand2;
  if (h1.empty() || h2.empty()) return trace;
  const auto w = static_cast<std::size_t>(rules.war_cards);
  std::vector<Face> s1{h1[0]}, s2{h2[0]};  // the battle stacks, top last
  std::size_t i1 = 1, i2 = 1;              // cards taken from each hand's front
  const auto take = [](std::vector<Face>& hand, std::size_t& i, std::vector<Face>& stack,
                       std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) stack.push_back(hand[i++]);
  };
  while (s1.back() == s2.back()) {
    const std::size_t n1 = h1.size() - i1, n2 = h2.size() - i2;
    if (n1 < w || n2 < w) {
      trace.short_hand = true;
      if (rules.when_short == ShortRule::play_all) {
        if (n1 == 0 && n2 == 0) break;  // the final tie, which player 2 takes
      } else {
        h1.erase(h1.begin(), h1.begin() + static_cast<std::ptrdiff_t>(i1));
        h2.erase(h2.begin(), h2.begin() + static_cast<std::ptrdiff_t>(i2));
        // discard: the table leaves the game; loses: the game is over.
        trace.goes_on = rules.when_short == ShortRule::discard && !h1.empty() && !h2.empty();
        return trace;
      }
    }
    ++trace.wars;
    take(h1, i1, s1, std::min(w, n1));
    take(h2, i2, s2, std::min(w, n2));
  }
  h1.erase(h1.begin(), h1.begin() + static_cast<std::ptrdiff_t>(i1));
  h2.erase(h2.begin(), h2.begin() + static_cast<std::ptrdiff_t>(i2));
  const bool player1_won = s1.back() > s2.back();
  collect(rules.order, player1_won ? h1 : h2, player1_won ? s1 : s2, player1_won ? s2 : s1, s1, s2);
  trace.goes_on = !h1.empty() && !h2.empty();
  return trace;
}

void predecessors(const Rules& rules, const Position& position, std::vector<Position>& out) {
  if (!reversible(rules) || position.hand1.empty() || position.hand2.empty()) return;
  const auto w = static_cast<std::size_t>(rules.war_cards);
  std::vector<Face> winner, loser;
  for (const bool player1_won : {true, false}) {
    const std::vector<Face>& win = player1_won ? position.hand1 : position.hand2;
    const std::vector<Face>& lose = player1_won ? position.hand2 : position.hand1;
    // m cards on each stack: the face-up card and war_cards for each war.
    for (std::size_t m = 1; 2 * m <= win.size(); m += w) {
      if (rules.order == ReturnOrder::pairs) {
        pairs_splits(rules, player1_won, win, lose, m, out);
      } else if (split_stacks(rules, win.data() + (win.size() - 2 * m), m, winner, loser)) {
        emit(player1_won, win, 2 * m, lose, winner, loser, out);
      }
    }
  }
}

std::optional<Extension> extend_backwards(const Rules& rules, std::span<const Face> deal,
                                          const BackwardBudget& budget) {
  if (!reversible(rules) || budget.width == 0) return std::nullopt;
  // The positions after battles 0, 1, ... of deal's game while it goes on.
  std::vector<Position> line{position_of_deal(deal)};
  for (Position p = line.front(); line.size() <= budget.start_battles;) {
    if (!play_battle(rules, p).goes_on) break;
    line.push_back(p);
  }
  std::optional<Extension> best;
  std::vector<Position> level, next;
  const std::size_t most = budget.positions_per_card * std::max<std::size_t>(deal.size(), 1);
  std::size_t listed = 0;
  for (std::size_t t = 0; t < line.size() && listed < most; ++t) {
    level.assign(1, line[t]);
    for (std::size_t d = 1; d <= budget.depth && !level.empty() && listed < most; ++d) {
      next.clear();
      for (const Position& q : level) predecessors(rules, q, next);
      listed += next.size();
      if (next.size() > budget.width) {  // keep width of them, evenly spaced
        for (std::size_t i = 0; i < budget.width; ++i) {
          const std::size_t from = i * next.size() / budget.width;  // >= i, rising
          if (from != i) next[i] = std::move(next[from]);
        }
        next.resize(budget.width);
      }
      if (d > t) {
        const std::uint64_t gained = d - t;
        for (const Position& q : next) {
          if (is_deal(q, deal.size()) && (!best || gained > best->gained)) {
            best = Extension{deal_of(q), gained};
            break;
          }
        }
      }
      level.swap(next);
    }
  }
  return best;
}

}  // namespace warlab
