// Reading records files back (the lines RecordsOutput writes), a line at a
// time through a buffer of fixed size, so that a file of any number of
// games is read in bounded memory and pipes, FIFOs and standard input are
// read once, as they come. And the paired comparison of two such files
// (results/compare.h), which reads them side by side.
//
// Costs. A reader holds kRecordsBuffer bytes, whatever the file's size;
// each line is found with memchr and its numbers read with from_chars.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "results/compare.h"
#include "results/run_setup.h"

namespace warlab {

// The bytes a reader holds, and so the longest line it takes.
inline constexpr std::size_t kRecordsBuffer = std::size_t{1} << 20;

class RecordsReader {
 public:
  RecordsReader() = default;
  ~RecordsReader();
  RecordsReader(const RecordsReader&) = delete;
  RecordsReader& operator=(const RecordsReader&) = delete;

  // Opens name ("-": standard input, which it leaves open) and reads its
  // first block (a FIFO without a writer is waited for). Returns the empty
  // text, or why not ("cannot read 'NAME': reason"). Once only.
  std::string open(const std::string& name);

  // Whether the file opens as a JSON document: the first byte that is not
  // white space is '{'. Only after open().
  bool looks_like_json() const;

  // The whole file, from its first byte, into text (for a JSON result),
  // refused above kMaxInputBytes as read_whole_file refuses it. Returns the
  // empty text or why not, in read_problem's words. Instead of the lines.
  std::string read_all(std::string& text);

  // Reads the header line: "game,seed,winner,battles,wars,period" (a run of
  // games) or "deal,faces,winner,battles,wars,period" (every deal), and
  // sets kind. Returns the empty text, or why the file is not records.
  std::string read_header(RunKind& kind);

  // Reads the next records line into record, and for a deal its faces' text
  // into faces (valid until the next call). Returns true with a record;
  // false at the end of the file (why empty) or for a line that is not a
  // whole records line (why names the file and the line).
  bool next(GameRecord& record, std::string_view& faces, std::string& why);

  // The number of the line last read (the header is line 1).
  std::uint64_t line() const { return line_; }
  const std::string& name() const { return name_; }

 private:
  // Reads more after the bytes kept from begin_ on, moved to the front;
  // 0 or the errno.
  int fill();
  // The next line (without its newline), or nothing at the end or on a
  // fault (why set).
  std::optional<std::string_view> next_line(std::string& why);
  std::string line_problem(const std::string& what) const;

  int fd_ = -1;
  bool owned_ = false;
  std::string name_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // the first byte not yet taken
  std::size_t end_ = 0;    // the end of the bytes read
  bool at_end_ = false;    // the file has nothing more
  std::uint64_t line_ = 0;
  RunKind kind_ = RunKind::games;
};

// The paired comparison of the records of the same games under A and
// under B, read side by side from two readers opened on them: both of
// games or both of every deal, with the same numbers (and seeds, or faces)
// line by line, and as many lines. Looks at stop (when given) every few
// thousand lines and gives up, with nothing, once it is set. Nothing, with
// why (one line naming the files and how they differ), when they are not
// the same games or a line is not a records line.
std::optional<Comparison> compare_records(RecordsReader& a, RecordsReader& b,
                                          const std::atomic<int>* stop, std::string& why);

}  // namespace warlab
