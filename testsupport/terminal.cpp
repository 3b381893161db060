/*
 * Starts a program on a pseudo-terminal and talks to it through the master side. wait_for and
 * finish both pull output through read_some, which appends to shown_ and sets closed_ once the
 * terminal is gone. finish reaps the child and resets pid_, so the destructor kills and waits only
 * for a program that was not finished.
 */
#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "process.h"

namespace testsupport {

namespace {

// In the child, on its terminal: sets up standard output and TERM, then
// becomes the program. Never returns.
[[noreturn]] void become(const TerminalRun& run) {
  if (!run.stdout_path.empty()) {
    const int out = open(run.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Only standard output moves to the file; standard input and error stay on the terminal.
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(126);
  }
  if (!run.term.empty()) setenv("TERM", run.term.c_str(), 1);
  std::vector<char*> args;
  for (const auto& a : run.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::string& exe = run.exe.empty() ? run.argv.at(0) : run.exe;
  execv(exe.c_str(), args.data());
  _exit(127);
}

}  // namespace

Terminal::Terminal(const TerminalRun& run) {
  winsize size{};
  size.ws_row = run.rows;
  size.ws_col = run.columns;
  std::fflush(nullptr);
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ == 0) become(run);
  if (pid_ < 0) {
    ADD_FAILURE() << "forkpty: " << std::strerror(errno);
    // With no child there is nothing to read: read_some returns false at once, and finish returns
    // -1.
    closed_ = true;
  }
}

Terminal::~Terminal() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    wait_for_exit(pid_);
  }
  if (master_ >= 0) close(master_);
}

bool Terminal::read_some(std::chrono::steady_clock::time_point deadline) {
  if (closed_) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // The cast rounds toward zero, so less than a millisecond left counts as passed. This also keeps
  // a negative timeout, which means wait without end, from reaching poll.
  if (left.count() <= 0) return false;
  pollfd p{master_, POLLIN, 0};
  const int ready = poll(&p, 1, static_cast<int>(left.count()));
  // Nothing was read, but true makes the caller try again, and the next call checks the deadline
  // anew.
  if (ready < 0 && errno == EINTR) return true;
  if (ready <= 0) return false;
  char buf[4096];
  const ssize_t n = read(master_, buf, sizeof buf);
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) {  // EIO once the program has closed the terminal
    closed_ = true;
    return false;
  }
  shown_.append(buf, static_cast<size_t>(n));
  return true;
}

bool Terminal::wait_for(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Searching all of shown_ finds text that was split between two reads, or that was shown before
  // this call.
  while (shown_.find(text) == std::string::npos) {
    if (!read_some(deadline)) return shown_.find(text) != std::string::npos;
  }
  return true;
}

void Terminal::type(const std::string& input) {
  size_t done = 0;
  while (done < input.size()) {
    const ssize_t n = write(master_, input.data() + done, input.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ADD_FAILURE() << "cannot type at the terminal: " << std::strerror(errno);
      return;
    }
    // write may take only part of the input, so the loop goes on from the first byte not taken.
    done += static_cast<size_t>(n);
  }
}

int Terminal::finish(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (read_some(deadline)) continue;
  if (!closed_) {
    ADD_FAILURE() << "the program on the terminal did not finish in time";
    // Without the kill, the wait below could last as long as the program does; the status is then
    // normally 128 + 9 = 137.
    kill(pid_, SIGKILL);
  }
  const int status = wait_for_exit(pid_);
  // The pid has been reaped and may be given to another process, so the destructor must not signal
  // it.
  pid_ = -1;
  return status;
}

TerminalOutcome run_on_terminal(const TerminalRun& run, const std::string& input) {
  Terminal terminal(run);
  if (!input.empty()) terminal.type(input);
  TerminalOutcome outcome;
  outcome.status = terminal.finish();
  outcome.shown = terminal.shown();
  return outcome;
}

}  // namespace testsupport
