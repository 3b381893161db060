#include "runs/game_stream.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace warlab {

namespace {

constexpr auto kIdlePeriod = std::chrono::milliseconds(50);
constexpr std::uint64_t kMaxBlock = 4096;  // games per claim without logs
// Games per claim when the workers count (tally_games): long stretches of
// consecutive deals, so that each worker's memo of positions sees the
// deals that lead to the same positions (4 x 4 on 8 jobs: 0.91 of the CPU
// time of claims of kMaxBlock); a stop still ends a claim at once.
constexpr std::uint64_t kMaxTallyBlock = std::uint64_t{1} << 20;
constexpr std::uint64_t kLogBlock = 2;  // games per claim with logs

// Blocks a worker may play ahead of the delivery. While the block to be
// delivered next waits for a worker that the machine has descheduled, the
// others go on with these: a records run of every deal of 4 x 4 on 15 jobs
// of a busy machine took 0.8 to 0.9 times as long with 4 as with 2. Logs,
// which can be long, keep to 2.
constexpr std::uint64_t kBlocksAhead = 4;
constexpr std::uint64_t kLogBlocksAhead = 2;

// The count of one block: of a tallied run, kept until the blocks before
// it are counted; of a delivered run, of the games it delivers.
struct BlockCount final : GameTally {
  void add(const GameResult& game) override {
    tally.add(game);
    if (game.outcome == Outcome::never_ending) cycles.add(game);
  }
  void add_mirrored(const GameResult& game, const GameResult& mirror) override {
    tally.add_mirrored(game, mirror);
    if (game.outcome == Outcome::never_ending) {
      cycles.add(mirror);
      cycles.add(game);
    }
  }
  // A number counts only in the list of the longest games that end.
  bool needs_number(Outcome outcome, std::uint64_t battles) const override {
    return tally.might_keep(outcome, battles);
  }

  // Of a tallied run: the numbers counted, a prefix of the block, and
  // whether they are all of its numbers; the greatest number owed to them
  // (GamePlayer::take_owed), and the stretch of the counted prefix that
  // they joined (TallyStream::join).
  std::uint64_t games = 0;
  bool whole = false;
  std::uint64_t owed = 0;
  std::uint64_t stretch = 0;
  Tally tally;
  CycleCatalogue cycles;
};

// The games of one claim, in the order of their numbers; a slot of the window that is
// reused by every block that falls on it. Each has cache lines of its own,
// so that the workers filling neighbouring slots do not contend for one.
struct alignas(64) Block {
  std::vector<GameResult> results;
  std::vector<LogText> logs;  // one per game with logs, else empty
  // One per consumer with a writer: the text of the played games.
  std::vector<std::string> texts;
  BlockCount count;      // of the played games
  std::size_t done = 0;  // games played, a prefix of the block
  bool ready = false;    // handed back by its worker

  void release_logs() {
    for (LogText& log : logs) {
      std::free(log.data);
      log = LogText{};
    }
  }
};

class Stream {
  using Writers = std::vector<std::unique_ptr<GameWriter>>;

 public:
  Stream(const StreamPlan& plan, const GameSource& source, std::span<GameConsumer* const> consumers)
      : plan_(plan),
        consumers_(consumers),
        block_size_(plan.keep_logs
                        ? kLogBlock
                        : std::clamp<std::uint64_t>(plan.games / (32 * std::uint64_t{plan.jobs}), 1,
                                                    kMaxBlock)),
        blocks_((plan.games - 1) / block_size_ + 1),
        jobs_(static_cast<unsigned>(std::min<std::uint64_t>(plan.jobs, blocks_))),
        window_(std::min<std::uint64_t>(
            blocks_, (plan.keep_logs ? kLogBlocksAhead : kBlocksAhead) * std::uint64_t{jobs_} + 2)),
        writers_(jobs_) {
    for (unsigned k = 0; k < jobs_; ++k) {
      players_.push_back(source.player());
      players_.back()->stop_when(&halted_);
    }
    for (GameConsumer* c : consumers) {
      std::unique_ptr<GameWriter> first = c->writer();
      if (!first) {
        game_takers_.push_back(c);
        continue;
      }
      text_takers_.push_back(c);
      writers_[0].push_back(std::move(first));
      for (unsigned k = 1; k < jobs_; ++k) writers_[k].push_back(c->writer());
    }
    for (Block& b : window_) b.texts.resize(text_takers_.size());
  }

