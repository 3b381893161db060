#include "search/search.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <span>
#include <thread>

#include "random.h"
#include "search/backward.h"

namespace warlab {

namespace {

using fastwar::Face;
using fastwar::Result;

// ---- The method's constants ---------------------------------------------------

// Evaluations of one episode, from a fresh shuffle to the end of its climb,
// and the temperature at its start, as a share of the current game's score
// (a move that loses that share is taken with probability 1/e), falling
// linearly to 0. Chosen by measuring the mean best of a few seeds at 2
// million evaluations: on 8 x 4 under 1 war card, pairs, discard, episodes
// of 20,000 at 0.03 reached 1,064 battles, at 0.3 1,240, episodes of
// 100,000 at 3 reached 1,344 (500,000 at 3: 1,368, but half as many
// restarts); on 4 x 4 under the default rules a hill climb (0) reached 192
// where annealing reached 210. Moves within a tail gave a few percent.
constexpr std::uint64_t kEpisode = 100'000;
constexpr double kStartTemperature = 3.0;
// How often a chain adds its count to the shared one that progress reads.
constexpr std::uint64_t kShareEvery = 256;

// The score a chain climbs: the objective as one number (a game that never
// ends, under endless, above every game that ends).
double score_of(Objective objective, const Result& r) {
  const bool ends = r.outcome != fastwar::Outcome::never_ending;
  switch (objective) {
    case Objective::battles:
      return ends ? static_cast<double>(r.battles) : 0.0;
    case Objective::wars:
      return ends ? static_cast<double>(r.wars) : 0.0;
    case Objective::endless:
      return ends ? static_cast<double>(r.battles) : 1e15 + static_cast<double>(r.period);
  }
  return 0.0;
}

// The best score so far as the progress shows it.
std::string score_text(Objective objective, double score) {
  if (score < 0) return "";
  if (score >= 1e15)
    return "best: never ends, period " + std::to_string(static_cast<std::uint64_t>(score - 1e15));
  const char* unit = objective == Objective::wars ? " wars" : " battles";
  return "best " + std::to_string(static_cast<std::uint64_t>(score)) + unit;
}

// A chain's generator: SplitMix64 with its state in the open, so that a
// stopped chain keeps it.
struct Stream {
  std::uint64_t state;
  std::uint64_t operator()() {
    state += fastwar::SplitMix64::kGamma;
    return fastwar::SplitMix64::mix(state);
  }
  std::uint32_t below(std::size_t bound) {
    return fastwar::draw_below(*this, static_cast<std::uint32_t>(bound));
  }
  // A uniform double in [0, 1).
  double unit() { return static_cast<double>((*this)() >> 11) * 0x1.0p-53; }
};

bool cards_less(const std::vector<card>& a, const std::vector<card>& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](const card& x, const card& y) {
                                        return x.face != y.face ? x.face < y.face : x.suit < y.suit;
                                      });
}

bool same_faces(const std::vector<card>& a, const std::vector<card>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const card& x, const card& y) { return x.face == y.face; });
}

// The order of the kept deals: the better game first, then the lesser
// cards, so that a merge of the chains' deals never depends on which
// chain found what first.
bool ranks_before(Objective objective, const Result& a, const std::vector<card>& a_cards,
                  const Result& b, const std::vector<card>& b_cards) {
  if (better_game(objective, a, b)) return true;
  if (better_game(objective, b, a)) return false;
  return cards_less(a_cards, b_cards);
}

// Adds the deal of cards and its game to best (kept in rank order, at most
// keep, one deal of each face sequence: the one that ranks first). Copies
// the cards only when they go in.
void offer(std::vector<FoundDeal>& best, const std::vector<card>& cards, const Result& result,
           Objective objective, unsigned keep) {
  if (best.size() >= keep &&
      !ranks_before(objective, result, cards, best.back().result, best.back().cards))
    return;
  for (auto it = best.begin(); it != best.end(); ++it) {
    if (!same_faces(it->cards, cards)) continue;
    if (!ranks_before(objective, result, cards, it->result, it->cards)) return;
    best.erase(it);
    break;
  }
  const auto at = std::upper_bound(best.begin(), best.end(), 0, [&](int, const FoundDeal& y) {
    return ranks_before(objective, result, cards, y.result, y.cards);
  });
  best.insert(at, FoundDeal{cards, result});
  if (best.size() > keep) best.pop_back();
}

