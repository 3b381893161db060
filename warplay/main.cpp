// warplay: the War laboratory at the terminal. It reads the command line
// into options (options.cpp), picks the mode, and runs it through the
// laboratory library: one game with its whole log, one game's closing line,
// a shuffled deck, a run of many games or of every deal with its outputs, or
// the merge of the results of a run's shards. Its own parts are the options
// table, the progress bar, the stop signals and the exit statuses.
#include <sys/stat.h>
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
#include "outputs/resume.h"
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

// Writes out what a stream holds so far; 0, or the errno of its first
// failed write (whose message run() prints once it finishes the stream).
int flushed(OutputFile& stream) {
  std::fflush(stream.stream());
  if (stream.error() != 0) return stream.error();
  return std::ferror(stream.stream()) ? EIO : 0;
}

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

// ---- Files named on the command line -----------------------------------------

// What a name is on disk, compared by device and inode rather than by
// spelling: an existing file, or a new name in an existing folder.
struct FileId {
  dev_t dev;
  ino_t ino;
  std::string leaf;  // the new name in that folder; empty for an existing file
  bool operator==(const FileId&) const = default;
};

// Nothing for standard input or output, a name that cannot be looked up,
// and character devices (/dev/null), which any number of outputs may share.
std::optional<FileId> identity_of(const std::string& name) {
  if (name == "-") return std::nullopt;
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0) {
    if (S_ISCHR(st.st_mode)) return std::nullopt;
    return FileId{st.st_dev, st.st_ino, ""};
  }
  const warlab::PathParts parts = warlab::parts_of(name);
  if (::stat(parts.folder.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino, parts.leaf};
}

// Refuses two outputs that are one file, and an output that is an input (a
// deck file, --deck, a result to merge or to resume from), before anything
// is made. Returns 0, or 2 after a message.
int check_roles(const Options& o, const std::string& resume_file) {
  std::vector<std::pair<std::string, std::optional<FileId>>> inputs;
  for (const std::string& name : o.decks)
    inputs.emplace_back("the deck file '" + name + "'", identity_of(name));
  if (o.deck_file)
    inputs.emplace_back("the deck file '" + *o.deck_file + "'", identity_of(*o.deck_file));
  for (const std::string& name : o.merge_inputs)
    inputs.emplace_back("the input '" + name + "'", identity_of(name));
  std::vector<std::optional<FileId>> outputs;
  for (const warplay::OutputChoice& choice : o.outputs) outputs.push_back(identity_of(choice.file));
  for (std::size_t a = 0; a < outputs.size(); ++a) {
    if (!outputs[a]) continue;
    for (std::size_t b = a + 1; b < outputs.size(); ++b) {
      if (outputs[a] == outputs[b]) {
        return refuse(std::string(o.outputs[a].option) + " and " + o.outputs[b].option +
                      " cannot be the same file");
      }
    }
    for (const auto& [what, id] : inputs) {
      if (id && outputs[a] == id)
        return refuse(std::string(o.outputs[a].option) + " cannot be " + what);
    }
    // The result a run resumes from is read first and rewritten by --json
    // only; no other output may be it.
    if (!resume_file.empty() && std::string(o.outputs[a].option) != "--json" &&
        outputs[a] == identity_of(resume_file)) {
      return refuse(std::string(o.outputs[a].option) + " cannot be the kept result '" +
                    resume_file + "'");
    }
  }
  return 0;
}

// ---- Outputs ----------------------------------------------------------------

// Whether an output writes data to standard output, which then carries
// nothing else: the summary goes to standard error.
bool data_on_stdout(const Options& o) {
  for (const warplay::OutputChoice& choice : o.outputs) {
    if (choice.file == "-") return true;
  }
  return false;
}

// The outputs of a run or a merge, made from the options: the summary
// (unless --quiet) on standard output, or on standard error when an output
// writes to standard output, then each that the options ask for.
struct RunOutputs {
  std::vector<std::unique_ptr<warlab::RunOutput>> all;
  std::vector<warlab::GameConsumer*> consumers;
  std::vector<warlab::RunOutput*> chosen;  // one for each of Options::outputs, in order

