// warplay: plays War games: one with its whole log through the battlesim
// engine, one game's closing line, or many games with a summary, per-game
// records and logs.
#include <unistd.h>

#include <algorithm>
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

#include "all_deals.h"
#include "consumers.h"
#include "cpus.h"
#include "deck_files.h"
#include "engine.h"
#include "game_stream.h"
#include "one_game.h"
#include "options.h"
#include "output.h"
#include "plot.h"
#include "progress.h"
#include "run_result.h"
#include "seeded_games.h"
#include "shuffled_deck.h"
#include "streams.h"
#include "summary.h"

namespace {

using warplay::Mode;
using warplay::Options;
using warplay::Output;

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

int write_error(int error) { return progsupport::report_write_error("warplay", error); }

// Writes the text whole to out's stream.
void put(const std::string& text, Output& out) {
  std::fwrite(text.data(), 1, text.size(), out.stream());
}

struct QueueFree {
  void operator()(queue* q) const { queue_free(q); }
};
using DeckQueue = std::unique_ptr<queue, QueueFree>;

// The program's outputs: standard output, and the files the options name
// ("-" being standard output), all made before anything is played.
struct Outputs {
  std::unique_ptr<Output> out;
  std::unique_ptr<Output> log_file;
  std::unique_ptr<Output> records_file;
  Output* log = nullptr;
  Output* records = nullptr;

  // Returns 0, or the exit status after a message.
  int open(const Options& o) {
    out = Output::standard();
    if (!out) return write_error(ENOMEM);
    if (int status = open_named(o.log, log_file, log); status != 0) return status;
    return open_named(o.records, records_file, records);
  }

  // Finishes every stream; returns 0, or the errno of the first failure,
  // files before standard output (a failed write outranks what it made go
  // wrong later).
  int finish() {
    const int log_error = log_file ? log_file->finish() : 0;
    const int records_error = records_file ? records_file->finish() : 0;
    const int out_error = out->finish();
    return log_error != 0 ? log_error : records_error != 0 ? records_error : out_error;
  }

