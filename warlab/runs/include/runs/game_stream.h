// Many games played over threads and handed in the order of their indices
// to the consumers of a run (log, records, progress) on the calling thread:
// one at a time, or as the text the workers made of them for a consumer
// that writes only such a text (the records). The same path serves every
// run, with or without logs, so what the consumers see never depends on the
// threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "results/run_result.h"
#include "results/tally.h"

namespace warlab {

// A game's whole log, in one heap block that its holder releases with free.
struct LogText {
  char* data = nullptr;
  std::size_t size = 0;
};

// Where a player of a counted run (tally_games) adds the games it counts.
class GameTally {
 public:
  virtual ~GameTally() = default;
  virtual void add(const GameResult& game) = 0;
  // Adds a game and its mirror: the same battles, wars and period.
  virtual void add_mirrored(const GameResult& game, const GameResult& mirror) {
    add(mirror);
    add(game);
  }
  // Whether the number of a game of this outcome and length counts
  // for anything: false lets a player that finds a number dear (a mirror's
  // rank) add the game with number 0.
  virtual bool needs_number(Outcome, std::uint64_t) const { return true; }
};

// Plays the games of a run on one worker thread. Each worker gets a player
// of its own, so a player may keep buffers between games.
class GamePlayer {
 public:
  virtual ~GamePlayer() = default;
  // Plays game number into result (setting every field). When log is not
  // null, the game's whole log is handed over in it. Returns 0, the errno
  // of a failure that must stop the run (no memory), or ECANCELED for a
  // game given up because the run is stopping (stop_when).
  virtual int play(std::uint64_t number, GameResult& result, LogText* log) = 0;
  // For tally_games: adds to tally what number counts for, using
  // game as room. Plays game number and adds it, unless the player knows
  // better (the games of other numbers that this one stands for, or none
  // when another number stands for it). Returns as play.
  virtual int count(std::uint64_t number, GameResult& game, GameTally& tally) {
    const int error = play(number, game, nullptr);
    if (error == 0) tally.add(game);
    return error;
  }
  // count for each of the numbers first to first + n - 1 (n >= 1), which
  // a player may count in any order. Returns as play; after ECANCELED (a
  // game given up, in a call of one number) nothing of the call was
  // counted, and after another failure an unknown part of them.
  virtual int count_run(std::uint64_t first, std::uint64_t n, GameResult& game, GameTally& tally) {
    for (std::uint64_t k = 0; k < n; ++k) {
      if (const int error = count(first + k, game, tally); error != 0) return error;
    }
    return 0;
  }
  // How many numbers tally_games hands to one call of count_run, at most:
  // it looks at the stop flag between calls, so a player whose games may
  // be long takes them one at a time (the default), and one that gains by
  // interleaving short games takes a few.
  virtual std::uint64_t count_batch() const { return 1; }
  // Lets a player give up a long game once *halted is true, which the
  // stream sets when the run is to stop: play (and a count_run of one
  // number) then returns ECANCELED, having counted and handed over
  // nothing. Called once, before the first game.
  virtual void stop_when(const std::atomic<bool>* /*halted*/) {}
  // For tally_games: the greatest number among those that are to count for
  // the numbers counted since the last call but were not counted with them
  // (a deal left to its later mirror), or 0 when there is none; forgets
  // them. The counted numbers from the run's first up to p are then whole
  // only where no number counted up to p is owed by one after p.
  virtual std::uint64_t take_owed() { return 0; }
};

// Makes the players of a run; called from the calling thread only.
class GameSource {
 public:
  virtual ~GameSource() = default;
  virtual std::unique_ptr<GamePlayer> player() const = 0;
};

// Makes the text that a consumer writes for each game, on a worker thread.
// Each worker gets a writer of its own, so a writer may keep what it needs
// from game to game.
class GameWriter {
 public:
  virtual ~GameWriter() = default;
  // Appends the text of game to text.
  virtual void append(const GameResult& game, std::string& text) = 0;
};

// Takes the finished games, in order.
class GameConsumer {
 public:
  virtual ~GameConsumer() = default;
  // The next game, and its log (empty when the run keeps none). Returns 0,
  // or the errno of a failure that stops the run (a failed write).
  virtual int take(const GameResult& game, std::string_view log) = 0;
  // Called now and then while the calling thread waits for a game.
  virtual void idle() {}
  // A consumer that only writes a text made from each game may have the
  // workers make it: it returns a writer (a new one at each call, made on
  // the calling thread), and the run then calls take_text() in place of
  // take(), with the text of the games that follow those already taken.
  // Null (the default) for a consumer that takes the games one by one.
  virtual std::unique_ptr<GameWriter> writer() const { return nullptr; }
  // The text of the next games, in order. Returns as take().
  virtual int take_text(std::string_view) { return 0; }
};

struct StreamPlan {
  std::uint64_t first = 1;  // number of the first game
  std::uint64_t games = 1;  // how many, at least 1; first + games - 1 must not wrap
  unsigned jobs = 1;        // worker threads, at least 1
  bool keep_logs = false;   // hand each game's log to the consumers
  // When it becomes nonzero, the workers stop after the game each is
  // playing, and the run ends once every finished game that directly
  // follows the games already delivered has been delivered. Written by a
  // signal handler, so it must be lock-free.
  const std::atomic<int>* stop = nullptr;
};

struct StreamOutcome {
  // Games delivered to every consumer: first to first + delivered - 1.
  std::uint64_t delivered = 0;
  // 0, or the errno that ended the run early (from a player or a consumer).
  int error = 0;
  // Whether the stop flag ended the run before every game was delivered.
  bool stopped = false;
};

// What a run of games counted: the games first to first +
// outcome.delivered - 1, exactly as consumers taking them in order would
// have counted them.
struct StreamTally {
  StreamOutcome outcome;
  Tally tally;
  CycleCatalogue cycles;
};

// Plays the games, delivers them and counts those delivered. Workers claim
// games in blocks, and at most a bounded number of blocks run ahead of the
// consumers, so memory stays bounded however many games there are (with
// logs, at most a few logs per worker wait in memory). The worker that
// plays a block also counts it, and makes its texts (GameWriter). A block
// is delivered whole: its games to each consumer that takes games, in the
// order of the consumers, then its texts to each that has a writer, and
// then its count joins the run's; so that after a failure in a block,
// neither the texts nor the count hold any of its games.
StreamTally run_games(const StreamPlan& plan, const GameSource& source,
                      std::span<GameConsumer* const> consumers);

// Plays the games and counts them, when nothing needs them one by one:
// each worker claims blocks by an atomic counter and counts them
// (count_batch() numbers a call of count_run) in a tally and catalogue of
// its own, merged when the run ends, so that no game is handed between
// threads. The calling thread only watches the stop flag and calls
// progress (when set) at most ten times a second with the games counted so
// far. Counted means in the whole prefix: a block whose predecessors are
// not all finished waits with its own tally, so that a stopped run counts
// exactly the finished games that follow each other from first on (the
// played prefix of the first unfinished block included). Of a source whose
// players owe numbers (take_owed), a stopped run keeps that prefix only up
// to the last point (a block's end, or where it stopped) at which nothing
// counted is owed by a number after it, which may be short of what
// progress reported, and plays nothing to pay what is owed. The workers
// stop after the call of count_run each is in. plan.keep_logs must be
// false.
StreamTally tally_games(const StreamPlan& plan, const GameSource& source,
                        const std::function<void(std::uint64_t)>& progress);

}  // namespace warlab
