// warplay: plays War games through the battlesim engine, one with its whole
// log, or many with a summary.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "batch.h"
#include "deck_files.h"
#include "one_game.h"
#include "options.h"
#include "progress.h"
#include "shuffled_deck.h"
#include "streams.h"
#include "summary.h"

namespace {

using warplay::Options;
using warplay::Output;

int write_error(int error) {
  std::fprintf(stderr, "warplay: write error: %s\n", std::strerror(error));
  return 1;
}

// Writes the text whole to out's stream.
void put(const std::string& text, Output& out) { std::fwrite(text.data(), 1, text.size(), out.stream()); }

// Plays the run of many games; returns 0, or the errno that stopped it.
int play_many(const Options& o, FILE* log, Output& out) {
  warplay::BatchPlan plan;
  plan.seed = o.seed;
  plan.games = o.games;
  plan.jobs = o.jobs;
  plan.log = log;
  std::unique_ptr<warplay::ProgressBar> bar;
  if (isatty(STDERR_FILENO)) {
    bar = std::make_unique<warplay::ProgressBar>(stderr, o.games);
    plan.progress = [&bar](std::uint64_t done) { bar->show(done); };
  }
  const warplay::BatchOutcome outcome = warplay::run_games(plan);
  if (bar) bar->clear();
  if (outcome.error != 0) return outcome.error;
  put(warplay::format_summary(outcome.tally, o.seed), out);
  return 0;
}

struct QueueFree {
  void operator()(queue* q) const { queue_free(q); }
};
using DeckQueue = std::unique_ptr<queue, QueueFree>;

int run(const Options& o) {
  for (const std::string& name : o.decks) {
    const std::string problem = warplay::check_readable(name);
    if (!problem.empty()) {
      std::fprintf(stderr, "%s\n", problem.c_str());
      return 2;
    }
  }
  // The decks are read before the log is opened, so that a log file that is
  // also a deck file is played before it is overwritten.
  DeckQueue deck;
  if (!o.decks.empty()) {
    deck.reset(new_queue());
    warplay::read_decks(o.decks, deck.get());
  }
  std::unique_ptr<Output> log_file;
  if (o.log) {
    int error = 0;
    log_file = Output::create(*o.log, error);
    if (!log_file) {
      std::fprintf(stderr, "warplay: cannot write '%s': %s\n", o.log->c_str(), std::strerror(error));
      return 2;
    }
  }
  std::unique_ptr<Output> out = Output::standard();
  if (!out) return write_error(ENOMEM);

  int error = 0;
  if (o.print_deck) {
    put(warplay::deck_text(warplay::shuffled_deck(o.seed)), *out);
  } else if (o.games > 0) {
    error = play_many(o, log_file ? log_file->stream() : nullptr, *out);
  } else {
    FILE* log = log_file ? log_file->stream() : out->stream();
    if (deck) {
      warplay::play_deck(deck.get(), log);
    } else {
      warplay::play_seed(o.seed, log);
    }
  }
  // A failed write to a stream outranks what it made go wrong later.
  const int log_error = log_file ? log_file->finish() : 0;
  const int out_error = out->finish();
  if (log_error != 0) return write_error(log_error);
  if (out_error != 0) return write_error(out_error);
  if (error != 0) return write_error(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const warplay::Command command = warplay::parse_command_line(argc, argv);
  if (!command.run) {
    std::fputs(command.err.c_str(), stderr);
    if (!command.out.empty()) {
      std::unique_ptr<Output> out = Output::standard();
      if (!out) return write_error(ENOMEM);
      put(command.out, *out);
      if (const int error = out->finish(); error != 0) return write_error(error);
    }
    return command.status;
  }
  try {
    return run(command.options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "warplay: %s\n", e.what());
    return 1;
  }
}
