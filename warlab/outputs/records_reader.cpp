/*
 * Reads records files back through a fixed buffer and compares two of them game by game. The
 * unread bytes lie between begin_ and end_; fill() moves them to the front and reads more behind
 * them, and next_line() hands out views into the buffer. After open(), a caller either takes the
 * whole text with read_all() or calls read_header() and then next() until it returns false. A
 * false with an empty why is the end of the file, otherwise why holds the problem.
 * compare_records() moves two readers in step and gives each pair to a PairedComparison.
 */
#include "outputs/records_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

#include "decks/deck_files.h"
#include "outputs/summary.h"
#include "results/outcomes.h"

namespace warlab {

namespace {

// These must match, but for the newline, the header lines that RecordsOutput::start() writes.
constexpr std::string_view kGamesHeader = "game,seed,winner,battles,wars,period";
constexpr std::string_view kDealsHeader = "deal,faces,winner,battles,wars,period";

// How many pairs compare_records reads between two looks at the stop flag.
constexpr std::uint64_t kStopCheckEvery = 4096;

// The whole of field as a number, or nothing.
std::optional<std::uint64_t> number_of(std::string_view field) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // For an unsigned value from_chars accepts no sign and no leading blank, and reports
  // 18446744073709551616 as out of range. The test of end refuses trailing text such as "12x".
  if (error != std::errc() || end != field.data() + field.size() || field.empty())
    return std::nullopt;
  return value;
}

// The next comma-separated field of line from at on; at moves past its comma.
std::string_view field_of(std::string_view line, std::size_t& at) {
  const std::size_t comma = line.find(',', at);
  const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
  const std::string_view field = line.substr(at, end - at);
  // After a trailing comma at equals the line's length, so one more, empty field follows; npos
  // means that no field is left.
  at = comma == std::string_view::npos ? std::string_view::npos : comma + 1;
  return field;
}

}  // namespace

// Standard input is not the reader's to close, so owned_ is set only for a file opened by name.
RecordsReader::~RecordsReader() {
  if (owned_) ::close(fd_);
}

std::string RecordsReader::open(const std::string& name) {
  name_ = name;
  if (name == "-") {
    fd_ = STDIN_FILENO;
  } else {
    fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return read_problem(name, errno);
    owned_ = true;
  }
  buffer_.resize(kRecordsBuffer);
  // The first block: enough to tell a JSON document from records, unless
  // the file is shorter.
  while (!at_end_ && end_ < 64) {
    if (const int error = fill(); error != 0) return read_problem(name, error);
  }
  return "";
}

// Moving the bytes invalidates the views handed out before. The caller must see that there is
// room: with a full buffer read() would be asked for 0 bytes, and its 0 would pass for the end of
// the file.
int RecordsReader::fill() {
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) at_end_ = true;
    end_ += static_cast<std::size_t>(n);
    return 0;
  }
}

