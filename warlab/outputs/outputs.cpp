#include "outputs/outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <span>
#include <utility>

#include "outputs/plot.h"
#include "outputs/summary.h"
#include "results/outcomes.h"

namespace warlab {

namespace {

// The first failure of out so far: a write that failed, or the stream's own
// error flag (then EIO, as no errno is known).
int failure_of(OutputFile& out) {
  if (out.error() != 0) return out.error();
  return std::ferror(out.stream()) ? EIO : 0;
}

void append_number(std::string& text, std::uint64_t n) {
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  text.append(digits, static_cast<std::size_t>(end - digits));
}

}  // namespace

Destination::Destination(Destination&& other) noexcept
    : name_(std::move(other.name_)),
      standard_(other.standard_),
      append_(other.append_),
      file_(std::move(other.file_)),
      temporary_(std::exchange(other.temporary_, std::string())) {}

Destination::~Destination() {
  if (file_) file_->finish();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

OutputError Destination::open() {
  if (name_ == "-" || file_) return {};
  int error = 0;
  if (append_) {
    const int fd = ::open(name_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return OutputError{errno, true, name_};
    file_ = OutputFile::adopt(fd, error);
    if (!file_) return OutputError{error, true, name_};
    return {};
  }
  struct stat st {};
  const bool exists = ::stat(name_.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    file_ = OutputFile::create(name_, error);
    if (!file_) return OutputError{error, true, name_};
    return {};
  }
  const PathParts parts = parts_of(name_);
  std::string temporary = parts.folder + "/." + parts.leaf + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return OutputError{errno, true, name_};
  temporary_ = temporary;
  // A new file gets the mode that creating it would have given; a file
  // that is replaced keeps its own.
  mode_t mode = 0666;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  ::fchmod(fd, mode);
  file_ = OutputFile::adopt(fd, error);
  if (!file_) return OutputError{error, true, name_};
  return {};
}

int Destination::close() {
  if (!file_) return 0;
  int error = file_->finish();
  file_.reset();
  if (temporary_.empty()) return error;
  if (error == 0 && ::rename(temporary_.c_str(), name_.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temporary_.c_str());
  temporary_.clear();
  return error;
}

OutputError SummaryOutput::finish(const RunResult& result, const Stop& stop) {
  out_.put(format_summary(result, stop));
  return {};
}

int LogOutput::take(const GameResult&, std::string_view log) {
  std::fwrite(log.data(), 1, log.size(), to_.out().stream());
  return failure_of(to_.out());
}

RecordsOutput::RecordsOutput(Destination to, const DealSpace* deals, bool header)
    : to_(std::move(to)), header_(header) {
  if (deals != nullptr) deals_.emplace(*deals);
}

OutputError RecordsOutput::start() {
  if (OutputError failure = to_.open()) return failure;
  if (!header_) return {};
  std::fputs(
      deals_ ? "deal,faces,winner,battles,wars,period\n" : "game,seed,winner,battles,wars,period\n",
      to_.out().stream());
  return {};
}

void RecordsOutput::append_faces(std::uint64_t deal) {
  const std::span<const fastwar::Face> faces = deals_->deal(deal);
  for (std::size_t i = 0; i < faces.size(); ++i) {
    if (i != 0) line_ += ' ';
    char digits[16];
    const char* end = std::to_chars(digits, digits + sizeof digits, faces[i]).ptr;
    line_.append(digits, static_cast<std::size_t>(end - digits));
  }
}

int RecordsOutput::take(const GameResult& game, std::string_view) {
  line_.clear();
  append_number(line_, game.index);
  line_ += ',';
  if (deals_) {
    append_faces(game.index);
  } else {
    append_number(line_, game.seed);
  }
  line_ += ',';
  line_ += words_of(game.outcome).word;
  line_ += ',';
  append_number(line_, game.battles);
  line_ += ',';
  append_number(line_, game.wars);
  line_ += ',';
  if (game.outcome == Outcome::endless) append_number(line_, game.period);
  line_ += '\n';
  std::fwrite(line_.data(), 1, line_.size(), to_.out().stream());
  return failure_of(to_.out());
}

std::optional<std::uint64_t> last_record_number(const std::string& path, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = "cannot read '" + path + "': " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  std::string tail;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    const off_t size = std::min<off_t>(st.st_size, 65536);
    tail.resize(static_cast<std::size_t>(size));
    const ssize_t n = ::pread(fd, tail.data(), tail.size(), st.st_size - size);
    tail.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  ::close(fd);
  if (tail.empty() || tail.back() != '\n') {
    why = "'" + path + "' does not end with a whole records line";
    return std::nullopt;
  }
  const std::size_t start = tail.size() < 2 ? std::string::npos : tail.rfind('\n', tail.size() - 2);
  const std::string line = tail.substr(start == std::string::npos ? 0 : start + 1);
  if (line.starts_with("game,") || line.starts_with("deal,")) return 0;
  std::uint64_t n = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), n);
  if (error != std::errc() || end == line.data() || *end != ',') {
    why = "'" + path + "' does not end with a records line";
    return std::nullopt;
  }
  return n;
}

OutputError JsonOutput::finish(const RunResult& result, const Stop&) {
  to_.out().put(to_json(result));
  return OutputError{failure_of(to_.out()), false, {}};
}

OutputError PlotOutput::finish(const RunResult& result, const Stop&) {
  to_.out().put(plot_of(result));
  return OutputError{failure_of(to_.out()), false, {}};
}

}  // namespace warlab
