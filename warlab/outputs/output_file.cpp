/*
 * Buffered output to a file descriptor through a C stream, and the replacing of whole files by way
 * of temporaries. Text put into the stream reaches the descriptor in write_all, which remembers
 * the first errno; flush, sync and finish push the buffer out and return that errno. replace_file
 * joins the two halves: it makes a temporary beside the target, writes and syncs it through an
 * OutputFile, renames it over the target and syncs the folder.
 */
#include "outputs/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "output.h"

namespace warlab {

// The stream holds this object's address as its cookie, so the object must stay where it is while
// the stream is open. A failure leaves stream_ null and error_ set, which the factories check.
OutputFile::OutputFile(int fd, bool owned) : fd_(fd), owned_(owned) {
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
    // A write of 0 bytes counts as EIO, since retrying it could loop for ever.
    if (n <= 0) {
      if (self->error_ == 0) self->error_ = n < 0 ? errno : EIO;
      if (self->fatal_program_ != nullptr) {
        ::_exit(progsupport::report_write_error(self->fatal_program_, self->error_));
      }
      return 0;
    }
    // Counts just what the descriptor took, piece by piece: 10 bytes written as 4 and then 6 give
    // the same CRC-32 as one write of 10.
    if (self->counted_) {
      self->crc_ = crc32_of(self->crc_, std::string_view(data + done, static_cast<size_t>(n)));
      self->length_ += static_cast<std::uint64_t>(n);
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(size);
}

// Bytes still in the stream's buffer at this call are counted too, because counting happens in
// write_all; bytes already written out are not.
void OutputFile::count_from(std::uint64_t length, std::uint32_t crc) {
  counted_ = true;
  length_ = length;
  crc_ = crc;
}

int OutputFile::flush() {
  if (stream_ == nullptr) return error_;  // finished: the descriptor is closed
  if (std::fflush(stream_) != 0 && error_ == 0) error_ = EIO;
  return error_;
}

int OutputFile::sync() {
  // EINVAL and EROFS mean that the descriptor, a pipe for example, cannot be synced, which is no
  // failure.
  if (flush() == 0 && stream_ != nullptr && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS)
    error_ = errno;
  return error_;
}

int OutputFile::finish() {
  if (stream_ != nullptr) {
    std::fclose(stream_);  // writes out the buffer through write_all
    stream_ = nullptr;
  }
  if (owned_) {
    if (::close(fd_) != 0 && error_ == 0) error_ = errno;
    // Makes a second call, such as the destructor's, leave alone a descriptor number that may have
    // been reused.
    owned_ = false;
  }
  return error_;
}

// "r.csv" gives "." and "r.csv", "/r.csv" gives "/" and "r.csv", "a/b/r.csv" gives "a/b" and
// "r.csv".
PathParts parts_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::uint32_t crc32_of(std::uint32_t crc, std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

namespace {

// This host's name, as the names of temporaries carry it.
std::string host_name() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  std::string host(name);
  std::replace(host.begin(), host.end(), '/', '_');
  return host;
}

// The start of the names of the temporaries of path's leaf that writers on
// this host make: ".LEAF.HOST.".
std::string temporary_prefix(const std::string& leaf) {
  // The host is part of the name because a process ID can be looked up only on its own host, and a
  // folder may be shared by several.
  return "." + leaf + "." + host_name() + ".";
}

}  // namespace

void remove_stale_temporaries(const std::string& path) {
  const PathParts parts = parts_of(path);
  const std::string prefix = temporary_prefix(parts.leaf);
  DIR* folder = ::opendir(parts.folder.c_str());
  if (folder == nullptr) return;
  // Names are gathered first and removed after the folder is closed, so that it does not change
  // while it is read.
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name(entry->d_name);
    if (!name.starts_with(prefix)) continue;
    // What follows is "PID.XXXXXX".
    const std::string_view rest = name.substr(prefix.size());
    const std::size_t dot = rest.find('.');
    // "1234.aB3xYz" passes: dot is 4 and 11 - 4 - 1 = 6. At most nine digits are taken, so the
    // number fits a pid_t.
    if (dot == 0 || dot == std::string_view::npos || rest.size() - dot - 1 != 6 || dot > 9 ||
        rest.substr(0, dot).find_first_not_of("0123456789") != std::string_view::npos)
      continue;
    const pid_t pid = static_cast<pid_t>(std::stol(std::string(rest.substr(0, dot))));
    // Signal 0 only asks whether the process exists. Other errors, such as EPERM, do not show that
    // it is gone, so its file stays.
    if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) stale.emplace_back(name);
  }
  ::closedir(folder);
  for (const std::string& name : stale) ::unlink((parts.folder + "/" + name).c_str());
}

int make_temporary(const std::string& path, std::string& name, int& error) {
  const PathParts parts = parts_of(path);
  remove_stale_temporaries(path);
  std::string temporary =
      parts.folder + "/" + temporary_prefix(parts.leaf) + std::to_string(::getpid()) + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  // A new file gets the mode that creating it would have given; a file
  // that is replaced keeps its own, but for the set-user-ID and
  // set-group-ID bits, which a write to it would have cleared as well.
  struct stat st {};
  mode_t mode = 0666;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777 & ~mode_t{S_ISUID | S_ISGID};
  } else {
    // The mask can be read only by setting it, so it is put back at once. With 022, 0666 becomes
    // 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  ::fchmod(fd, mode);
  name = std::move(temporary);
  return fd;
}

int sync_folder_of(const std::string& path) {
  const int fd = ::open(parts_of(path).folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  ::close(fd);
  return error;
}

int replace_file(const std::string& path, std::string_view text) {
  std::string temporary;
  int error = 0;
  const int fd = make_temporary(path, temporary, error);
  if (fd < 0) return error;
  std::unique_ptr<OutputFile> out = OutputFile::adopt(fd, error);
  if (out) {
    out->put(text);
    error = out->sync();
    // finish() runs even after a failed sync, to close the descriptor, but the earlier error is
    // the one returned.
    if (const int closing = out->finish(); error == 0) error = closing;
  }
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return error;
  }
  // An error from here on is returned with the new text already under path.
  return sync_folder_of(path);
}

int can_create(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    return ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
  }
  // Only a missing path leads on to the folder, which must allow both writing and searching for a
  // file to be made in it.
  if (errno != ENOENT) return errno;
  const std::string folder = parts_of(path).folder;
  if (::stat(folder.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

}  // namespace warlab