  ~Stream() {
    for (Block& b : window_) b.release_logs();
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  StreamTally run() {
    std::vector<std::thread> workers;
    try {
      for (unsigned k = 0; k < jobs_; ++k)
        workers.emplace_back([this, k] { guarded_work(*players_[k], writers_[k]); });
    } catch (...) {
      halt();
      for (std::thread& t : workers) t.join();
      throw;
    }
    deliver();
    halt();
    for (std::thread& t : workers) t.join();
    if (failure_) std::rethrow_exception(failure_);
    return std::move(counted_);
  }

 private:
  bool stop_requested() const {
    return plan_.stop != nullptr && plan_.stop->load(std::memory_order_relaxed) != 0;
  }

  std::uint64_t block_games(std::uint64_t b) const {
    return std::min<std::uint64_t>(block_size_, plan_.games - b * block_size_);
  }

  // A worker whose exception (no memory, say) stops the run and is thrown
  // again on the calling thread.
  void guarded_work(GamePlayer& player, const Writers& writers) {
    try {
      work(player, writers);
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      if (error_ == 0) error_ = EIO;  // ends the delivery; the exception is what is reported
      set_halted();
      block_back_.notify_one();
    }
  }

  // A worker: claims the next block while the window has room, plays it and
  // hands it back.
  void work(GamePlayer& player, const Writers& writers) {
    for (;;) {
      std::uint64_t b = 0;
      Block* block = nullptr;
      {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] {
          return halted_.load(std::memory_order_relaxed) || next_claim_ >= blocks_ ||
                 next_claim_ < next_deliver_ + window_.size();
        });
        if (halted_.load(std::memory_order_relaxed) || next_claim_ >= blocks_) return;
        b = next_claim_++;
        block = &window_[b % window_.size()];
      }
      const int error = play_block(player, writers, b, *block);
      std::lock_guard lock(mutex_);
      if (error != 0 && error_ == 0) error_ = error;
      block->ready = true;
      block_back_.notify_one();
      if (error != 0) return;
    }
  }

  int play_block(GamePlayer& player, const Writers& writers, std::uint64_t b, Block& block) {
    const auto n = static_cast<std::size_t>(block_games(b));
    block.results.resize(n);
    block.logs.resize(plan_.keep_logs ? n : 0);
    for (std::string& text : block.texts) text.clear();
    block.count.tally = Tally();
    block.count.cycles = CycleCatalogue();
    const std::uint64_t first = plan_.first + b * block_size_;
    // Counted in a local and stored once at the end, so that the worker does
    // not write the shared block line after every game.
    std::size_t done = 0;
    int error = 0;
    for (; done < n; ++done) {
      if (stop_requested() || halted_.load(std::memory_order_relaxed)) break;
      error = player.play(first + done, block.results[done],
                          plan_.keep_logs ? &block.logs[done] : nullptr);
      if (error == ECANCELED) {  // given up for the stop: the block ends before it
        error = 0;
        break;
      }
      if (error != 0) break;
      const GameResult& game = block.results[done];
      block.count.add(game);
      for (std::size_t t = 0; t < writers.size(); ++t) writers[t]->append(game, block.texts[t]);
    }
    block.done = done;
    return error;
  }

