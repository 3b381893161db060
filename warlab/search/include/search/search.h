// A search for the most extreme deals of a deck: the deals whose games are
// the longest (battles), hold the most wars, or never end (endless: then
// the longest period).
//
// Method. Each of the plan's jobs runs one chain of its own: simulated
// annealing over swaps of two cards of the deal, in episodes of a fixed
// number of evaluations, each from a fresh shuffle, the temperature falling
// to nothing over the episode (so that its end is a hill climb). Half the
// moves swap two cards of the deal's tail, which come into play late and
// so keep a long game the same for longer. An evaluation is one game,
// played by the compact engine (fastwar::Engine) as `warplay --result`
// plays the deck, under the plan's rules; a game costs what a game of a
// --games run costs, and a move a swap. A finished search of the longest
// game then lengthens its best deal by walking its game back (backward.h):
// a few battles, as a deal lies at most some dozens of battles before any
// position of its game. Measured on the
// ten best deals found for 8, 12 and 13 x 4 under 1 war card, pairs and
// discard, the walks added 0 to 17 battles (5 to 9 on average), in about a
// tenth of a second a deal of 52 cards, the time of some 100,000 games.
//
// Reproducible: chain j draws from its own stream (seeded from the plan's
// seed and j) and plays its share of the budget, the first
// evaluations % jobs chains one more; nothing kept depends on timing, and
// the best deals of the chains are merged by score, then by their cards.
// So the same seed, evaluations and jobs give the same result, byte for
// byte. A stop, or a seconds budget, ends each chain between evaluations
// wherever it is, which timing decides; but what a stopped search keeps
// (each chain's stream, step and deal) continues exactly: a search
// continued from it to a budget ends where one search to that budget ends.
// The episodes do not depend on the budget, so a finished search too can
// be continued to a larger one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine.h"
#include "pilekit.h"
#include "rules/rules.h"
#include "search/backward.h"

