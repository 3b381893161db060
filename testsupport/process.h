// Test helpers: run code or programs in a child process and capture exactly
// what they write.
#pragma once

#include <sys/types.h>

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
  std::string exe;                // program to execute; argv[0] when empty
  std::vector<std::string> argv;  // the argument vector the program sees
  std::string input;              // the whole of standard input
  std::string stdout_path;        // e.g. "/dev/full"; empty captures it
};
Outcome run_program(const Run& run);
// The common case: argv[0] is the program, input its standard input.
Outcome run_program(const std::vector<std::string>& argv, const std::string& input = "");

// Waits for the child pid to end, retrying on interruption, and returns its
// exit status as Outcome reports it (128 + signal number after a signal).
// Throws std::runtime_error when waitpid fails.
int wait_for_exit(pid_t pid);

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

// True in a build instrumented with ThreadSanitizer.
constexpr bool kThreadSanitizer =
#if defined(__SANITIZE_THREAD__)
    true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

}  // namespace testsupport