  // The calling thread: delivers the blocks in order, each game to every
  // consumer that takes games and each text to its consumer, and counts
  // them, until the end, an error or a stop.
  void deliver() {
    for (std::uint64_t b = 0; b < blocks_; ++b) {
      Block& block = window_[b % window_.size()];
      if (!await(b, block)) return;
      // The block is no longer its worker's: deliver its played prefix.
      for (std::size_t k = 0; k < block.done; ++k) {
        const std::string_view log = plan_.keep_logs
                                         ? std::string_view(block.logs[k].data, block.logs[k].size)
                                         : std::string_view();
        for (GameConsumer* c : game_takers_) {
          if (const int error = c->take(block.results[k], log); error != 0) {
            counted_.outcome.error = error;
            return;
          }
        }
      }
      for (std::size_t t = 0; t < text_takers_.size(); ++t) {
        if (const int error = text_takers_[t]->take_text(block.texts[t]); error != 0) {
          counted_.outcome.error = error;
          return;
        }
      }
      counted_.outcome.delivered += block.done;
      counted_.tally.merge(block.count.tally);
      counted_.cycles.merge(block.count.cycles);
      block.release_logs();
      if (block.done < block.results.size()) {  // its worker was stopped
        counted_.outcome.stopped = true;
        return;
      }
      std::lock_guard lock(mutex_);
      block.ready = false;
      ++next_deliver_;
      room_.notify_all();
    }
  }

  // Waits until block b is back from its worker. Returns false when the run
  // ends first: a player failed, or a stop came before b was claimed.
  bool await(std::uint64_t b, const Block& block) {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (block.ready) return true;
      if (error_ != 0) {
        counted_.outcome.error = error_;
        return false;
      }
      if (stop_requested()) set_halted();
      if (halted_.load(std::memory_order_relaxed) && b >= next_claim_) {
        counted_.outcome.stopped = true;
        return false;
      }
      if (block_back_.wait_for(lock, kIdlePeriod) == std::cv_status::timeout) {
        lock.unlock();
        for (GameConsumer* c : consumers_) c->idle();
        lock.lock();
      }
    }
  }

  // Stops every worker at its next game; the lock is held.
  void set_halted() {
    halted_.store(true, std::memory_order_relaxed);
    room_.notify_all();
  }

  void halt() {
    std::lock_guard lock(mutex_);
    set_halted();
  }

  const StreamPlan& plan_;
  std::span<GameConsumer* const> consumers_;
  const std::uint64_t block_size_;
  const std::uint64_t blocks_;
  const unsigned jobs_;
  std::vector<std::unique_ptr<GamePlayer>> players_;
  std::mutex mutex_;
  std::condition_variable room_;        // room in the window, or the end
  std::condition_variable block_back_;  // a block is back
  std::uint64_t next_claim_ = 0;        // blocks claimed: 0 to next_claim_ - 1
  std::uint64_t next_deliver_ = 0;      // blocks delivered
  std::atomic<bool> halted_{false};     // written under the lock, read without it by the players
  int error_ = 0;                       // from a player
  std::exception_ptr failure_;          // the first exception of a worker
  std::vector<Block> window_;           // block b waits in slot b % size
  // The consumers, in their order: those that take the games one by one,
  // and those whose texts the workers make, with each worker's writers
  // (writers_[k][t] makes the text of text_takers_[t] in worker k).
  std::vector<GameConsumer*> game_takers_;
  std::vector<GameConsumer*> text_takers_;
  std::vector<Writers> writers_;
  StreamTally counted_;  // what is delivered
};

// The counts of blocks of a tallied run.
struct Counts {
  Tally tally;
  CycleCatalogue cycles;

  void merge(const Counts& other) {
    tally.merge(other.tally);
    cycles.merge(other.cycles);
  }
  void merge(const BlockCount& block) {
    tally.merge(block.tally);
    cycles.merge(block.cycles);
  }
};

// What one worker of a tallied run has counted, on cache lines of its own:
// the blocks of stretches that ended before it took them (kept), and those
// of the stretch that was still open then (open, of stretch open_stretch).
// A stretch is the run of blocks between two ends of the counted prefix
// that owe nothing (see TallyStream::join).
struct alignas(64) WorkerCount {
  Counts kept;
  Counts open;
  std::uint64_t open_stretch = 0;
  bool has_open = false;
};