// What chain j plays of a budget of n evaluations over jobs chains.
std::uint64_t share_of(std::uint64_t n, unsigned jobs, unsigned j) {
  return n / jobs + (j < n % jobs ? 1 : 0);
}

// One chain: its state, its engine and the deals it found, on cache lines
// of its own, as each chain writes its state at every evaluation.
class alignas(64) Chain {
 public:
  Chain(const SearchPlan& plan, ChainState state, std::uint64_t quota)
      : plan_(plan), state_(std::move(state)), quota_(quota), engine_(plan.rules) {}

  // Plays on until its quota, or halted; returns with the state between
  // two evaluations.
  void run(const std::atomic<bool>& halted, std::atomic<std::uint64_t>& shared,
           std::atomic<double>& best_score) {
    engine_.stop_when(&halted);
    if (!state_.current.empty()) {  // the game it stands on
      current_ = evaluate(state_.current);
      if (current_.stopped) return;  // given up at a stop: nothing played
    }
    std::uint64_t unshared = 0;
    while (state_.evaluations < quota_ && !halted.load(std::memory_order_relaxed)) {
      if (!step()) break;  // given up at a stop
      ++state_.evaluations;
      if (++unshared == kShareEvery) {
        shared.fetch_add(unshared, std::memory_order_relaxed);
        unshared = 0;
      }
      if (offered_) {
        offered_ = false;
        const double score = score_of(plan_.objective, best_.front().result);
        double seen = best_score.load(std::memory_order_relaxed);
        while (score > seen && !best_score.compare_exchange_weak(seen, score)) {
        }
      }
    }
    shared.fetch_add(unshared, std::memory_order_relaxed);
  }

  const ChainState& state() const { return state_; }
  const std::vector<FoundDeal>& best() const { return best_; }

 private:
  // Plays cards, whose faces faces_ holds.
  Result evaluate(const std::vector<card>& cards) {
    faces_.resize(cards.size());
    for (std::size_t i = 0; i < cards.size(); ++i) faces_[i] = cards[i].face;
    return engine_.play(faces_);
  }

  void swap_cards(std::size_t i, std::size_t k) {
    std::swap(state_.current[i], state_.current[k]);
    std::swap(faces_[i], faces_[k]);
  }

  void offer_current() { offer(best_, state_.current, current_, plan_.objective, plan_.keep); }

  // One evaluation: a fresh shuffle at an episode's start, else a move
  // taken or undone. False, with the state as it was, when the game was
  // given up at a stop.
  bool step() {
    Stream stream{state_.stream};
    const std::size_t n = plan_.deck.size();
    if (state_.step == 0) {
      std::vector<card> fresh = plan_.deck;
      for (std::size_t i = n; i-- > 1;) std::swap(fresh[i], fresh[stream.below(i + 1)]);
      const Result r = evaluate(fresh);
      if (r.stopped) return false;
      state_.current = std::move(fresh);
      current_ = r;
      offer_current();
      offered_ = true;
    } else {
      // Half the moves swap two cards of a tail of the deal, of a length
      // drawn from 2 to n; the others any two cards.
      const std::size_t tail = stream.below(2) == 0 ? n : 2 + stream.below(n - 1);
      const std::size_t i = n - tail + stream.below(tail);
      std::size_t k = n - tail + stream.below(tail - 1);
      if (k >= i) ++k;
      swap_cards(i, k);
      const Result r = engine_.play(faces_);
      if (r.stopped) {
        swap_cards(i, k);
        return false;
      }
      const double now = score_of(plan_.objective, current_);
      const double next = score_of(plan_.objective, r);
      const double left = 1.0 - static_cast<double>(state_.step) / static_cast<double>(kEpisode);
      const double temperature = kStartTemperature * left * std::max(now, 1.0);
      const bool take =
          next >= now || (temperature > 0 && stream.unit() < std::exp((next - now) / temperature));
      if (take) {
        current_ = r;
        offer_current();
        offered_ = true;
      } else {
        swap_cards(i, k);
      }
    }
    state_.stream = stream.state;
    state_.step = state_.step + 1 == kEpisode ? 0 : state_.step + 1;
    return true;
  }

