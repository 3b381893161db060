// The program's output streams: buffered streams over a file descriptor
// that remember why a write failed.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace warplay {

// A buffered output stream over a file descriptor. Every write to the
// descriptor is retried on interruption and partial writes; the first one
// that fails is remembered, with its errno, and fails the stream (ferror).
class Output {
 public:
  // Writes to standard output (descriptor 1, which finish() leaves open).
  // Returns null only when the C library cannot make the stream.
  static std::unique_ptr<Output> standard();
  // Creates or truncates the file. On failure returns null and sets error to
  // the errno of the failed open (or of making the stream).
  static std::unique_ptr<Output> create(const std::string& path, int& error);

  // From the first failed write on, ends the process at once: writes
  // "warplay: write error: <reason>" on standard error and exits with
  // status 1 without running exit handlers. For output written by code that
  // cannot be told to stop, such as a logged game.
  void end_process_on_failure() { fatal_ = true; }

  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // The stream to write to; valid until finish() or destruction.
  FILE* stream() const { return stream_; }

  // Writes out what is buffered and closes the stream (and the descriptor,
  // if it was opened here). Returns 0 when every write and the close
  // succeeded, and otherwise the errno of the first failure.
  int finish();

  // The errno of the first failed write so far, or 0.
  int error() const { return error_; }

 private:
  Output(int fd, bool owned);
  static ssize_t write_all(void* cookie, const char* data, size_t size);

  int fd_;
  bool owned_;
  int error_ = 0;
  bool fatal_ = false;
  FILE* stream_ = nullptr;
};

}  // namespace warplay
