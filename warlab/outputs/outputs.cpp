/*
 * Carries the results of a run to files or to a stream. A Destination holds one named target:
 * open() chooses between appending in place, writing directly to something that is not a regular
 * file, and filling a temporary file that put_in_place() later renames over the name. The output
 * classes turn games or a whole result into text and pass it to their Destination, with
 * RecordLines doing the formatting of records. The order is open, write, write_out, put_in_place;
 * close() does the last two together. Until the rename, a replaced file keeps its old content.
 */
#include "outputs/outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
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

// Cuts the open file fd back to its first length bytes. Returns 0 or the
// errno: EINVAL for a file that is not a regular file at least that long,
// which changed since a resume checked it.
int cut_back(int fd, std::uint64_t length) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  // The size is checked first because ftruncate would lengthen a shorter file with zero bytes
  // rather than fail.
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) < length) return EINVAL;
  return ::ftruncate(fd, static_cast<off_t>(length)) == 0 ? 0 : errno;
}

// The longest texts of a number and of a face (with its sign).
constexpr std::size_t kMaxDigits = std::numeric_limits<std::uint64_t>::digits10 + 1;
// digits10 is one less than the length of the greatest value: 19 for 64 bits, where
// 18446744073709551615 has 20 digits. A face has one more character for its sign, so a 32-bit face
// gets 9 + 2 = 11, the length of -2147483648.
constexpr std::size_t kMaxFaceDigits = std::numeric_limits<fastwar::Face>::digits10 + 2;

}  // namespace

// The exchange leaves the source's temporary_ empty for certain, so that its destructor does not
// unlink the file this object now owns.
Destination::Destination(Destination&& other) noexcept
    : name_(std::move(other.name_)),
      standard_(other.standard_),
      append_(other.append_),
      kept_(std::move(other.kept_)),
      file_(std::move(other.file_)),
      temporary_(std::exchange(other.temporary_, std::string())),
      written_(other.written_) {}