class TallyStream {
 public:
  TallyStream(const StreamPlan& plan, const GameSource& source,
              const std::function<void(std::uint64_t)>& progress)
      : plan_(plan),
        progress_(progress),
        block_size_(std::clamp<std::uint64_t>(plan.games / (32 * std::uint64_t{plan.jobs}), 1,
                                              kMaxTallyBlock)),
        blocks_((plan.games - 1) / block_size_ + 1),
        jobs_(static_cast<unsigned>(std::min<std::uint64_t>(plan.jobs, blocks_))),
        counts_(jobs_) {
    for (unsigned k = 0; k < jobs_; ++k) {
      players_.push_back(source.player());
      players_.back()->stop_when(&halted_);
    }
  }

  StreamTally run() {
    std::vector<std::thread> workers;
    try {
      for (unsigned k = 0; k < jobs_; ++k)
        workers.emplace_back([this, k] { guarded_work(*players_[k], counts_[k]); });
    } catch (...) {
      halted_.store(true, std::memory_order_relaxed);
      for (std::thread& t : workers) t.join();
      throw;
    }
    watch(static_cast<unsigned>(workers.size()));
    for (std::thread& t : workers) t.join();
    if (failure_) std::rethrow_exception(failure_);

    StreamTally out;
    out.outcome.delivered = kept_;
    out.outcome.error = error_;
    out.outcome.stopped = error_ == 0 && kept_ < plan_.games;
    for (WorkerCount& c : counts_) {
      out.tally.merge(c.kept.tally);
      out.cycles.merge(c.kept.cycles);
      if (c.has_open && c.open_stretch < stretch_) {
        out.tally.merge(c.open.tally);
        out.cycles.merge(c.open.cycles);
      }
    }
    return out;
  }

 private:
  bool stop_requested() const {
    return plan_.stop != nullptr && plan_.stop->load(std::memory_order_relaxed) != 0;
  }

  // The calling thread: waits for the workers, stopping them when the flag
  // is raised, and reports progress once a period.
  void watch(unsigned started) {
    std::unique_lock lock(mutex_);
    for (;;) {
      const bool over =
          worker_done_.wait_for(lock, kProgressPeriod, [&] { return finished_ == started; });
      if (over) return;
      if (stop_requested()) halted_.store(true, std::memory_order_relaxed);
      if (progress_) {
        const std::uint64_t counted = counted_;
        lock.unlock();
        progress_(counted);
        lock.lock();
      }
    }
  }

  void guarded_work(GamePlayer& player, WorkerCount& mine) {
    try {
      work(player, mine);
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      if (error_ == 0) error_ = EIO;  // the exception is what is reported
      halted_.store(true, std::memory_order_relaxed);
    }
    std::lock_guard lock(mutex_);
    ++finished_;
    worker_done_.notify_one();
  }

  bool halted() const { return halted_.load(std::memory_order_relaxed) || stop_requested(); }