// Looks only at what is buffered and consumes nothing, so read_all() or read_header() can still
// start from the first byte.
bool RecordsReader::looks_like_json() const {
  for (std::size_t i = begin_; i < end_; ++i) {
    const char c = buffer_[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    return c == '{';
  }
  return false;
}

// Starts with the bytes that open() already buffered, then empties the buffer after each block so
// that fill() has all of it to use.
std::string RecordsReader::read_all(std::string& text) {
  text.assign(buffer_.data() + begin_, end_ - begin_);
  begin_ = end_ = 0;
  while (!at_end_) {
    if (const int error = fill(); error != 0) return read_problem(name_, error);
    if (text.size() + end_ > kMaxInputBytes) return read_problem(name_, EFBIG);
    text.append(buffer_.data(), end_);
    end_ = 0;
  }
  return "";
}

std::string RecordsReader::line_problem(const std::string& what) const {
  return "'" + name_ + "', line " + std::to_string(line_) + ": " + what;
}

// The view returned is good only until the next call, which may move or overwrite the buffer.
// line_ goes up before a problem is worded, so the message names the line at fault.
std::optional<std::string_view> RecordsReader::next_line(std::string& why) {
  for (;;) {
    const char* start = buffer_.data() + begin_;
    if (const void* newline = std::memchr(start, '\n', end_ - begin_)) {
      const auto length = static_cast<std::size_t>(static_cast<const char*>(newline) - start);
      begin_ += length + 1;
      ++line_;
      return std::string_view(start, length);
    }
    if (at_end_) {
      // Only a file whose last line has its newline ends well; a rest such as "2,6,play" may be a
      // torn record and is refused.
      if (begin_ == end_) return std::nullopt;
      ++line_;
      why = line_problem("the file ends in the middle of a line");
      return std::nullopt;
    }
    // The buffer is full without a newline, so fill() could gain no room. With begin_ above 0 it
    // still could, by moving the line to the front.
    if (begin_ == 0 && end_ == buffer_.size()) {
      ++line_;
      why = line_problem("longer than " + std::to_string(kRecordsBuffer) +
                         " bytes, more than any records line");
      return std::nullopt;
    }
    if (const int error = fill(); error != 0) {
      why = read_problem(name_, error);
      return std::nullopt;
    }
  }
}

// kind_ is remembered because next() reads the second field by it. An empty file gives neither a
// line nor a problem, and so gets the message about the first line.
std::string RecordsReader::read_header(RunKind& kind) {
  std::string why;
  const std::optional<std::string_view> header = next_line(why);
  if (header && (*header == kGamesHeader || *header == kDealsHeader)) {
    kind_ = kind = *header == kGamesHeader ? RunKind::games : RunKind::all_deals;
    return "";
  }
  if (!why.empty()) return why;
  return "'" + name_ + "' is neither a JSON result nor records: its first line is not '" +
         std::string(kGamesHeader) + "' or '" + std::string(kDealsHeader) + "'";
}

bool RecordsReader::next(GameRecord& record, std::string_view& faces, std::string& why) {
  const std::optional<std::string_view> line = next_line(why);
  if (!line) return false;
  std::size_t at = 0;
  std::string_view fields[6];
  std::size_t count = 0;
  while (at != std::string_view::npos && count < std::size(fields))
    fields[count++] = field_of(*line, at);
  // Too few fields leave count short; a seventh leaves at short of npos. "1,5,player1,10,2,"
  // passes with an empty sixth field.
  if (count != std::size(fields) || at != std::string_view::npos) {
    why = line_problem("not a records line of six fields");
    return false;
  }
  const std::optional<std::uint64_t> number = number_of(fields[0]);
  const std::optional<Outcome> outcome = outcome_named(fields[2]);
  const std::optional<std::uint64_t> battles = number_of(fields[3]);
  const std::optional<std::uint64_t> wars = number_of(fields[4]);
  // For deals the second field holds faces, so the seed stays 0 and counts as present.
  std::optional<std::uint64_t> seed = 0;
  if (kind_ == RunKind::games) seed = number_of(fields[1]);
  // The period is checked but not kept: GameRecord is filled without it.
  const bool period = fields[5].empty() || number_of(fields[5]);
  if (!number || !seed || !outcome || !battles || !wars || !period) {
    const char* bad = !number    ? "its number is not a whole number"
                      : !seed    ? "its seed is not a whole number"
                      : !outcome ? "its winner is not an outcome's word"
                      : !battles ? "its battles is not a whole number"
                      : !wars    ? "its wars is not a whole number"
                                 : "its period is not a whole number";
    why = line_problem(bad);
    return false;
  }
  record = GameRecord{*number, *seed, *outcome, *battles, *wars};
  // This view points into the buffer too, so it must be used before this reader's next call.
  faces = kind_ == RunKind::all_deals ? fields[1] : std::string_view();
  return true;
}

// Returns nothing with why set when the files cannot be paired, and nothing with why empty when
// the stop flag ended the work.
std::optional<Comparison> compare_records(RecordsReader& a, RecordsReader& b,
                                          const std::atomic<int>* stop, std::string& why) {
  const std::string names = "'" + a.name() + "' (A) and '" + b.name() + "' (B)";
  RunKind kind_a = RunKind::games, kind_b = RunKind::games;
  if (why = a.read_header(kind_a); !why.empty()) return std::nullopt;
  if (why = b.read_header(kind_b); !why.empty()) return std::nullopt;
  if (kind_a != kind_b) {
    why = names + " are not the same games: " +
          (kind_a == RunKind::games ? "A holds games, B deals" : "A holds deals, B games");
    return std::nullopt;
  }
  PairedComparison pairs(kind_a);
  GameRecord ra, rb;
  std::string_view faces_a, faces_b;
  for (;;) {
    // The count is 0 at the first look, so a flag set beforehand stops even a short comparison.
    if (stop != nullptr && pairs.pairs() % kStopCheckEvery == 0 &&
        stop->load(std::memory_order_relaxed) != 0)
      return std::nullopt;
    const bool more_a = a.next(ra, faces_a, why);
    if (!why.empty()) return std::nullopt;
    // B is read even when A has ended, to tell files of equal length from one that goes on.
    const bool more_b = b.next(rb, faces_b, why);
    if (!why.empty()) return std::nullopt;
    if (!more_a || !more_b) {
      if (more_a == more_b) break;
      why = names + " are not the same games: " + (more_a ? "B" : "A") + " ends after " +
            count_of(pairs.pairs(), kind_a == RunKind::games ? "game" : "deal") + ", " +
            (more_a ? "A" : "B") + " goes on";
      return std::nullopt;
    }
    // Faces are compared only for equal numbers; a pair with different numbers is left for add()
    // to refuse.
    if (kind_a == RunKind::all_deals && ra.number == rb.number && faces_a != faces_b) {
      why = names + " are not the same games: deal " + std::to_string(ra.number) +
            " has other faces in B: the decks differ";
      return std::nullopt;
    }
    if (const std::string problem = pairs.add(ra, rb); !problem.empty()) {
      why = names + " are not the same games: " + problem;
      return std::nullopt;
    }
  }
  return pairs.finish(why);
}

}  // namespace warlab