// A temporary that was never put in place is removed here, so giving up before close() leaves the
// named file as it was.
Destination::~Destination() {
  if (file_) file_->finish();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

// Call this before open(), which cuts the file to length and hands both values to count_from().
void Destination::append_after(std::uint64_t length, std::uint32_t crc) {
  append_ = true;
  kept_.emplace(length, crc);
}

OutputError Destination::open() {
  if (name_ == "-" || file_) return {};
  int error = 0;
  if (append_) {
    remove_stale_temporaries(name_);
    // There is no O_CREAT, so a missing file fails with ENOENT. O_APPEND makes each write land at
    // the current end, which after a cut is the end of the kept prefix.
    const int fd = ::open(name_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return OutputError{errno, true, name_};
    if (kept_) {
      // Cut back to the kept prefix: what a stopped resume added after it
      // goes, and is written again.
      if (error = cut_back(fd, kept_->first); error != 0) {
        ::close(fd);
        return OutputError{error, true, name_};
      }
    }
    file_ = OutputFile::adopt(fd, error);
    if (!file_) return OutputError{error, true, name_};
    if (kept_) file_->count_from(kept_->first, kept_->second);
    return {};
  }
  struct stat st {};
  // A device or a pipe is written directly, since renaming a temporary over it would put a regular
  // file in its place. When stat fails, as for a new name, the temporary is used.
  if (::stat(name_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    file_ = OutputFile::create(name_, error);
    if (!file_) return OutputError{error, true, name_};
    return {};
  }
  const int fd = make_temporary(name_, temporary_, error);
  if (fd < 0) return OutputError{error, true, name_};
  file_ = OutputFile::adopt(fd, error);
  if (!file_) return OutputError{error, true, name_};
  file_->count_from(0, 0);
  return {};
}

// The first call does the work and leaves its result in written_, which is negative until then.
// Later calls return 0; put_in_place() takes an earlier failure from written_.
int Destination::write_out(bool durable) {
  if (written_ >= 0) return 0;
  if (!file_) return written_ = 0;
  int error = durable ? file_->sync() : 0;
  // The file is finished even when the sync failed, and the first of the two errors is the one
  // kept.
  if (const int closing = file_->finish(); error == 0) error = closing;
  return written_ = error;
}

int Destination::put_in_place() {
  if (temporary_.empty()) return 0;
  // A temporary that write_out() has not finished yet must not be renamed, so that order gives
  // EINVAL.
  int error = written_ < 0 ? EINVAL : written_;
  if (error == 0 && ::rename(temporary_.c_str(), name_.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temporary_.c_str());
  temporary_.clear();
  return error;
}

int Destination::close() {
  const int error = write_out();
  if (error != 0) {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    return error;
  }
  return put_in_place();
}

// Two passes, so that a write that fails, on a full disk for example, is met before the first
// rename and leaves the old files in place. A rename that fails in the second pass does not undo
// those before it.
int put_in_place(std::span<RunOutput* const> outputs) {
  for (RunOutput* output : outputs) {
    Destination* to = output->destination();
    if (to == nullptr) continue;
    if (const int error = to->write_out(); error != 0) return error;
  }
  for (RunOutput* output : outputs) {
    Destination* to = output->destination();
    if (to == nullptr) continue;
    if (const int error = to->put_in_place(); error != 0) return error;
  }
  return 0;
}

OutputError SummaryOutput::finish(const RunResult& result, const Stop& stop) {
  out_.put(format_summary(result, stop));
  return {};
}

int LogOutput::take(const GameResult&, std::string_view log) {
  std::fwrite(log.data(), 1, log.size(), to_.out().stream());
  return failure_of(to_.out());
}

// Sizes line_ for the longest possible line, which lets append() write without checking for room.
// With a longest word of 12 letters that is 5 * 20 + 12 + 6 = 118 bytes, and a deck of 52 cards
// with 11-character faces adds 52 * 12 = 624.
RecordLines::RecordLines(const DealSpace* deals) {
  std::size_t words = 0;
  for (const OutcomeWords& o : kOutcomes) words = std::max(words, std::strlen(o.word));
  // Five numbers, the word, five commas and the newline; or four numbers
  // and the faces, each with a blank or a comma after it.
  std::size_t longest = 5 * kMaxDigits + words + 6;
  if (deals != nullptr) {
    deals_.emplace(*deals);
    longest += deals->cards() * (kMaxFaceDigits + 1);
    const std::span<const fastwar::Face> distinct = deals->distinct();
    // The texts run from 0 to the greatest face, so a greatest face of 3 gives four. Negative
    // faces have no entry, and append() formats whatever the table lacks.
    if (!distinct.empty() && distinct.back() < kFaceTexts) {
      faces_.resize(static_cast<std::size_t>(std::max(distinct.back(), 0)) + 1);
      for (std::size_t f = 0; f < faces_.size(); ++f) {
        FaceText& t = faces_[f];
        char* end = std::to_chars(t.text, t.text + sizeof t.text, f).ptr;
        *end++ = ' ';
        t.size = static_cast<std::uint8_t>(end - t.text);
      }
    }
  }
  line_.resize(longest);
}

void RecordLines::append(const GameResult& game, std::string& text) {
  char* const begin = line_.data();
  char* const end = begin + line_.size();
  char* at = std::to_chars(begin, end, game.number).ptr;
  *at++ = ',';
  if (deals_) {
    const std::span<const fastwar::Face> faces = deals_->deal(game.number);
    // This comma is the one that the step after the loop overwrites. Without it, that step would
    // hit the comma after the number and the line would lose a field.
    if (faces.empty()) *at++ = ',';  // an empty field
    for (const fastwar::Face f : faces) {
      if (f >= 0 && static_cast<std::size_t>(f) < faces_.size()) {
        const FaceText& t = faces_[static_cast<std::size_t>(f)];
        // Copies the whole fixed-size text but advances by its used size, so the next write covers
        // the surplus bytes.
        std::memcpy(at, t.text, sizeof t.text);  // the line has room for the longest face
        at += t.size;
      } else {
        at = std::to_chars(at, end, f).ptr;
        *at++ = ' ';
      }
    }
    // Faces 2 and 3 stand as "2 3 " here and become "2 3,".
    at[-1] = ',';  // in place of the blank after the last face
  } else {
    at = std::to_chars(at, end, game.seed).ptr;
    *at++ = ',';
  }
  for (const char* word = words_of(game.outcome).word; *word != '\0'; ++word) *at++ = *word;
  *at++ = ',';
  at = std::to_chars(at, end, game.battles).ptr;
  *at++ = ',';
  at = std::to_chars(at, end, game.wars).ptr;
  *at++ = ',';
  // Other outcomes leave the period empty but keep the comma before it, so the line still has six
  // fields, as in "1,5,player1,10,2,".
  if (game.outcome == Outcome::never_ending) at = std::to_chars(at, end, game.period).ptr;
  *at++ = '\n';
  text.append(begin, static_cast<std::size_t>(at - begin));
}

// The pointer deals is kept for start() and writer(), so the DealSpace must outlive this object.
RecordsOutput::RecordsOutput(Destination to, const DealSpace* deals, bool header)
    : to_(std::move(to)), deals_(deals), header_(header), lines_(deals) {}

OutputError RecordsOutput::start() {
  if (OutputError failure = to_.open()) return failure;
  if (!header_) return {};
  std::fputs(deals_ != nullptr ? "deal,faces,winner,battles,wars,period\n"
                               : "game,seed,winner,battles,wars,period\n",
             to_.out().stream());
  return {};
}

int RecordsOutput::take(const GameResult& game, std::string_view) {
  line_.clear();
  lines_.append(game, line_);
  return take_text(line_);
}

// append() works in the formatter's own line_, so threads cannot share one; each call makes a new
// formatter, whose text can go straight to take_text().
std::unique_ptr<GameWriter> RecordsOutput::writer() const {
  return std::make_unique<RecordLines>(deals_);
}

int RecordsOutput::take_text(std::string_view text) {
  to_.out().put(text);
  return failure_of(to_.out());
}

OutputError JsonOutput::finish(const RunResult& result, const Stop&) {
  to_.out().put(to_json(result, program_));
  return OutputError{failure_of(to_.out()), false, {}};
}

OutputError PlotOutput::finish(const RunResult& result, const Stop&) {
  to_.out().put(plot_of(result));
  return OutputError{failure_of(to_.out()), false, {}};
}

}  // namespace warlab
