/*
 * Wraps a file descriptor in a buffered C stream whose writes come back to write_all, so that the
 * first write error is kept with its errno. The factories return null when no stream can be made.
 * finish flushes, closes what is owned and reports the error; the destructor calls it as well. Two
 * helpers split a path and test beforehand whether a file could be written there.
 */
#include "outputs/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "output.h"

namespace warlab {

OutputFile::OutputFile(int fd, bool owned) : fd_(fd), owned_(owned) {
  // The other callbacks stay null, so closing the stream leaves fd_ open; finish closes it.
  cookie_io_functions_t functions{};
  functions.write = write_all;
  stream_ = fopencookie(this, "w", functions);
  if (stream_ == nullptr) error_ = errno != 0 ? errno : ENOMEM;
}

OutputFile::~OutputFile() { finish(); }

std::unique_ptr<OutputFile> OutputFile::standard(int fd) {
  std::unique_ptr<OutputFile> out(new OutputFile(fd, false));
  return out->stream_ != nullptr ? std::move(out) : nullptr;
}

std::unique_ptr<OutputFile> OutputFile::adopt(int fd, int& error) {
  std::unique_ptr<OutputFile> out(new OutputFile(fd, true));
  if (out->stream_ != nullptr) return out;
  error = out->error_;
  return nullptr;  // the destructor closes fd
}

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path, int& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  std::unique_ptr<OutputFile> out(new OutputFile(fd, true));
  if (out->stream_ != nullptr) return out;
  error = out->error_;
  return nullptr;  // the destructor closes fd
}

// The stream's write function: the C library treats a short count as a
// failed write, so everything is written or the failure is recorded.
ssize_t OutputFile::write_all(void* cookie, const char* data, size_t size) {
  auto* self = static_cast<OutputFile*>(cookie);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(self->fd_, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Keeps the first error, since later ones are often just its consequences.
      if (self->error_ == 0) self->error_ = n < 0 ? errno : EIO;
      if (self->fatal_program_ != nullptr) {
        ::_exit(progsupport::report_write_error(self->fatal_program_, self->error_));
      }
      // A cookie write function reports failure by 0, not by a negative count.
      return 0;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(size);
}

// The stream goes first, because its flush still needs fd_. Clearing stream_ and owned_ makes a
// second call harmless: it just returns the same error.
int OutputFile::finish() {
  if (stream_ != nullptr) {
    std::fclose(stream_);  // writes out the buffer through write_all
    stream_ = nullptr;
  }
  if (owned_) {
    if (::close(fd_) != 0 && error_ == 0) error_ = errno;
    owned_ = false;
  }
  return error_;
}

// "a/b" gives "a" and "b", "b" gives "." and "b", and "/b" keeps "/" as its folder instead of an
// empty string.
PathParts parts_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

int can_create(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    return ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
  }
  // Only a missing path goes on to the folder check; creating a file there needs write and search
  // permission on the folder.
  if (errno != ENOENT) return errno;
  const std::string folder = parts_of(path).folder;
  if (::stat(folder.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

}  // namespace warlab
