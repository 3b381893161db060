// warplay: the War laboratory at the terminal. It reads the command line
// into options (options.cpp), picks the mode, and runs it through the
// laboratory library: one game with its whole log, one game's closing line,
// a shuffled deck, a run of many games or of every deal with its outputs, or
// the merge of the results of a run's shards. Its own parts are the options
// table, the progress bar, the stop signals and the exit statuses.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decks/deck.h"
#include "decks/deck_files.h"
#include "options.h"
#include "output.h"
#include "outputs/closing_line.h"
#include "outputs/outputs.h"
#include "progress.h"
#include "results/run_result.h"
#include "runs/cpus.h"
#include "runs/one_game.h"
#include "runs/run.h"

namespace {

using warlab::OutputFile;
using warplay::Mode;
using warplay::Options;

// ---- Signals ----------------------------------------------------------------

// The signal that asked a run to stop, or 0.
std::atomic<int> g_stop{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

extern "C" void note_stop(int signal) { g_stop.store(signal, std::memory_order_relaxed); }

void catch_stop_signals() {
  struct sigaction action {};
  action.sa_handler = note_stop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// ---- Exit statuses and messages ----------------------------------------------

int write_error(int error) { return progsupport::report_write_error("warplay", error); }

int refuse(const std::string& why) {
  std::fprintf(stderr, "warplay: %s\n", why.c_str());
  return 2;
}

// Exit status 2 after "cannot write" for an output file that could not be
// made, 1 after a write error.
int output_failure(const warlab::OutputError& failure) {
  if (failure.opening)
    return refuse("cannot write '" + failure.name + "': " + std::strerror(failure.error));
  return write_error(failure.error);
}

void put(const std::string& text, OutputFile& out) {
  std::fwrite(text.data(), 1, text.size(), out.stream());
}

// ---- Decks ------------------------------------------------------------------

struct QueueFree {
  void operator()(queue* q) const { queue_free(q); }
};
using DeckQueue = std::unique_ptr<queue, QueueFree>;

// The decks of the command line, read before any output is made, so that
// an output file that is also a deck file is read before it is overwritten.
struct Decks {
  DeckQueue files;               // the cards of the deck files, for a game of them
  std::vector<card> deck_cards;  // the cards of --deck

  // Returns 0, or the exit status after a message.
  int read(const Options& o) {
    if (o.decks.empty() && !o.deck_file) return 0;
    DeckQueue deck(new_queue());
    const warlab::LoadedDecks loaded = warlab::load_decks(
        o.deck_file ? std::vector<std::string>{*o.deck_file} : o.decks, deck.get());
    if (!loaded.problem.empty()) {
      std::fprintf(stderr, "%s\n", loaded.problem.c_str());
      return 2;
    }
    if (!loaded.warning.empty()) std::fprintf(stderr, "%s\n", loaded.warning.c_str());
    if (o.deck_file) {
      for (const node* n = deck->front; n != nullptr; n = n->next) deck_cards.push_back(n->data);
    } else {
      files = std::move(deck);
    }
    return 0;
  }

  // The deck a run or a seeded game plays: the standard deck, the deck of
  // --ranks and --suits, or the cards of --deck.
  std::vector<card> chosen(const Options& o) const {
    if (o.deck_file) return deck_cards;
    return o.shaped ? warlab::standard_cards(o.ranks, o.suits) : warlab::standard_deck();
  }
};

std::string deck_options_of(const Options& o) {
  if (o.deck_file) return "--deck '" + *o.deck_file + "'";
  if (o.shaped) return "--ranks " + std::to_string(o.ranks) + " --suits " + std::to_string(o.suits);
  return "";
}

// ---- Outputs ----------------------------------------------------------------

// The outputs of a run or a merge, made from the options: the summary on
// standard output first, then each that the options ask for.
struct RunOutputs {
  std::vector<std::unique_ptr<warlab::RunOutput>> all;
  std::vector<warlab::GameConsumer*> consumers;

  RunOutputs(const Options& o, std::vector<warlab::Destination>& destinations, OutputFile& out,
             const warlab::Run* run) {
    all.push_back(std::make_unique<warlab::SummaryOutput>(out));
    for (std::size_t i = 0; i < o.outputs.size(); ++i)
      all.push_back(o.outputs[i].make(std::move(destinations[i]), run));
    for (const auto& output : all) {
      if (output->takes_games()) consumers.push_back(output.get());
    }
  }

  warlab::OutputError start() {
    for (const auto& output : all) {
      if (warlab::OutputError failure = output->start()) return failure;
    }
    return {};
  }

  warlab::OutputError finish(const warlab::RunResult& result, const warlab::Stop& stop) {
    for (const auto& output : all) {
      if (warlab::OutputError failure = output->finish(result, stop)) return failure;
    }
    return {};
  }

  // Closes every output; the errno of the first that failed, or 0.
  int close() {
    int first = 0;
    for (const auto& output : all) {
      const int error = output->close();
      if (first == 0) first = error;
    }
    return first;
  }
};

// The destinations of the options' outputs. Those written while a run plays
// are made at once, before the run is checked and played.
int make_destinations(const Options& o, OutputFile& out,
                      std::vector<warlab::Destination>& destinations) {
  for (const warplay::OutputChoice& choice : o.outputs) {
    destinations.emplace_back(choice.file, out);
    if (choice.streams) {
      if (warlab::OutputError failure = destinations.back().open()) return output_failure(failure);
    }
  }
  return 0;
}

// ---- Modes ------------------------------------------------------------------

warlab::Plan plan_of(const Options& o, const Decks& decks) {
  warlab::Plan plan;
  plan.kind = o.mode == Mode::games ? warlab::RunKind::games : warlab::RunKind::all_deals;
  plan.rules = o.rules;
  plan.deck = decks.chosen(o);
  plan.deck_options = deck_options_of(o);
  plan.seed = o.seed;
  plan.first = o.first;
  plan.count = o.mode == Mode::games ? o.games : o.deals;
  plan.shard = o.shard;
  plan.shards = o.shards;
  plan.jobs = o.jobs;
  plan.keep_logs = o.log.has_value();
  return plan;
}

// A run of many games or deals. Returns the exit status; sets error to the
// errno of a failure that stopped it, and closed to that of the first output
// that could not be closed.
int play_run(const Options& o, const Decks& decks, OutputFile& out,
             std::vector<warlab::Destination>& destinations, int& error, int& closed) {
  std::string why;
  const std::optional<warlab::Run> run = warlab::Run::prepare(plan_of(o, decks), why);
  if (!run) return refuse(why);
  RunOutputs outputs(o, destinations, out, &*run);
  if (warlab::OutputError failure = outputs.start()) return output_failure(failure);

  std::unique_ptr<warplay::ProgressBar> bar;
  warlab::RunControl control;
  control.stop = &g_stop;
  if (run->count() > 0 && warplay::can_draw_progress(STDERR_FILENO)) {
    bar = std::make_unique<warplay::ProgressBar>(stderr, run->count());
    control.progress = [&bar](std::uint64_t done) { bar->show(done); };
  }
  if (run->count() > 0) catch_stop_signals();
  const warlab::RunReport report = run->play(outputs.consumers, control);
  if (bar) bar->clear();
  int status = 0;
  if (report.error != 0) {
    error = report.error;
    status = 1;
  } else if (warlab::OutputError failure = outputs.finish(report.result, report.stop)) {
    status = output_failure(failure);
  } else if (report.stop.interrupted) {
    status = 128 + g_stop.load();
  }
  closed = outputs.close();
  return status;
}

// Merges the JSON results of the shards of a run.
int merge_runs(const Options& o, OutputFile& out, std::vector<warlab::Destination>& destinations) {
  std::vector<warlab::RunResult> parts;
  for (const std::string& name : o.merge_inputs) {
    std::string text;
    if (const int error = warlab::read_whole_file(name, text); error != 0)
      return refuse("cannot read '" + name + "': " + std::strerror(error));
    std::string why;
    std::optional<warlab::RunResult> part = warlab::from_json(text, why);
    if (!part) return refuse("'" + name + "': " + why);
    parts.push_back(std::move(*part));
  }
  std::string why;
  const std::optional<warlab::RunResult> merged = warlab::merge_results(parts, o.merge_inputs, why);
  if (!merged) return refuse("cannot merge: " + why);
  RunOutputs outputs(o, destinations, out, nullptr);
  int status = 0;
  if (warlab::OutputError failure = outputs.finish(*merged, warlab::Stop{}))
    status = output_failure(failure);
  outputs.close();
  return status;
}

// The closing line of one game, played without a log.
void print_result(const Options& o, const Decks& decks, OutputFile& out) {
  std::vector<fastwar::Face> faces;
  if (decks.files) {
    for (const node* n = decks.files->front; n != nullptr; n = n->next)
      faces.push_back(n->data.face);
  } else {
    for (const card& c : warlab::shuffled(decks.chosen(o), o.seed)) faces.push_back(c.face);
  }
  put(warlab::closing_line(warlab::play_result(faces, o.rules, o.seed)), out);
}

// One game with its log, of the deck files or of the shuffled deck.
void play_logged(const Options& o, Decks& decks, OutputFile& log) {
  // playwar cannot be told to stop, so a failed write ends the process.
  log.end_process_on_failure("warplay");
  if (!decks.files) {
    decks.files.reset(new_queue());
    warlab::append_cards(warlab::shuffled(decks.chosen(o), o.seed), decks.files.get());
  }
  warlab::play_deck(decks.files.get(), log.stream());
}

// What --check checks beyond the command line and the decks: that a run
// can be prepared, and that every output file's folder can take a new file.
// Makes nothing.
int check_only(const Options& o, const Decks& decks) {
  if (o.mode == Mode::games || o.mode == Mode::all_deals) {
    std::string why;
    if (!warlab::Run::prepare(plan_of(o, decks), why)) return refuse(why);
  }
  for (const warplay::OutputChoice& choice : o.outputs) {
    if (choice.file == "-") continue;
    if (const int error = warlab::can_create(choice.file); error != 0)
      return refuse("cannot write '" + choice.file + "': " + std::strerror(error));
  }
  return 0;
}

int run(const Options& o) {
  Decks decks;
  if (const int status = decks.read(o); status != 0) return status;
  if (o.check) return check_only(o, decks);
  const std::unique_ptr<OutputFile> out = OutputFile::standard();
  if (!out) return write_error(ENOMEM);
  std::vector<warlab::Destination> destinations;
  int status = make_destinations(o, *out, destinations);
  int error = 0;   // a failure that stopped a run
  int closed = 0;  // the first output file that could not be written out
  if (status == 0) {
    switch (o.mode) {
      case Mode::print_deck:
        put(warlab::deck_text(warlab::shuffled(decks.chosen(o), o.seed)), *out);
        break;
      case Mode::games:
      case Mode::all_deals:
        status = play_run(o, decks, *out, destinations, error, closed);
        break;
      case Mode::merge:
        status = merge_runs(o, *out, destinations);
        break;
      case Mode::result:
        print_result(o, decks, *out);
        break;
      case Mode::deck_game:
      case Mode::seeded_game:
        play_logged(o, decks, destinations.empty() ? *out : destinations.front().out());
        if (!destinations.empty()) closed = destinations.front().close();
        break;
    }
  }
  // A failed write to a stream outranks what it made go wrong later: the
  // files first, then standard output, then what stopped a run.
  if (closed != 0) return write_error(closed);
  if (const int failure = out->finish(); failure != 0) return write_error(failure);
  if (error != 0) return write_error(error);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const warplay::Command command = warplay::parse_command_line(argc, argv, warlab::usable_cpus());
  if (!command.run) {
    std::fputs(command.err.c_str(), stderr);
    if (!command.out.empty()) {
      std::unique_ptr<OutputFile> out = OutputFile::standard();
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
