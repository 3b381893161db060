// Output files of a run: buffered streams over a file descriptor
// that remember why a write failed.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace warlab {

// A buffered output stream over a file descriptor. Every write to the
// descriptor is retried on interruption and partial writes; the first one
// that fails is remembered, with its errno, and fails the stream (ferror).
// A path's folder ("." for a bare name, "/" for one in the root) and its
// last part.
struct PathParts {
  std::string folder;
  std::string leaf;
};
PathParts parts_of(const std::string& path);

// Whether path can be written without making anything: an existing file
// that can be written, or a new name in a folder that can take it. Returns
// 0, or the errno that creating or opening the file would fail with (such
// as ENOENT for a missing folder, EISDIR for a folder).
int can_create(const std::string& path);

class OutputFile {
 public:
  // Writes to standard output (descriptor 1), or to another descriptor the
  // process was started with, such as 2, which finish() leaves open.
  // Returns null only when the C library cannot make the stream.
  static std::unique_ptr<OutputFile> standard(int fd = 1);
  // Writes to fd, which it owns from now on (finish() closes it). On
  // failure returns null, sets error, and closes fd.
  static std::unique_ptr<OutputFile> adopt(int fd, int& error);
  // Creates or truncates the file. On failure returns null and sets error to
  // the errno of the failed open (or of making the stream).
  static std::unique_ptr<OutputFile> create(const std::string& path, int& error);

  // From the first failed write on, ends the process at once: writes
  // "<program>: write error: <reason>" on standard error and exits with
  // status 1 without running exit handlers. For output written by code that
  // cannot be told to stop, such as a logged game. program must outlive
  // the stream.
  void end_process_on_failure(const char* program) { fatal_program_ = program; }

  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The stream to write to; valid until finish() or destruction.
  FILE* stream() const { return stream_; }
  // Writes text whole to the stream; a failure shows in error() and on the
  // stream, as for any write.
  void put(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream_); }

  // Writes out what is buffered and closes the stream (and the descriptor,
  // if it was opened here). Returns 0 when every write and the close
  // succeeded, and otherwise the errno of the first failure.
  int finish();

  // The errno of the first failed write so far, or 0.
  int error() const { return error_; }

 private:
  OutputFile(int fd, bool owned);
  static ssize_t write_all(void* cookie, const char* data, size_t size);

  int fd_;
  bool owned_;
  int error_ = 0;
  const char* fatal_program_ = nullptr;  // set: a failed write ends the process
  FILE* stream_ = nullptr;
};

}  // namespace warlab
