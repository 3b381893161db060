// Resuming an interrupted run: what a stopped run keeps and where, what a
// resume checks before it changes anything, and the order in which a run
// puts its files in place, so that a run or a resume killed at any moment
// (SIGKILL, a cluster's time limit, a crash of the machine) can always be
// finished by resuming it, its files ending byte for byte as those of an
// uninterrupted run, and a resume whose files or options are not those of
// the kept run is refused with nothing changed.
//
// What is kept. A run stopped by a signal keeps the result of the numbers
// it played (to_json) in its --json file, or else in FILE.resume.json beside
// its first other file output FILE, with one member more, "resume":
//   shard     [I, N]: the part of the run it plays (--shard I/N);
//   streams   the outputs it streams into as it plays (--log, --records), in
//             the order of its outputs: {"output": OPTION}, with, for a
//             regular file, "length" (its bytes, a decimal string) and
//             "crc32" (their CRC-32);
//   resuming  true once a resume has started to append to the files, which
//             may then be longer than their lengths;
//   check     the CRC-32 of the document without this member as written
//             (one line, keys sorted), which finds a kept result edited by
//             hand.
// The range, the rules, the deck and the seed are the result's own "run".
// The lengths and CRCs are counted as the bytes are written
// (OutputFile::count_from), never by reading the files back. A finished
// result has no "resume" member: the JSON of a run that was not stopped is
// the same whether it was resumed or not.
//
// A resume, check() then begin():
//   1. reads the kept result: FILE.resume.json, else the --json file. When
//      there is none, the run is played from its start, as a run that is
//      not resumed: a run killed before it kept anything changed no file
//      that a later run reads.
//   2. checks it: its check; that it is of this run (kind, rules, deck,
//      seed, the whole range, the shard) and covers a prefix of the shard;
//      that the run streams into the same outputs, each a regular file where
//      the kept run's was one; that each file's first LENGTH bytes have the
//      kept CRC-32; and that each is LENGTH bytes long, or longer when
//      resuming. A finished result of this run's shard passes too: nothing
//      is left to play. Nothing is written.
//   3. marks the kept result resuming (replace_file: atomically), and only
//      then cuts each file back to its length (Destination::append_after)
//      and appends the rest of the run to it.
//
// Putting a run's files in place (put_in_place), once every output has
// written its content:
//   1. every file is written out; a failure leaves every name as it was.
//      The files streamed into go to the disk (fsync) first when a kept
//      result is written or removed after them, and so does a JSON that
//      replaces one.
//   2. a run that is not a resume removes the kept results beside its
//      files, if any, before it renames a file streamed into: they do not
//      describe the files it puts in their place.
//   3. the files streamed into are renamed into place (those a resume
//      appended to are there), then the plot;
//   4. stopped: the kept result is written last (atomically), and the one
//      the run resumed from is removed if it was elsewhere. Finished: the
//      JSON is put in place last, replacing a kept result of the same name,
//      and a kept result elsewhere is then removed.
// A kill between two steps leaves either no kept result (resumed, the run
// plays from its start) or a kept result that describes the files: exactly
// when stopped, a prefix of each when resuming.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "outputs/outputs.h"
#include "results/run_result.h"
#include "runs/run.h"

namespace warlab {

// An output of a run as the kept result names it.
struct KeptOutput {
  std::string option;  // "--records"; --log and --records are streamed into
  std::string file;    // its file, "-" for standard output
};

// Where a run with these outputs keeps its result when it is stopped: its
// --json file, or else FILE.resume.json beside its first other file output
// FILE (not standard output nor a device); empty for a run that writes no
// such file, which has nothing to resume into.
std::string kept_file_of(const std::vector<KeptOutput>& outputs);

// The kept result of one run, read and checked for a resume, and the
// order in which the run puts its files in place. Reads and writes files
// only in check(), begin() and put_in_place().
class KeptRun {
 public:
  // run: the run as prepared without a resume point; outputs: its file
  // outputs and those on standard output, in the order they are made;
  // program: what the kept result names as having written it (to_json).
  KeptRun(const Run& run, std::vector<KeptOutput> outputs, std::string program);

  // Where the run keeps its result (kept_file_of).
  const std::string& file() const { return keep_at_; }

  // Reads and checks what an interrupted run kept, as a resume does
  // (steps 1 and 2 above), writing nothing. Returns the empty text when the
  // run can be resumed, found() then saying whether anything was kept, or
  // why it cannot be (one line, without a newline, naming the file or the
  // option that differs). Reads each kept file's prefix whole.
  std::string check();
  // After check(): whether a kept result was found; the run then resumes
  // after resume_after() (the shard's first number - 1 when it covers none,
  // its last when nothing is left), with earlier() the kept part.
  bool found() const { return found_.has_value(); }
  std::uint64_t resume_after() const { return resume_after_; }
  const RunResult& earlier() const { return earlier_; }

  // After check() found a kept result, before the outputs start: marks it
  // resuming, and has each output's file that the run streams into append
  // after its kept length. outputs: the outputs made for those given to the
  // constructor, in the same order. Returns 0 or the errno of a failure, in
  // which case nothing was changed.
  int begin(std::span<RunOutput* const> outputs);

  // After the outputs' finish(): puts their files in place (see above). When
  // stopped, keeps result, the whole result so far (the kept part with what
  // was played). Returns 0 or the errno of the first failure.
  int put_in_place(const RunResult& result, bool stopped, std::span<RunOutput* const> outputs);

 private:
  struct Stream {
    std::string option;
    std::optional<std::uint64_t> length;  // a regular file's: its length and CRC-32
    std::uint32_t crc = 0;
  };
  struct Found {
    std::string file;  // where it was read
    std::string text;  // as read
    std::vector<Stream> streams;
    bool resuming = false;
    bool finished = false;  // a finished result, without the resume member
  };

  std::string check_kept(const std::string& name, const std::string& text);
  std::string check_files() const;
  bool is_kept_json(const KeptOutput& output) const;

  RunSetup setup_;
  Range part_;
  std::uint64_t shard_ = 1;
  std::uint64_t shards_ = 1;
  Layout layout_ = Layout::ranges;
  std::vector<KeptOutput> outputs_;
  std::string keep_at_;
  std::string program_;
  std::vector<std::string> candidates_;  // where a kept result is looked for, in order
  std::optional<Found> found_;
  RunResult earlier_;
  std::uint64_t resume_after_ = 0;
};

}  // namespace warlab
