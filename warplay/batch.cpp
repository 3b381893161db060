#include "batch.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "one_game.h"
#include "random.h"
#include "streams.h"

namespace warplay {

namespace {

constexpr auto kProgressPeriod = std::chrono::milliseconds(100);

// One game's finished log, waiting for its turn to be written.
struct LogSlot {
  char* data = nullptr;  // from open_memstream; released with free
  size_t size = 0;
  bool ready = false;
};

class Batch {
 public:
  explicit Batch(const BatchPlan& plan)
      : plan_(plan),
        jobs_(plan.jobs < plan.games ? plan.jobs : static_cast<unsigned>(plan.games)),
        window_(plan.log != nullptr ? 4 * static_cast<std::size_t>(jobs_) : 0),
        tallies_(jobs_) {}

  BatchOutcome run() {
    std::vector<std::thread> workers;
    try {
      for (unsigned k = 0; k < jobs_; ++k) workers.emplace_back([this, k] { work(tallies_[k]); });
    } catch (...) {
      halt(0);
      for (std::thread& t : workers) t.join();
      throw;
    }
    if (plan_.log != nullptr) {
      write_logs();
    } else {
      watch();
    }
    for (std::thread& t : workers) t.join();
    for (LogSlot& slot : window_) std::free(slot.data);  // left over after a stop

    BatchOutcome outcome;
    for (const Tally& t : tallies_) outcome.tally.merge(t);
    outcome.error = error_;
    if (plan_.progress && error_ == 0) plan_.progress(plan_.games);
    return outcome;
  }

 private:
  // A worker: claims the next game while the log window has room, plays it
  // and hands its log over.
  void work(Tally& tally) {
    FILE* null_log = plan_.log == nullptr ? open_null_stream() : nullptr;
    if (plan_.log == nullptr && null_log == nullptr) return halt(ENOMEM);
    for (;;) {
      std::uint64_t index;
      {
        std::unique_lock lock(mutex_);
        claimable_.wait(lock, [this] {
          return stop_ || next_claim_ > plan_.games || window_.empty() ||
                 next_claim_ - next_write_ < window_.size();
        });
        if (stop_ || next_claim_ > plan_.games) break;
        index = next_claim_++;
      }
      LogSlot slot;
      FILE* log = null_log;
      if (plan_.log != nullptr && (log = open_memstream(&slot.data, &slot.size)) == nullptr) {
        halt(ENOMEM);
        break;
      }
      GameResult result = play_seed(game_seed(plan_.seed, index), log);
      if (plan_.log != nullptr) std::fclose(log);
      result.index = index;
      tally.add(result);
      std::lock_guard lock(mutex_);
      ++done_;
      if (!window_.empty()) {
        slot.ready = true;
        window_[index % window_.size()] = slot;
      }
      finished_.notify_one();
    }
    if (null_log != nullptr) std::fclose(null_log);
  }

  // The calling thread with a log: writes the logs in game order.
  void write_logs() {
    for (std::uint64_t index = 1; index <= plan_.games; ++index) {
      LogSlot slot;
      {
        std::unique_lock lock(mutex_);
        LogSlot& waiting = window_[index % window_.size()];
        while (!waiting.ready && !stop_) {
          finished_.wait_for(lock, kProgressPeriod);
          report(lock);
        }
        if (!waiting.ready) return;  // stopped
        slot = waiting;
        waiting = LogSlot{};
        ++next_write_;
        claimable_.notify_all();
        report(lock);
      }
      std::fwrite(slot.data, 1, slot.size, plan_.log);
      std::free(slot.data);
      if (std::ferror(plan_.log)) return halt(errno != 0 ? errno : EIO);
    }
  }

  // The calling thread without a log: only reports progress.
  void watch() {
    std::unique_lock lock(mutex_);
    while (done_ < plan_.games && !stop_) {
      finished_.wait_for(lock, kProgressPeriod);
      report(lock);
    }
  }

  // Passes the count of finished games to the progress callback, outside
  // the lock.
  void report(std::unique_lock<std::mutex>& lock) {
    if (!plan_.progress) return;
    const std::uint64_t done = done_;
    lock.unlock();
    plan_.progress(done);
    lock.lock();
  }

  // Stops every worker at its next claim; error 0 stops without an error.
  void halt(int error) {
    std::lock_guard lock(mutex_);
    if (error_ == 0) error_ = error;
    stop_ = true;
    claimable_.notify_all();
    finished_.notify_one();
  }

  const BatchPlan& plan_;
  const unsigned jobs_;
  std::mutex mutex_;
  std::condition_variable claimable_;  // room in the window, or the end
  std::condition_variable finished_;   // a game is done, or the end
  std::uint64_t next_claim_ = 1;
  std::uint64_t next_write_ = 1;
  std::uint64_t done_ = 0;
  bool stop_ = false;
  int error_ = 0;
  std::vector<LogSlot> window_;  // game i's log waits in slot i % size
  std::vector<Tally> tallies_;   // one per worker
};

}  // namespace

BatchOutcome run_games(const BatchPlan& plan) { return Batch(plan).run(); }

}  // namespace warplay