  void work(GamePlayer& player, WorkerCount& mine) {
    const std::uint64_t batch = std::max<std::uint64_t>(player.count_batch(), 1);
    auto block = std::make_unique<BlockCount>();
    GameResult game;
    std::vector<std::unique_ptr<BlockCount>> counted;
    for (;;) {
      if (halted()) return;
      const std::uint64_t b = next_claim_.fetch_add(1, std::memory_order_relaxed);
      if (b >= blocks_) return;
      const std::uint64_t n = std::min<std::uint64_t>(block_size_, plan_.games - b * block_size_);
      const std::uint64_t first = plan_.first + b * block_size_;
      block->tally = Tally();
      block->cycles = CycleCatalogue();
      std::uint64_t done = 0;
      int error = 0;
      while (done < n) {
        if (halted()) break;
        const std::uint64_t run = std::min(batch, n - done);
        error = player.count_run(first + done, run, game, *block);
        if (error == ECANCELED) {  // given up for the stop, nothing of it counted
          error = 0;
          break;
        }
        if (error != 0) break;
        done += run;
      }
      block->games = done;
      block->whole = done == n;
      block->owed = player.take_owed();
      std::uint64_t stretch = 0;
      {
        std::lock_guard lock(mutex_);
        if (error != 0 && error_ == 0) error_ = error;
        if (error != 0) halted_.store(true, std::memory_order_relaxed);
        waiting_.emplace(b, std::move(block));
        join(counted);
        stretch = stretch_;
      }
      // Blocks of a stretch that has ended are kept; so is what this worker
      // holds of an open stretch once that stretch has ended.
      if (mine.has_open && mine.open_stretch < stretch) {
        mine.kept.merge(mine.open);
        mine.open = Counts();
        mine.has_open = false;
      }
      for (const std::unique_ptr<BlockCount>& c : counted) {
        if (c->stretch < stretch) {
          mine.kept.merge(*c);
        } else {
          mine.open.merge(*c);
          mine.open_stretch = c->stretch;
          mine.has_open = true;
        }
      }
      if (counted.empty()) {
        block = std::make_unique<BlockCount>();
      } else {
        block = std::move(counted.back());
        counted.clear();
      }
      if (error != 0) return;
    }
  }

  // Moves the blocks that now follow the counted prefix into it (and into
  // counted, for the caller to add up), each marked with its stretch: the
  // count of ends of the prefix before it that owe nothing, where no
  // number counted up to the end is owed by a number after it. Such an
  // end is where a stopped run keeps what it has counted. The lock is held.
  void join(std::vector<std::unique_ptr<BlockCount>>& counted) {
    while (!closed_) {
      const auto next = waiting_.find(frontier_);
      if (next == waiting_.end()) break;
      BlockCount& c = *next->second;
      c.stretch = stretch_;
      counted_ += c.games;
      owed_ = std::max(owed_, c.owed);
      // The prefix's end, first + counted_ - 1, written so that a run up to
      // the last number does not wrap.
      if (c.games > 0 && owed_ <= plan_.first + (counted_ - 1)) {
        ++stretch_;
        kept_ = counted_;
      }
      if (c.whole) {
        ++frontier_;
      } else {
        closed_ = true;
      }
      counted.push_back(std::move(next->second));
      waiting_.erase(next);
    }
  }

  static constexpr auto kProgressPeriod = std::chrono::milliseconds(100);

  const StreamPlan& plan_;
  const std::function<void(std::uint64_t)>& progress_;
  const std::uint64_t block_size_;
  const std::uint64_t blocks_;
  const unsigned jobs_;
  std::vector<std::unique_ptr<GamePlayer>> players_;
  std::vector<WorkerCount> counts_;
  std::atomic<std::uint64_t> next_claim_{0};
  std::atomic<bool> halted_{false};
  std::mutex mutex_;
  std::condition_variable worker_done_;
  unsigned finished_ = 0;
  // The counted prefix: blocks 0 to frontier_ - 1, and frontier_ itself
  // when closed_ (played only in part, so that nothing after it counts).
  std::uint64_t frontier_ = 0;
  bool closed_ = false;
  std::uint64_t counted_ = 0;  // games in the counted prefix
  std::uint64_t owed_ = 0;     // the greatest number owed to the counted prefix, 0 for none
  std::uint64_t stretch_ = 0;  // ends of the counted prefix so far that owe nothing
  std::uint64_t kept_ = 0;     // games up to the last of them
  std::map<std::uint64_t, std::unique_ptr<BlockCount>> waiting_;  // finished, not yet counted
  int error_ = 0;
  std::exception_ptr failure_;
};

}  // namespace

StreamTally tally_games(const StreamPlan& plan, const GameSource& source,
                        const std::function<void(std::uint64_t)>& progress) {
  return TallyStream(plan, source, progress).run();
}

StreamTally run_games(const StreamPlan& plan, const GameSource& source,
                      std::span<GameConsumer* const> consumers) {
  return Stream(plan, source, consumers).run();
}

}  // namespace warlab
