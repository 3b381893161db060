// A run of the laboratory, started from a plain value: many shuffled games
// of a deck, or every distinct deal of a small deck, or a part of either
// (a shard, or a range to resume), played over threads and handed one game
// at a time, in the order of their numbers, to the outputs of the run.
//
// Costs. Preparing a run reads nothing and plays nothing: it checks the
// plan and, for every deal, counts the deals (a product over the deck's
// faces). Playing costs the games themselves, spread over plan.jobs threads,
// which also count them and make the outputs' texts (the records); the
// calling thread delivers the games and texts to the outputs and calls
// progress. Memory stays bounded however many games are played: at most a
// few blocks of results and texts a thread (with logs, a few logs a thread)
// wait for delivery.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decks/deals.h"
#include "pilekit.h"
#include "results/run_result.h"
#include "results/run_setup.h"
#include "rules/rules.h"
#include "runs/game_stream.h"

namespace warlab {

// What to play, as a value.
struct Plan {
  RunKind kind = RunKind::games;
  Rules rules;
  // Games: the cards in their starting order, which each game shuffles.
  // Every deal: the cards whose deals are enumerated (only faces count).
  std::vector<card> deck;
  // How the deck was given, as options that give it again ("" for the
  // standard deck); the summary and the JSON result repeat it.
  std::string deck_options;
  std::uint64_t seed = 1;   // games: the run's seed, from which game i's deck is shuffled
  std::uint64_t first = 1;  // number of the first game or deal, at least 1
  // Games: how many, at least 1. Every deal: how many from first on, or 0
  // for every deal up to the last.
  std::uint64_t count = 1;
  // Play only the shard-th of shards nearly equal parts of the numbers
  // above (1 <= shard <= shards); the result still belongs to the whole run.
  std::uint64_t shard = 1;
  std::uint64_t shards = 1;
  // How the shards split the deals (results/run_setup.h). mirrors: every
  // deal only, under an order other than shuffled, of an even number of
  // cards, and played with no output that takes the games (play throws
  // std::invalid_argument otherwise): the shard's part is then the later
  // deals of the mirror pairs it plays, as its result's covered says. For
  // every deal of the deck the parts hold nearly equal numbers of such
  // deals (DealSpace::later_of_pairs_up_to), not of numbers.
  Layout layout = Layout::ranges;
  unsigned jobs = 1;  // worker threads, at least 1
  // Games only: play every game with the logging engine (which knows only
  // the default rules) and hand each game's log to the outputs.
  bool keep_logs = false;
  // Resuming a run whose numbers up to this one were played before (and
  // kept): play only those after it, to the end of the shard. From the
  // shard's first number - 1 (nothing kept) to its last (nothing left).
  std::optional<std::uint64_t> resume_after;
  // Every deal counted in the workers, in mirror pairs (every order but the
  // shuffled): log2 of the positions the workers remember, in one table
  // that they share (fastwar's PositionMemo; 3 to 32), or 0 for as many as
  // the run has deals, up to 2^22 (64 MiB, however many workers).
  unsigned memo_bits = 0;
};

// How a caller steers a run that is playing.
struct RunControl {
  // When it becomes nonzero (from any thread, or a signal handler: it is
  // lock-free), the workers stop after the game each is playing, and the
  // run ends once the games that directly follow those delivered are
  // delivered; nothing is played after that. The value is the caller's (a
  // signal number, say). A run of every deal counted in mirror pairs (no
  // output takes its games) keeps, when stopped, its prefix only up to the
  // last point where no deal of it is left to a mirror after it: that may
  // be short of the deals progress reported, or nothing.
  const std::atomic<int>* stop = nullptr;
  // Called on the calling thread with the games delivered so far: at most
  // ten times a second while the run plays, and once at its end with the
  // games of the result unless an error ended it or the run had no numbers
  // to play.
  std::function<void(std::uint64_t delivered)> progress;
};

// What a run gave.
struct RunReport {
  // The result of what was delivered: the run's setup, the numbers covered,
  // the tally and the cycles. Meaningless when error is set.
  RunResult result;
  Stop stop;  // whether the stop flag ended it, and the last number it was to play
  // 0, or the errno of a failure that ended the run early: an output's
  // failed write, or a player out of memory.
  int error = 0;
};

class Run {
 public:
  // Checks the plan and fixes what it plays. Returns nothing, with why (one
  // line, no newline, in the words of warplay's refusals), for a plan that
  // cannot be played: a count of 0 games, numbers past the last game or
  // deal, a shard outside 1..shards, no jobs, fewer than 1 war card, logs
  // with rules other than the default or for every deal, a deck without
  // cards or with more than 2^64 - 1 deals, a resume point outside the
  // shard, or the mirrors layout for a run it does not serve. Allocates;
  // throws std::bad_alloc only.
  static std::optional<Run> prepare(Plan plan, std::string& why);

  const Plan& plan() const { return plan_; }
  const RunSetup& setup() const { return setup_; }
  // The numbers this run plays: its shard of setup().first..setup().last
  // (from plan().resume_after + 1 on, when resuming); first > last when
  // there are none.
  Range part() const { return part_; }
  std::uint64_t count() const {
    return part_.first <= part_.last ? part_.last - part_.first + 1 : 0;
  }
  // Every deal: the deals, numbered as the records number them; else null.
  const DealSpace* deals() const { return deals_ ? &*deals_ : nullptr; }

  // Plays the run and hands every game, in order, to each output (in the
  // order given), on the calling thread: one by one, or a block's text at a
  // time to an output with a writer (GameConsumer). An output's failed take
  // ends the run with its errno. Throws what a player throws (std::bad_alloc), after
  // every thread has stopped, and std::invalid_argument, playing nothing,
  // for outputs (or logs) under the mirrors layout. May be called again:
  // each call plays anew.
  RunReport play(std::span<GameConsumer* const> outputs, const RunControl& control = {}) const;

 private:
  Run() = default;

  Plan plan_;
  RunSetup setup_;
  Range part_{1, 0};
  std::optional<DealSpace> deals_;
};

}  // namespace warlab