  const SearchPlan& plan_;
  ChainState state_;
  std::uint64_t quota_;
  fastwar::Engine engine_;
  Result current_;
  std::vector<Face> faces_;
  std::vector<FoundDeal> best_;
  bool offered_ = false;  // a deal was offered since the shared best was last raised
};

}  // namespace

const char* objective_word(Objective objective) {
  for (const ObjectiveWord& o : kObjectives) {
    if (o.objective == objective) return o.word;
  }
  return "?";
}

std::optional<Objective> objective_of(std::string_view word) {
  for (const ObjectiveWord& o : kObjectives) {
    if (word == o.word) return o.objective;
  }
  return std::nullopt;
}

std::string search_problem(const SearchPlan& plan) {
  if (plan.deck.size() < 2) return "a search needs a deck of at least 2 cards";
  if (plan.rules.order == ReturnOrder::shuffled)
    return "a search needs rules under which a deal decides its game: not --return shuffled";
  if (plan.jobs < 1) return "a search needs at least 1 job";
  if (plan.keep < 1) return "a search keeps at least 1 deal";
  if (plan.walk_width < 1) return "a search walks back at least 1 position wide";
  if (plan.deck.size() > (std::uint64_t{1} << 31))
    return "a search takes decks of at most 2^31 cards";
  return "";
}

bool better_game(Objective objective, const Result& a, const Result& b) {
  const bool a_ends = a.outcome != fastwar::Outcome::never_ending;
  const bool b_ends = b.outcome != fastwar::Outcome::never_ending;
  switch (objective) {
    case Objective::battles:
      if (a_ends != b_ends) return a_ends;
      return a_ends && a.battles > b.battles;
    case Objective::wars:
      if (a_ends != b_ends) return a_ends;
      return a_ends && a.wars > b.wars;
    case Objective::endless:
      if (a_ends != b_ends) return !a_ends;
      if (!a_ends && a.period != b.period) return a.period > b.period;
      return a.battles > b.battles;
  }
  return false;
}

std::string continue_problem(const SearchPlan& plan, const SearchResult& kept) {
  const SearchPlan& k = kept.plan;
  if (k.objective != plan.objective) return "it searched another objective";
  if (!(k.rules == plan.rules)) return "it searched under other rules";
  const auto same_card = [](const card& x, const card& y) {
    return x.face == y.face && x.suit == y.suit;
  };
  if (!std::equal(k.deck.begin(), k.deck.end(), plan.deck.begin(), plan.deck.end(), same_card))
    return "it searched another deck";
  if (k.seed != plan.seed) return "it searched from another seed";
  if (k.jobs != plan.jobs) return "it searched over another number of jobs";
  if (k.keep != plan.keep) return "it kept another number of deals";
  if (kept.chains.size() != plan.jobs) return "it holds the states of another number of chains";
  if (kept.evaluations > plan.evaluations)
    return "it has played more evaluations (" + std::to_string(kept.evaluations) +
           ") than the budget";
  for (unsigned j = 0; j < plan.jobs; ++j) {
    const ChainState& c = kept.chains[j];
    if (c.evaluations > share_of(plan.evaluations, plan.jobs, j))
      return "its chains have played more than their shares of the budget";
    if (!c.current.empty() && c.current.size() != plan.deck.size())
      return "a chain stands on a deal of another size";
  }
  return "";
}

// Walks back lengthen a deal, each from the deal the last one found.
constexpr int kLengthenRounds = 8;