  RunOutputs(const Options& o, OutputFile& out, OutputFile& err, const warlab::Run* run) {
    if (!o.quiet)
      all.push_back(std::make_unique<warlab::SummaryOutput>(data_on_stdout(o) ? err : out));
    for (const warplay::OutputChoice& choice : o.outputs) {
      all.push_back(choice.make(choice.file, out, run));
      chosen.push_back(all.back().get());
    }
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

  // Puts every file in place once all are whole; the errno of the first
  // that failed, or 0.
  int close() { return warlab::put_in_place(chosen); }
};

// The command line as a shell reads it back: each word as it is when it
// holds only characters that a shell leaves alone, else in single quotes.
std::string shell_words(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) {
    if (!text.empty()) text += ' ';
    const bool plain = !w.empty() && w.find_first_not_of(
                                         "abcdefghijklmnopqrstuvwxyz"
                                         "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                         "0123456789_-+=./:,@%") == std::string::npos;
    if (plain) {
      text += w;
      continue;
    }
    text += '\'';
    for (char c : w) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    text += '\'';
  }
  return text;
}

// The outputs of the options as a kept result names them.
std::vector<warlab::KeptOutput> kept_outputs(const Options& o) {
  std::vector<warlab::KeptOutput> outputs;
  for (const warplay::OutputChoice& choice : o.outputs)
    outputs.push_back({choice.option, choice.file});
  return outputs;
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

// Checks what an interrupted run kept, for --resume, writing nothing: the
// same check for --check --resume as for the run. Returns 0, or 2 after a
// message.
int check_kept(warlab::KeptRun& kept) {
  if (kept.file().empty())
    return refuse("--resume needs the files of the run it finishes: --json, --records or --log");
  if (const std::string why = kept.check(); !why.empty()) return refuse("--resume: " + why);
  return 0;
}

// A run of many games or deals. Returns the exit status; sets error to the
// errno of a failure that stopped it, and closed to that of the first output
// that could not be closed.
int play_run(const Options& o, const Decks& decks, OutputFile& out, OutputFile& err, int& error,
             int& closed) {
  warlab::Plan plan = plan_of(o, decks);
  std::string why;
  std::optional<warlab::Run> run = warlab::Run::prepare(plan, why);
  if (!run) return refuse(why);
  warlab::KeptRun kept(*run, kept_outputs(o));
  if (o.resume) {
    if (const int status = check_kept(kept); status != 0) return status;
    if (kept.found()) {  // else nothing was kept: the run plays from its start
      plan.resume_after = kept.resume_after();
      run = warlab::Run::prepare(plan, why);
      if (!run) return refuse(why);
    }
  }
  RunOutputs outputs(o, out, err, &*run);
  if (const int failure = kept.begin(outputs.chosen); failure != 0) return write_error(failure);
  if (warlab::OutputError failure = outputs.start()) return output_failure(failure);

  std::unique_ptr<warplay::ProgressBar> bar;
  warlab::RunControl control;
  control.stop = &g_stop;
  if (run->count() > 0 && warplay::can_draw_progress(STDERR_FILENO)) {
    bar = std::make_unique<warplay::ProgressBar>(stderr, run->count(),
                                                 o.mode == Mode::games ? "game" : "deal");
    control.progress = [&bar](std::uint64_t done) { bar->show(done); };
  }
  catch_stop_signals();
  warlab::RunReport report = run->play(outputs.consumers, control);
  if (bar) bar->clear();
  if (report.error != 0) {
    error = report.error;
    outputs.all.clear();  // no file is put in place
    return 1;
  }
  warlab::RunResult result = std::move(report.result);
  if (kept.found() && !kept.earlier().covered.empty()) {
    std::vector<warlab::Range> unused_missing;
    std::optional<warlab::RunResult> whole = warlab::merge_results(
        {kept.earlier(), result}, {kept.file(), "this run"}, why, &unused_missing);
    if (!whole) return refuse("--resume: " + why);
    result = std::move(*whole);
    result.partial = false;  // a shard's numbers are all there: the others are other shards
  }
  int status = 0;
  if (report.stop.interrupted) {
    status = 128 + g_stop.load();
    if (!kept.file().empty()) {
      std::vector<std::string> args = o.args;
      if (!o.resume) args.emplace_back("--resume");
      report.stop.resume = "warplay " + shell_words(args);
    }
  }
  if (warlab::OutputError failure = outputs.finish(result, report.stop)) {
    outputs.all.clear();  // nothing is put in place
    return output_failure(failure);
  }
  // Standard output too is whole before any file is put in place: a run that
  // fails leaves every name as it was.
  if (flushed(out) != 0 || flushed(err) != 0) {
    outputs.all.clear();
    return 1;
  }
  // The files in place, and the kept result written or removed, in the order
  // that a later --resume can finish from whenever the process is killed.
  closed = kept.put_in_place(result, report.stop.interrupted, outputs.chosen);
  return status;
}

// Merges the JSON results of the shards of a run. A stop signal before the
// outputs are in place leaves the files as they were.
int merge_runs(const Options& o, OutputFile& out, OutputFile& err) {
  catch_stop_signals();
  std::vector<warlab::RunResult> parts;
  for (const std::string& name : o.merge_inputs) {
    std::string text;
    if (const int error = warlab::read_whole_file(name, text); error != 0)
      return refuse(warlab::read_problem(name, error));
    std::string why;
    std::optional<warlab::RunResult> part = warlab::from_json(text, why);
    if (!part) return refuse("'" + name + "': " + why);
    parts.push_back(std::move(*part));
  }
  std::string why;
  std::vector<warlab::Range> missing;
  const std::optional<warlab::RunResult> merged =
      warlab::merge_results(parts, o.merge_inputs, why, o.partial ? &missing : nullptr);
  if (!merged) return refuse("cannot merge: " + why);
  RunOutputs outputs(o, out, err, nullptr);
  if (warlab::OutputError failure = outputs.start()) return output_failure(failure);
  if (warlab::OutputError failure = outputs.finish(*merged, warlab::Stop{}))
    return output_failure(failure);
  if (const int signal = g_stop.load(); signal != 0) return 128 + signal;
  if (flushed(out) != 0 || flushed(err) != 0) return 1;  // nothing is put in place
  if (const int failure = outputs.close(); failure != 0) return write_error(failure);
  return 0;
}

// The closing line of one game, played without a log.
int print_result(const Options& o, const Decks& decks, OutputFile& out) {
  std::vector<fastwar::Face> faces;
  if (decks.files) {
    for (const node* n = decks.files->front; n != nullptr; n = n->next)
      faces.push_back(n->data.face);
  } else {
    for (const card& c : warlab::shuffled(decks.chosen(o), o.seed)) faces.push_back(c.face);
  }
  if (faces.empty()) return refuse("the deck has no cards");
  out.put(warlab::closing_line(warlab::play_result(faces, o.rules, o.seed)));
  return 0;
}

// One game with its log, of the deck files or of the shuffled deck, to
// standard output or to the --log file (put in place when whole). Returns
// 0, or the errno of the log file's failure.
int play_logged(const Options& o, Decks& decks, OutputFile& out, int& status) {
  std::optional<warlab::Destination> file;
  if (o.log) {
    file.emplace(*o.log, out);
    if (warlab::OutputError failure = file->open()) {
      status = output_failure(failure);
      return 0;
    }
  }
  OutputFile& log = file ? file->out() : out;
  // playwar cannot be told to stop, so a failed write ends the process.
  log.end_process_on_failure("warplay");
  if (!decks.files) {
    decks.files.reset(new_queue());
    warlab::append_cards(warlab::shuffled(decks.chosen(o), o.seed), decks.files.get());
  }
  warlab::play_deck(decks.files.get(), log.stream());
  return file ? file->close() : 0;
}

// What --check checks beyond the command line, the decks and the roles of
// the files: that a run can be prepared, what an interrupted run kept when
// resuming (as the run checks it), and that every output file's folder can
// take it. Makes nothing.
int check_only(const Options& o, const Decks& decks) {
  if (o.mode == Mode::games || o.mode == Mode::all_deals) {
    std::string why;
    const std::optional<warlab::Run> run = warlab::Run::prepare(plan_of(o, decks), why);
    if (!run) return refuse(why);
    if (o.resume) {
      warlab::KeptRun kept(*run, kept_outputs(o));
      if (const int status = check_kept(kept); status != 0) return status;
    }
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
  const bool runs = o.mode == Mode::games || o.mode == Mode::all_deals;
  if (const int status =
          check_roles(o, o.resume && runs ? warlab::kept_file_of(kept_outputs(o)) : "");
      status != 0)
    return status;
  if (o.check) return check_only(o, decks);
  const std::unique_ptr<OutputFile> out = OutputFile::standard();
  const std::unique_ptr<OutputFile> err = OutputFile::standard(STDERR_FILENO);
  if (!out || !err) return write_error(ENOMEM);
  int status = 0;
  int error = 0;   // a failure that stopped a run
  int closed = 0;  // the first output file that could not be written out
  switch (o.mode) {
    case Mode::print_deck:
      out->put(warlab::deck_text(warlab::shuffled(decks.chosen(o), o.seed)));
      break;
    case Mode::games:
    case Mode::all_deals:
      status = play_run(o, decks, *out, *err, error, closed);
      break;
    case Mode::merge:
      status = merge_runs(o, *out, *err);
      break;
    case Mode::result:
      status = print_result(o, decks, *out);
      break;
    case Mode::deck_game:
    case Mode::seeded_game:
      closed = play_logged(o, decks, *out, status);
      break;
  }
  // A failed write to a stream outranks what it made go wrong later: the
  // files first, then standard output, then what stopped a run.
  if (closed != 0) return write_error(closed);
  const int err_failure = err->finish();
  if (const int failure = out->finish(); failure != 0) return write_error(failure);
  if (err_failure != 0 && status == 0) return write_error(err_failure);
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
      out->put(command.out);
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
