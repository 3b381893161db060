// Output files of a run: buffered streams over a file descriptor
// that remember why a write failed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace warlab {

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

// The CRC-32 (zlib's, ISO-HDLC) of a prefix whose CRC-32 is crc followed by
// bytes: crc32_of(0, "") is 0, and crc32_of(crc32_of(0, a), b) is
// crc32_of(0, a + b). Cannot fail.
std::uint32_t crc32_of(std::uint32_t crc, std::string_view bytes);

// A new temporary file beside path, opened for writing, for a file that is
// renamed to path once whole: ".LEAF.HOST.PID.XXXXXX" in path's folder,
// named after path's last part, this host and this process. It gets the
// mode that creating path would give, or path's own when path is a regular
// file. First removes the stale temporaries of path (below). Returns its
// descriptor and sets name, or -1 with the errno in error.
int make_temporary(const std::string& path, std::string& name, int& error);

// Removes the temporaries of path that writers on this host left when
// they were killed: those whose process is gone (kill(PID, 0) fails with
// ESRCH). Never one of another host, whose processes this host cannot see
// (a cluster's shared folder), nor one of a process that is there. A name
// that cannot be removed is left; cannot fail.
void remove_stale_temporaries(const std::string& path);

// Has the system write out path's folder (fsync), so that the names made,
// renamed or removed in it last a crash of the machine. Returns 0 or the
// errno.
int sync_folder_of(const std::string& path);

// Replaces path by a file that holds text, atomically: written under a
// temporary name beside it, written out to the disk (fsync), renamed to
// path, and the folder written out. A failure leaves path as it was and no
// temporary. Returns 0 or the errno.
int replace_file(const std::string& path, std::string_view text);

// A buffered output stream over a file descriptor. Every write to the
// descriptor is retried on interruption and partial writes; the first one
// that fails is remembered, with its errno, and fails the stream (ferror).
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

  // From now on, counts the bytes that reach the descriptor and their
  // CRC-32, as they are written, after a prefix of length bytes whose CRC-32
  // is crc (0 and 0 for a new file; a file's own when appending to it).
  void count_from(std::uint64_t length, std::uint32_t crc);
  bool counted() const { return counted_; }
  // The bytes written so far and their CRC-32, with the prefix; those in the
  // buffer are not yet among them (they are after finish() or sync()).
  std::uint64_t length() const { return length_; }
  std::uint32_t crc32() const { return crc_; }

  // Before finish(): writes out what is buffered. Returns 0, or the errno
  // of the first failed write so far.
  int flush();
  // Before finish(): writes out what is buffered and has the system write
  // the file to its disk (fsync), so that it lasts a crash of the machine; a
  // descriptor that cannot be synced (a pipe, a terminal) is only flushed.
  // Returns 0, or the errno of the first failure.
  int sync();

 private:
  OutputFile(int fd, bool owned);
  static ssize_t write_all(void* cookie, const char* data, size_t size);

  int fd_;
  bool owned_;
  int error_ = 0;
  const char* fatal_program_ = nullptr;  // set: a failed write ends the process
  FILE* stream_ = nullptr;
  bool counted_ = false;  // count_from() was called: length_ and crc_ are kept
  std::uint64_t length_ = 0;
  std::uint32_t crc_ = 0;
};

}  // namespace warlab
