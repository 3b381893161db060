// Test helper: a program run on a pseudo-terminal of a chosen width and
// TERM, as a user at a terminal would run it: what it shows, byte for byte
// (the terminal turns each line feed it shows into "\r\n" and echoes what is
// typed), what is typed at it, and its exit status.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

struct TerminalRun {
  std::string exe;                // program to execute; argv[0] when empty
  std::vector<std::string> argv;  // the argument vector the program sees
  unsigned short columns = 80;    // the terminal's window size
  unsigned short rows = 24;
  std::string term;         // TERM for the program; empty keeps the environment's
  std::string stdout_path;  // standard output into this file (created or
                            // truncated); empty leaves it on the terminal
};

// How long a step may wait for the program before the test fails.
constexpr std::chrono::milliseconds kTerminalTimeout{30000};

// One program on a terminal of its own, started by the constructor (which
// fails the current test when it cannot). Not copyable.
class Terminal {
 public:
  explicit Terminal(const TerminalRun& run);
  // Kills a program that has not been finished, and waits for it.
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Reads what the program shows until text appears in all it has shown so
  // far, the program closes the terminal, or timeout passes. Returns whether
  // text appeared.
  bool wait_for(const std::string& text, std::chrono::milliseconds timeout = kTerminalTimeout);

  // Types input at the terminal, as its keyboard would.
  void type(const std::string& input);

  // Reads what the program shows until it closes the terminal, then waits for
  // it and returns its exit status (128 + signal number after a signal).
  // After timeout the test fails and the program is killed.
  int finish(std::chrono::milliseconds timeout = kTerminalTimeout);

  // Every byte the terminal has shown so far.
  const std::string& shown() const { return shown_; }

 private:
  // Reads once, waiting until the deadline; false when nothing more will come.
  bool read_some(std::chrono::steady_clock::time_point deadline);

  int master_ = -1;
  pid_t pid_ = -1;
  bool closed_ = false;  // the program has closed its side of the terminal
  std::string shown_;
};

// What a whole run on a terminal gave: the exit status and every byte shown.
struct TerminalOutcome {
  int status = -1;
  std::string shown;
};

// Runs the program on a terminal until it ends, typing input at once.
TerminalOutcome run_on_terminal(const TerminalRun& run, const std::string& input = "");

}  // namespace testsupport
