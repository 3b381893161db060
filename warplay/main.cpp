// warplay: the War laboratory at the terminal. It reads its command line
// into a request through the laboratory's option table and performs it
// there (warlab/request): one game with its whole log, one game's closing
// line, a shuffled deck, a run of many games or of every deal with its
// outputs, or the merge of the results of a run's shards. Its own parts
// are its words (texts.cpp), the progress bar, the stop signals and the
// exit statuses.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "output.h"
#include "outputs/output_file.h"
#include "progress.h"
#include "request/options.h"
#include "request/perform.h"
#include "runs/cpus.h"
#include "texts.h"

namespace {

using warlab::OutputFile;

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

// ---- Exit statuses ----------------------------------------------------------

// 1 after "warplay: write error: REASON".
int write_error(int error) { return progsupport::report_write_error("warplay", error); }

// The exit status of a request that ended so, its standard streams
// finished: a failed write to a stream outranks what it made go wrong
// later (the files first, then standard output, then what stopped a run);
// then 2 for a refusal, 128 + the signal that stopped a run, or 0.
int exit_status(const warlab::Ending& ending, OutputFile& out, OutputFile& err) {
  if (!ending.refusal.empty()) std::fprintf(stderr, "warplay: %s\n", ending.refusal.c_str());
  const int status = !ending.refusal.empty() ? 2 : ending.signal != 0 ? 128 + ending.signal : 0;
  if (ending.closed != 0) return write_error(ending.closed);
  const int err_failure = err.finish();
  if (const int failure = out.finish(); failure != 0) return write_error(failure);
  if (err_failure != 0 && status == 0) return write_error(err_failure);
  if (ending.error != 0) return write_error(ending.error);
  return status;
}

// Writes the help, version or listing text, or a usage error.
int answer(const warlab::Command& command) {
  std::fputs(command.err.c_str(), stderr);
  if (command.out.empty()) return command.status;
  const std::unique_ptr<OutputFile> out = OutputFile::standard();
  if (!out) return write_error(ENOMEM);
  out->put(command.out);
  if (const int error = out->finish(); error != 0) return write_error(error);
  return command.status;
}

int run(const warlab::Request& request) {
  const std::unique_ptr<OutputFile> out = OutputFile::standard();
  const std::unique_ptr<OutputFile> err = OutputFile::standard(STDERR_FILENO);
  if (!out || !err) return write_error(ENOMEM);
  std::unique_ptr<warplay::ProgressBar> bar;
  warlab::Client client;
  client.program = "warplay";
  client.program_version = warplay::command_texts().version;
  client.out = out.get();
  client.err = err.get();
  client.stop = &g_stop;
  client.watch_stops = catch_stop_signals;
  client.progress = [&bar](std::uint64_t total,
                           const char* unit) -> std::function<void(std::uint64_t)> {
    if (!warplay::can_draw_progress(STDERR_FILENO)) return {};
    bar = std::make_unique<warplay::ProgressBar>(stderr, total, unit);
    return [&bar](std::uint64_t done) { bar->show(done); };
  };
  client.progress_done = [&bar] {
    if (bar) bar->clear();
  };
  client.progress_note = [&bar](const std::string& note) {
    if (bar) bar->note(note);
  };
  const warlab::Ending ending = warlab::perform(request, client);
  return exit_status(ending, *out, *err);
}

}  // namespace

int main(int argc, char** argv) {
  const warlab::Command command =
      warlab::parse_command_line(std::vector<std::string>(argv + 1, argv + argc),
                                 warlab::usable_cpus(), warplay::command_texts());
  if (!command.run) return answer(command);
  try {
    return run(command.request);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "warplay: %s\n", e.what());
    return 1;
  }
}