namespace warlab {

// What a search maximises.
enum class Objective : std::uint8_t {
  battles,  // the battles of a game that ends
  wars,     // the wars of a game that ends
  endless,  // a game that never ends, the longest period first; then battles
};

struct ObjectiveWord {
  Objective objective;
  const char* word;
};
// Every objective and its word, the default first.
inline constexpr ObjectiveWord kObjectives[] = {
    {Objective::battles, "battles"}, {Objective::wars, "wars"}, {Objective::endless, "endless"}};

const char* objective_word(Objective objective);
std::optional<Objective> objective_of(std::string_view word);

// The walk back's width by default: BackwardBudget's.
inline constexpr unsigned kDefaultWalkWidth = static_cast<unsigned>(BackwardBudget{}.width);
// The widest walk back: 4 times the widest measured (16,384, which took
// 40 s on 36 cards), as each step holds about this many positions.
inline constexpr unsigned kMaxWalkWidth = 1u << 16;

// A search as a value.
struct SearchPlan {
  Objective objective = Objective::battles;
  Rules rules;
  std::vector<card> deck;    // the cards whose deals are searched, at least 2
  std::string deck_options;  // how the deck was given, as options ("--ranks 4 --suits 4")
  std::uint64_t seed = 1;
  std::uint64_t evaluations = 1'000'000;  // the budget: games played, over every chain
  double seconds = 0;                     // a time budget as well, 0 for none
  unsigned jobs = 1;                      // chains, one thread each, >= 1
  unsigned keep = 10;                     // best deals kept, >= 1
  // Positions kept at each step back of the walks that lengthen the best
  // deal (lengthen), >= 1; the positions listed in all grow with it.
  unsigned walk_width = kDefaultWalkWidth;
};

// Why the plan cannot be searched (a deck of fewer than 2 cards, the
// shuffled return order, whose games a deal does not decide, no jobs), or
// the empty text.
std::string search_problem(const SearchPlan& plan);

// A deal and its game.
struct FoundDeal {
  std::vector<card> cards;  // in deck-file order: dealt alternately, player 1 first
  fastwar::Result result;
};

// Where one chain is, between two evaluations: enough to go on exactly.
struct ChainState {
  std::uint64_t stream = 0;       // its generator's state
  std::uint64_t evaluations = 0;  // played so far
  std::uint64_t step = 0;         // evaluations into the current episode (0: a new one)
  std::vector<card> current;      // the deal it stands on; empty before its first
};

struct SearchResult {
  SearchPlan plan;
  std::uint64_t evaluations = 0;   // played, over every chain
  std::vector<FoundDeal> best;     // at most plan.keep distinct deals (by faces), best first
  std::vector<ChainState> chains;  // one for each job
  // Whether a stop ended the search before its budget (a seconds budget
  // that ran out is not a stop).
  bool stopped = false;
  // The first of best lengthened by walking its game back (lengthen) to a
  // deal whose game passes through a position of it: a deal of the deck
  // whose game, played by the engine, lasts longer than any in best. Only
  // for the battles objective and decks of at most kLengthenCards cards;
  // else, when no walk back finds one, or when the search was stopped,
  // nothing. Made from best[0] alone at the end of a search, so the same
  // best gives the same deal. (Walking back each of best and keeping the
  // longest costs ten times as much and gains a few battles at most.)
  std::optional<FoundDeal> lengthened;
};

// The largest deck whose best deal a search lengthens: beyond it a walk
// back costs too much (each step copies both hands, and the steps grow
// with the deck).
inline constexpr std::size_t kLengthenCards = 64;

// A deal of plan's deck whose game passes through a position of deal's
// game and lasts longer, found by walking it back (extend_backwards with
// its default budget but for plan.walk_width positions kept at each step,
// the positions listed in all scaled with it, again from each deal
// found while that gains, at most 8 times), or nothing (also for another
// objective than battles, a deal of more than kLengthenCards cards or a
// game that never ends). Measured on the best deal of 9 x 4 under 1 war
// card, pairs and discard (2,599 battles): width 64 gains 4 battles at
// once, 4,096 gains 9 in 6 s, 8,192 27 in 16 s, 16,384 38 in 40 s (one
// core, the machine loaded). Plays the deal found with the engine and returns it with that
// game, checked to end as deal's does; deterministic.
std::optional<FoundDeal> lengthen(const SearchPlan& plan, const FoundDeal& deal);

// Whether a game is better than another for objective: more battles (or
// wars) of a game that ends; for endless, a game that never ends first, by
// its period, then by battles. Games that never end count for nothing
// under battles and wars.
bool better_game(Objective objective, const fastwar::Result& a, const fastwar::Result& b);

// How a search is watched.
struct SearchControl {
  // When it becomes nonzero the chains stop between evaluations (a game of
  // a large deck is given up after at most some tens of thousands of
  // battles), within a fraction of a second.
  const std::atomic<int>* stop = nullptr;
  // Called from the calling thread some tens of times a second with the
  // evaluations played (those of a continued search included) and the best
  // so far in words ("best 216 battles"; empty before the first).
  std::function<void(std::uint64_t done, const std::string& best)> progress;
};

// Searches plan (which must have no search_problem), from scratch or, when
// from is given, continuing what from holds (whose plan must be plan's but
// for the budgets, and whose evaluations at most plan.evaluations; see
// continue_problem). Threads: plan.jobs, joined before it returns. Throws
// std::bad_alloc; std::system_error when a thread cannot start.
SearchResult search(const SearchPlan& plan, const SearchControl& control,
                    const SearchResult* from = nullptr);

// Why a search of plan cannot continue kept: another objective, rules,
// deck, seed, jobs or keep, or more evaluations than plan's budget; or the
// empty text.
std::string continue_problem(const SearchPlan& plan, const SearchResult& kept);

// The result as JSON (one object, ended by a newline): the objective, the
// rules (war_cards, return, short as in a run's result), the deck, seed,
// budget, evaluations done, whether stopped, the best deals with their
// battles, wars, outcome (and period when they never end) and cards, and
// the chains' states. program: what wrote it ("warplay 0.1.0").
std::string search_json(const SearchResult& result, const std::string& program);

// Reads search_json's text back; nothing, with why set to the field at
// fault, for a text that is not one.
std::optional<SearchResult> search_from_json(const std::string& text, std::string& why);

// The result as a person reads it: what was searched, the evaluations and
// the best deals, one line each.
std::string search_summary(const SearchResult& result);

// The closing line of a found deal's game, as `warplay --result` prints it.
std::string found_line(const FoundDeal& deal);

}  // namespace warlab