std::optional<FoundDeal> lengthen(const SearchPlan& plan, const FoundDeal& deal) {
  if (plan.objective != Objective::battles || deal.cards.size() > kLengthenCards ||
      deal.result.outcome == fastwar::Outcome::never_ending ||
      plan.rules.order == ReturnOrder::shuffled)
    return std::nullopt;
  std::vector<Face> faces;
  for (const card& c : deal.cards) faces.push_back(c.face);
  // Walked back again from the deal found while that gains: the walks from
  // a new deal's first positions reach parts of the tree of predecessors
  // the first walks left out (measured: a few more battles, in two or three
  // rounds).
  BackwardBudget budget;
  budget.positions_per_card = budget.positions_per_card * plan.walk_width / budget.width;
  budget.width = plan.walk_width;
  std::optional<Extension> found = extend_backwards(plan.rules, faces, budget);
  if (!found) return std::nullopt;
  for (int round = 1; round < kLengthenRounds; ++round) {
    std::optional<Extension> again = extend_backwards(plan.rules, found->deal, budget);
    if (!again) break;
    found->deal = std::move(again->deal);
    found->gained += again->gained;
  }
  // The deal's own cards in the order of the faces found, the first card
  // of each face left taken first.
  FoundDeal longer;
  std::vector<bool> used(deal.cards.size(), false);
  for (const Face f : found->deal) {
    std::size_t i = 0;
    while (i < deal.cards.size() && (used[i] || deal.cards[i].face != f)) ++i;
    if (i == deal.cards.size()) return std::nullopt;
    used[i] = true;
    longer.cards.push_back(deal.cards[i]);
  }
  fastwar::Engine engine(plan.rules);
  longer.result = engine.play(found->deal);
  if (longer.result.outcome != deal.result.outcome ||
      longer.result.battles != deal.result.battles + found->gained)
    return std::nullopt;  // what walking back promises, checked by playing it
  return longer;
}

SearchResult search(const SearchPlan& plan, const SearchControl& control,
                    const SearchResult* from) {
  std::vector<Chain> chains;
  chains.reserve(plan.jobs);
  for (unsigned j = 0; j < plan.jobs; ++j) {
    ChainState state;
    if (from != nullptr) {
      state = from->chains[j];
    } else {
      state.stream = fastwar::game_seed(plan.seed, std::uint64_t{j} + 1);
    }
    chains.emplace_back(plan, std::move(state), share_of(plan.evaluations, plan.jobs, j));
  }
  std::uint64_t kept_evaluations = 0;
  for (const Chain& c : chains) kept_evaluations += c.state().evaluations;

  std::atomic<bool> halted{false};
  std::atomic<std::uint64_t> shared{kept_evaluations};
  std::atomic<double> best_score{-1.0};
  std::atomic<unsigned> running{plan.jobs};
  bool stopped = false;
  {
    std::vector<std::jthread> threads;
    try {
      for (Chain& c : chains) {
        threads.emplace_back([&c, &halted, &shared, &best_score, &running] {
          c.run(halted, shared, best_score);
          running.fetch_sub(1, std::memory_order_release);
        });
      }
    } catch (...) {  // a thread that cannot start: those started stop, and are joined
      halted.store(true);
      throw;
    }
    const auto start = std::chrono::steady_clock::now();
    std::vector<FoundDeal> shown;
    while (running.load(std::memory_order_acquire) != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (control.stop != nullptr && control.stop->load() != 0) {
        stopped = true;
        halted.store(true);
      }
      if (plan.seconds > 0 &&
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >=
              plan.seconds)
        halted.store(true);
      if (control.progress)
        control.progress(shared.load(std::memory_order_relaxed),
                         score_text(plan.objective, best_score.load(std::memory_order_relaxed)));
    }
  }

  SearchResult result;
  result.plan = plan;
  result.stopped = stopped;
  if (from != nullptr) result.best = from->best;
  for (const Chain& c : chains) {
    result.chains.push_back(c.state());
    result.evaluations += c.state().evaluations;
    for (const FoundDeal& d : c.best())
      offer(result.best, d.cards, d.result, plan.objective, plan.keep);
  }
  // A stop that came after the last chain had played its share stopped
  // nothing.
  if (result.evaluations == plan.evaluations) result.stopped = false;
  // A stopped search answers at once, lengthening nothing.
  if (!result.stopped && !result.best.empty())
    result.lengthened = lengthen(plan, result.best.front());
  return result;
}

}  // namespace warlab
