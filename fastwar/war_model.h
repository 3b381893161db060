// For the tests: the rules of engine.h written as plainly as possible, with
// hands as deques and battle stacks as vectors, and a repeat found by
// keeping every position of the game; and the tests' own seeded generator.
// Slow and obvious, it is the reference the engine is held to.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "engine.h"

namespace war_model {

using fastwar::Face;
using fastwar::Outcome;
using fastwar::ReturnOrder;
using fastwar::Rules;
using fastwar::ShortRule;

// SplitMix64, with the engine's unbiased bounded draw, and a nearly uniform
// one that is plenty for making decks.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  // Lemire's draw below bound, redrawing while the low half of the product
  // falls below 2^32 mod bound.
  std::uint32_t unbiased_below(std::uint32_t bound) {
    const std::uint32_t threshold = static_cast<std::uint32_t>((std::uint64_t{1} << 32) % bound);
    for (;;) {
      const std::uint64_t product = (next() >> 32) * bound;
      if (static_cast<std::uint32_t>(product) >= threshold) {
        return static_cast<std::uint32_t>(product >> 32);
      }
    }
  }
  std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }
  void shuffle(std::vector<Face>& faces) {
    for (std::size_t i = faces.size(); i-- > 1;) std::swap(faces[i], faces[below(i + 1)]);
  }

 private:
  std::uint64_t state_;
};

using Hand = std::deque<Face>;
using Position = std::pair<Hand, Hand>;

// Whether a comes before b: hand 1 lexicographically, then hand 2.
inline bool position_less(const Position& a, const Position& b) {
  if (a.first != b.first) return a.first < b.first;
  return a.second < b.second;
}

struct Game {
  Outcome outcome = Outcome::player2;
  std::uint64_t battles = 0;
  std::uint64_t wars = 0;
  std::uint64_t period = 0;
  Position least;  // the least position of the cycle, for a never-ending game
};

class Model {
  using Seen = std::map<std::vector<Face>, std::uint64_t>;

 public:
  Model(const Rules& rules, const std::vector<Face>& deck, std::uint64_t seed)
      : rules_(rules), random_(seed) {
    for (std::size_t i = 0; i < deck.size(); ++i) (i % 2 == 0 ? hand1_ : hand2_).push_back(deck[i]);
  }

  // A game that starts from the given hands instead of a deal.
  Model(const Rules& rules, const Position& hands, std::uint64_t seed)
      : rules_(rules), random_(seed), hand1_(hands.first), hand2_(hands.second) {}

  // Gives up (outcome unfinished, battles max_battles + 1) when a game
  // watched for a repeat has neither ended nor repeated after max_battles.
  Game play(std::uint64_t max_battles) {
    Game g;
    if (hand1_.empty() || hand2_.empty()) {
      g.outcome = hand1_.empty() ? Outcome::player2 : Outcome::player1;
      return g;
    }
    const bool watch = rules_.order != ReturnOrder::shuffled;
    // Each position seen, as hand 1's size then both hands' faces, with the
    // battle after which it first came; and each battle's position.
    Seen seen;
    std::vector<Seen::const_iterator> positions;
    std::vector<std::uint64_t> wars_after{0};
    if (watch) positions.push_back(seen.emplace(key(), 0).first);
    for (;;) {
      if (!watch && g.battles == rules_.battle_limit) {
        g.outcome = Outcome::unfinished;
        return g;
      }
      ++g.battles;
      const Verdict v = battle(g.wars);
      if (v != Verdict::goes_on) {
        g.outcome = v == Verdict::player1   ? Outcome::player1
                    : v == Verdict::player2 ? Outcome::player2
                                            : Outcome::drawn;
        return g;
      }
      if (hand1_.empty() || hand2_.empty()) {
        g.outcome = hand1_.empty() && hand2_.empty() ? Outcome::drawn
                    : hand1_.empty()                 ? Outcome::player2
                                                     : Outcome::player1;
        return g;
      }
      if (!watch) continue;
      if (g.battles > max_battles) {
        g.outcome = Outcome::unfinished;
        return g;
      }
      wars_after.push_back(g.wars);
      const auto [at, fresh] = seen.emplace(key(), g.battles);
      if (!fresh) return never_ending(g, at->second, g.battles - at->second, positions, wars_after);
      positions.push_back(at);
    }
  }

 private:
  enum class Verdict { goes_on, player1, player2, drawn };

  std::vector<Face> key() const {
    std::vector<Face> k{static_cast<Face>(hand1_.size())};
    k.insert(k.end(), hand1_.begin(), hand1_.end());
    k.insert(k.end(), hand2_.begin(), hand2_.end());
    return k;
  }