 private:
  int open_named(const std::optional<std::string>& name, std::unique_ptr<Output>& file,
                 Output*& to) {
    if (!name) return 0;
    if (*name == "-") {
      to = out.get();
      return 0;
    }
    int error = 0;
    file = Output::create(*name, error);
    if (!file) {
      std::fprintf(stderr, "warplay: cannot write '%s': %s\n", name->c_str(), std::strerror(error));
      return 2;
    }
    to = file.get();
    return 0;
  }
};

// The line playwar closes a game with, for a result of the compact engine;
// its counts are ints that wrap, as playwar's are.
std::string closing_line(const fastwar::Result& r) {
  const auto as_int = [](std::uint64_t n) { return static_cast<int>(static_cast<unsigned>(n)); };
  char line[160];
  switch (r.outcome) {
    case fastwar::Outcome::player1:
    case fastwar::Outcome::player2:
      std::snprintf(line, sizeof line, "P%d wins %d battles %d wars\n",
                    r.outcome == fastwar::Outcome::player1 ? 1 : 2, as_int(r.battles),
                    as_int(r.wars));
      break;
    case fastwar::Outcome::endless:
      std::snprintf(line, sizeof line,
                    "Draw after %d battles %d wars: the game repeats every %d battles\n",
                    as_int(r.battles), as_int(r.wars), as_int(r.period));
      break;
    case fastwar::Outcome::drawn:
      std::snprintf(line, sizeof line, "Draw after %d battles %d wars: both hands are empty\n",
                    as_int(r.battles), as_int(r.wars));
      break;
    case fastwar::Outcome::unfinished:
      std::snprintf(line, sizeof line,
                    "Unfinished after %d battles %d wars: the battle limit was reached\n",
                    as_int(r.battles), as_int(r.wars));
      break;
  }
  return line;
}

// The faces of the cards of deck, front first; deck ends empty.
std::vector<fastwar::Face> take_faces(queue* deck) {
  std::vector<fastwar::Face> faces;
  for (const node* n = deck->front; n != nullptr; n = n->next) faces.push_back(n->data.face);
  while (!queue_empty(deck)) queue_remove(deck);
  return faces;
}

// The deck a run or a seeded game plays: the standard deck, the deck of
// --ranks and --suits, or the cards of --deck (already read into file_cards).
std::vector<card> deck_of(const Options& o, const std::vector<card>& file_cards) {
  if (o.deck_file) return file_cards;
  return o.shaped ? warplay::standard_cards(o.ranks, o.suits) : warplay::standard_deck();
}

std::string deck_options_of(const Options& o) {
  if (o.deck_file) return "--deck '" + *o.deck_file + "'";
  if (o.shaped) return "--ranks " + std::to_string(o.ranks) + " --suits " + std::to_string(o.suits);
  return "";
}

// Writes text to the named output ("-" being standard output); returns 0,
// or the exit status after a message.
int write_named(const std::string& name, const std::string& text, Outputs& outputs) {
  if (name == "-") {
    put(text, *outputs.out);
    return 0;
  }
  int error = 0;
  std::unique_ptr<Output> file = Output::create(name, error);
  if (!file) {
    std::fprintf(stderr, "warplay: cannot write '%s': %s\n", name.c_str(), std::strerror(error));
    return 2;
  }
  put(text, *file);
  if (const int failure = file->finish(); failure != 0) return write_error(failure);
  return 0;
}

// The summary on standard output, and the JSON and plot the options ask
// for. Returns 0, or the exit status after a message.
int report(const warplay::RunResult& result, const warplay::Stop& stop, const Options& o,
           Outputs& outputs) {
  put(warplay::format_summary(result, stop), *outputs.out);
  if (o.json) {
    if (const int status = write_named(*o.json, warplay::to_json(result), outputs); status != 0)
      return status;
  }
  if (o.plot) {
    if (const int status = write_named(*o.plot, warplay::plot_of(result), outputs); status != 0)
      return status;
  }
  return 0;
}

// Plays a run of many games or deals; returns the exit status, or sets
// error to the errno of a failure that stopped it.
int play_run(const Options& o, const std::vector<card>& file_cards, Outputs& outputs, int& error) {
  warplay::RunResult result;
  warplay::RunSetup& setup = result.setup;
  setup.kind = o.mode == Mode::games ? warplay::RunKind::games : warplay::RunKind::all_deals;
  setup.rules = o.rules;
  setup.deck = deck_of(o, file_cards);
  setup.deck_options = deck_options_of(o);
  setup.seed = o.seed;

  std::optional<warplay::DealSpace> space;
  std::unique_ptr<warplay::GameSource> source;
  if (setup.kind == warplay::RunKind::games) {
    setup.first = o.first;
    setup.last = o.first + o.games - 1;
    source =
        std::make_unique<warplay::SeededGames>(setup.deck, o.seed, outputs.log != nullptr, o.rules);
  } else {
    std::sort(setup.deck.begin(), setup.deck.end(), [](const card& a, const card& b) {
      return a.face != b.face ? a.face < b.face : a.suit < b.suit;
    });
    std::vector<fastwar::Face> faces;
    for (const card& c : setup.deck) faces.push_back(c.face);
    std::string why;
    space = warplay::DealSpace::of(faces, why);
    if (!space) {
      std::fprintf(stderr, "warplay: --all-deals: %s\n", why.c_str());
      return 2;
    }
    if (o.first > space->count() || (o.games != 0 && o.games - 1 > space->count() - o.first)) {
      std::fprintf(stderr,
                   "warplay: the deck has %llu deals; --first and --deals go past the last\n",
                   static_cast<unsigned long long>(space->count()));
      return 2;
    }
    setup.first = o.first;
    setup.last = o.games != 0 ? o.first + o.games - 1 : space->count();
    source = std::make_unique<warplay::AllDeals>(*space, o.rules);
  }
  const warplay::Range part = warplay::shard_of(setup.first, setup.last, o.shard, o.shards);
  const std::uint64_t count = part.first <= part.last ? part.last - part.first + 1 : 0;

  warplay::TallyConsumer tally;
  warplay::CycleConsumer cycles;
  std::vector<warplay::GameConsumer*> consumers;
  std::unique_ptr<warplay::LogWriter> log;
  std::unique_ptr<warplay::RecordsWriter> records;
  std::unique_ptr<warplay::ProgressBar> bar;
  std::unique_ptr<warplay::ProgressConsumer> progress;
  if (outputs.log != nullptr)
    consumers.push_back((log = std::make_unique<warplay::LogWriter>(*outputs.log)).get());
  if (outputs.records != nullptr) {
    records = std::make_unique<warplay::RecordsWriter>(*outputs.records, space ? &*space : nullptr);
    consumers.push_back(records.get());
  }
  consumers.push_back(&tally);
  consumers.push_back(&cycles);
  if (count > 0 && warplay::can_draw_progress(STDERR_FILENO)) {
    bar = std::make_unique<warplay::ProgressBar>(stderr, count);
    consumers.push_back((progress = std::make_unique<warplay::ProgressConsumer>(*bar)).get());
  }

  warplay::StreamOutcome outcome;
  if (count > 0) {
    warplay::StreamPlan plan;
    plan.first = part.first;
    plan.games = count;
    plan.jobs = o.jobs;
    plan.keep_logs = outputs.log != nullptr;
    plan.stop = &g_stop;
    catch_stop_signals();
    outcome = warplay::run_games(plan, *source, consumers);
  }
  if (bar) {
    if (outcome.error == 0) bar->show(outcome.delivered);
    bar->clear();
  }
  if (outcome.error != 0) {
    error = outcome.error;
    return 1;
  }
  if (outcome.delivered > 0)
    result.covered.push_back({part.first, part.first + outcome.delivered - 1});
  result.tally = tally.tally();
  result.cycles = cycles.cycles();
  const warplay::Stop stop{outcome.stopped, part.last};
  if (const int status = report(result, stop, o, outputs); status != 0) return status;
  return outcome.stopped ? 128 + g_stop.load() : 0;
}

// Merges the JSON results of the shards of a run.
int merge_runs(const Options& o, Outputs& outputs) {
  std::vector<warplay::RunResult> parts;
  for (const std::string& name : o.merge_inputs) {
    std::string text;
    if (const int error = warplay::read_whole_file(name, text); error != 0) {
      std::fprintf(stderr, "warplay: cannot read '%s': %s\n", name.c_str(), std::strerror(error));
      return 2;
    }
    std::string why;
    std::optional<warplay::RunResult> part = warplay::from_json(text, why);
    if (!part) {
      std::fprintf(stderr, "warplay: '%s': %s\n", name.c_str(), why.c_str());
      return 2;
    }
    parts.push_back(std::move(*part));
  }
  std::string why;
  const std::optional<warplay::RunResult> merged =
      warplay::merge_results(parts, o.merge_inputs, why);
  if (!merged) {
    std::fprintf(stderr, "warplay: cannot merge: %s\n", why.c_str());
    return 2;
  }
  return report(*merged, warplay::Stop{}, o, outputs);
}

int run(const Options& o) {
  // The decks are read before any output is opened, so that an output file
  // that is also a deck file is played before it is overwritten.
  DeckQueue deck;
  std::vector<card> file_cards;  // of --deck
  if (!o.decks.empty() || o.deck_file) {
    deck.reset(new_queue());
    const warplay::LoadedDecks loaded = warplay::load_decks(
        o.deck_file ? std::vector<std::string>{*o.deck_file} : o.decks, deck.get());
    if (!loaded.problem.empty()) {
      std::fprintf(stderr, "%s\n", loaded.problem.c_str());
      return 2;
    }
    if (!loaded.warning.empty()) std::fprintf(stderr, "%s\n", loaded.warning.c_str());
    if (o.deck_file) {
      for (const node* n = deck->front; n != nullptr; n = n->next) file_cards.push_back(n->data);
      deck.reset();
    }
  }
  Outputs outputs;
  if (const int status = outputs.open(o); status != 0) return status;

  int status = 0;
  int error = 0;
  switch (o.mode) {
    case Mode::print_deck:
      put(warplay::deck_text(warplay::shuffled(deck_of(o, file_cards), o.seed)), *outputs.out);
      break;
    case Mode::games:
    case Mode::all_deals:
      status = play_run(o, file_cards, outputs, error);
      break;
    case Mode::merge:
      status = merge_runs(o, outputs);
      break;
    case Mode::result: {
      std::vector<fastwar::Face> faces;
      if (deck) {
        faces = take_faces(deck.get());
      } else {
        for (const card& c : warplay::shuffled(deck_of(o, file_cards), o.seed))
          faces.push_back(c.face);
      }
      fastwar::Engine engine(o.rules);
      put(closing_line(engine.play(faces, warplay::return_order_seed(o.seed))), *outputs.out);
      break;
    }
    case Mode::deck_game:
    case Mode::seeded_game: {
      // playwar cannot be told to stop, so a failed write ends the process.
      Output& log = outputs.log != nullptr ? *outputs.log : *outputs.out;
      log.end_process_on_failure();
      if (!deck) {
        deck.reset(new_queue());
        warplay::append_cards(warplay::shuffled(deck_of(o, file_cards), o.seed), deck.get());
      }
      warplay::play_deck(deck.get(), log.stream());
      break;
    }
  }
  // A failed write to a stream outranks what it made go wrong later.
  if (const int failure = outputs.finish(); failure != 0) return write_error(failure);
  if (error != 0) return write_error(error);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const warplay::Command command = warplay::parse_command_line(argc, argv, warplay::usable_cpus());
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
