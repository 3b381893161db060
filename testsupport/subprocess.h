// Test helpers: run code or programs in a child process and capture exactly
// what they write, and scratch files that clean up after themselves.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// What a child process did: its exit status (128 + signal number when a
// signal ended it) and the complete bytes of its standard output and error.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs body in a forked child whose standard output and error are captured.
// A body that returns ends the child with status 0 after flushing its
// streams; a body may also end the process itself (exit, abort). Leak
// checking is off in the child, since a process ended on purpose mid-way
// still holds its memory.
Outcome run_forked(const std::function<void()>& body);

// Runs argv[0] with the other elements as its arguments (argv may hold no
// program name only when exe is given), feeding input to its standard input.
// Standard output goes to stdout_path when that is not empty, and is captured
// otherwise.
struct Run {
  std::string exe;                 // program to execute; argv[0] when empty
  std::vector<std::string> argv;   // the argument vector the program sees
  std::string input;               // the whole of standard input
  std::string stdout_path;         // e.g. "/dev/full"; empty captures it
};
Outcome run_program(const Run& run);
// The common case: argv[0] is the program, input its standard input.
Outcome run_program(const std::vector<std::string>& argv, const std::string& input = "");

// Reads a whole file; fails the current test when it cannot.
std::string read_file(const std::string& path);

// A fresh directory under $TMPDIR (or /tmp), removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& name) const { return root_ + "/" + name; }
  // Writes contents to the named file and returns its path.
  std::string write(const std::string& name, const std::string& contents) const;

 private:
  std::string root_;
};

// True in a build instrumented with AddressSanitizer.
constexpr bool kAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

}  // namespace testsupport