  static Position position_of(const std::vector<Face>& k) {
    const auto split = k.begin() + 1 + k[0];
    return {Hand(k.begin() + 1, split), Hand(split, k.end())};
  }

  // The first repeat: position mu came again lambda battles later. Brent's
  // watch, whose saved positions are those after battles 2^k - 1, stops
  // after battle 2^k - 1 + lambda for the least k with 2^k - 1 >= mu and
  // 2^k >= lambda; its wars follow from the cycle's.
  Game never_ending(Game g, std::uint64_t mu, std::uint64_t lambda,
                    const std::vector<Seen::const_iterator>& positions,
                    const std::vector<std::uint64_t>& wars_after) {
    std::uint64_t power = 1;
    while (power - 1 < mu || power < lambda) power *= 2;
    const std::uint64_t stop = power - 1 + lambda;
    const std::uint64_t k = mu + (stop - mu) % lambda;  // stop's place in the recorded cycle
    const std::uint64_t cycles = (stop - k) / lambda;
    const std::uint64_t cycle_wars = wars_after[mu + lambda] - wars_after[mu];
    g.outcome = Outcome::never_ending;
    g.battles = stop;
    g.wars = wars_after[k] + cycles * cycle_wars;
    g.period = lambda;
    g.least = position_of(positions[mu]->first);
    for (std::uint64_t i = mu + 1; i < mu + lambda; ++i) {
      const Position p = position_of(positions[i]->first);
      if (position_less(p, g.least)) g.least = p;
    }
    return g;
  }

  Verdict battle(std::uint64_t& wars) {
    std::vector<Face> stack1{take(hand1_)}, stack2{take(hand2_)};
    const std::size_t w = static_cast<std::size_t>(rules_.war_cards);
    while (stack1.back() == stack2.back()) {
      if (rules_.when_short == ShortRule::play_all) {
        if (hand1_.empty() && hand2_.empty()) break;
      } else if (hand1_.size() < w || hand2_.size() < w) {
        if (rules_.when_short == ShortRule::discard) return Verdict::goes_on;
        if (hand1_.size() < w && hand2_.size() < w) return Verdict::drawn;
        return hand1_.size() < w ? Verdict::player2 : Verdict::player1;
      }
      ++wars;
      for (std::size_t i = 0; i < w && !hand1_.empty(); ++i) stack1.push_back(take(hand1_));
      for (std::size_t i = 0; i < w && !hand2_.empty(); ++i) stack2.push_back(take(hand2_));
    }
    const bool first = stack1.back() > stack2.back();
    collect(first ? hand1_ : hand2_, first ? stack1 : stack2, first ? stack2 : stack1, stack1,
            stack2);
    return Verdict::goes_on;
  }

  static Face take(Hand& h) {
    const Face f = h.front();
    h.pop_front();
    return f;
  }

  // Each stack's top is its back.
  void collect(Hand& to, std::vector<Face> winner, std::vector<Face> loser, std::vector<Face> one,
               std::vector<Face> two) {
    std::vector<Face> pile;
    const auto top_down = [&pile](std::vector<Face> s) {
      pile.insert(pile.end(), s.rbegin(), s.rend());
    };
    switch (rules_.order) {
      case ReturnOrder::loser_first:
        top_down(loser);
        top_down(winner);
        break;
      case ReturnOrder::winner_first:
        top_down(winner);
        top_down(loser);
        break;
      case ReturnOrder::pairs:
        while (!one.empty() && !two.empty()) {
          const Face x = one.back(), y = two.back();
          one.pop_back();
          two.pop_back();
          pile.push_back(x > y ? x : y);
          pile.push_back(x > y ? y : x);
        }
        top_down(one);
        top_down(two);
        break;
      case ReturnOrder::shuffled:
        top_down(loser);
        top_down(winner);
        for (std::size_t i = pile.size(); i-- > 1;) {
          std::swap(pile[i], pile[random_.unbiased_below(static_cast<std::uint32_t>(i + 1))]);
        }
        break;
    }
    to.insert(to.end(), pile.begin(), pile.end());
  }

  Rules rules_;
  Random random_;
  Hand hand1_, hand2_;
};

inline Game play(const Rules& rules, const std::vector<Face>& deck, std::uint64_t seed = 0,
                 std::uint64_t max_battles = UINT64_MAX) {
  return Model(rules, deck, seed).play(max_battles);
}

inline Game play_from(const Rules& rules, const Position& hands, std::uint64_t seed = 0,
                      std::uint64_t max_battles = UINT64_MAX) {
  return Model(rules, hands, seed).play(max_battles);
}

}  // namespace war_model
