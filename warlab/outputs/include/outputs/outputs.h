// The outputs of a run, one class each: the summary text, the log of every
// game, the per-game records (CSV), the JSON result and the SVG plot. Each
// takes the run's games in order while it plays and its whole result at the
// end, so that a program builds the outputs its options ask for and hands
// the same stream to all of them; a merged result goes to the same outputs.
//
// An output writes to a Destination: the program's standard output for the
// name "-", or a named file. Every output makes its file in start(), before
// the first game, so that a name that cannot be written is refused before
// anything is played. A file is written under a temporary name beside its
// own (".NAME.HOST.PID.XXXXXX" in the same folder: make_temporary, which
// also removes those that killed writers on this host left) and renamed to
// its name by close() once its content is whole, so that no file at its
// final name is ever incomplete: a run that fails or is killed leaves the
// file that was there before, or none. A name that is not a regular file
// (/dev/null, a FIFO, a terminal) is written as it is.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "decks/deals.h"
#include "outputs/output_file.h"
#include "results/run_result.h"
#include "runs/game_stream.h"

namespace warlab {

// What went wrong with an output; nothing when error is 0.
struct OutputError {
  int error = 0;         // the errno
  bool opening = false;  // the file could not be made (else a write failed)
  std::string name;      // the file's name, when opening failed
  explicit operator bool() const { return error != 0; }
};

// Standard output for "-", else the named file, made by open(). The
// standard stream must outlive the destination; a file it made is its own,
// and a temporary file that was never renamed into place is removed when
// the destination goes.
//
// close() puts a file in place in one step; a caller that must order the
// files of a run (write all, then rename all; see outputs/resume.h) calls
// write_out() on each and then put_in_place() on each.
class Destination {
 public:
  // append: open() adds to the end of the named file, which must exist,
  // instead of replacing it (the file is then not written atomically).
  Destination(std::string name, OutputFile& standard, bool append = false)
      : name_(std::move(name)), standard_(&standard), append_(append) {}
  Destination(Destination&& other) noexcept;
  Destination& operator=(Destination&&) = delete;
  ~Destination();

  const std::string& name() const { return name_; }
  // Before open(): the named file is appended to from its first length
  // bytes, whose CRC-32 is crc: open() cuts it back to them (it must be a
  // regular file at least that long) and the stream counts on from there.
  void append_after(std::uint64_t length, std::uint32_t crc);
  // Makes the temporary file (or opens a name that is not a regular file),
  // or does nothing for standard output; called again, does nothing.
  // Returns the failure, with the file's name.
  OutputError open();
  // The stream; only after open() succeeded.
  OutputFile& out() { return file_ ? *file_ : *standard_; }
  // Whether the bytes written are counted (a temporary, or a file appended
  // to after append_after()): length() and crc32() are then those of the
  // whole file, after write_out() exactly.
  bool counted() const { return file_ && file_->counted(); }
  std::uint64_t length() const { return file_ ? file_->length() : 0; }
  std::uint32_t crc32() const { return file_ ? file_->crc32() : 0; }
  // Whether the file is written under a temporary name, which
  // put_in_place() renames.
  bool temporary() const { return !temporary_.empty(); }

  // Writes out and closes the file open() made (standard output is left to
  // its owner), first to the disk (fsync) when durable. Returns 0 or the
  // errno of the first failed write or close; the temporary then stays
  // until put_in_place() or the destination goes. Called again, returns 0.
  int write_out(bool durable = false);
  // After write_out(): renames the temporary to the file's name, or does
  // nothing for a file written in place. Returns 0 or the errno, after
  // which the temporary is removed and the name keeps what it held.
  int put_in_place();
  // write_out(), then put_in_place() when it succeeded (else the temporary
  // is removed). Returns 0, or the errno of the first failure.
  int close();

 private:
  std::string name_;
  OutputFile* standard_;
  bool append_;
  std::optional<std::pair<std::uint64_t, std::uint32_t>> kept_;  // append_after()
  std::unique_ptr<OutputFile> file_;
  std::string temporary_;  // the temporary's name while it exists, else empty
  int written_ = -1;       // write_out()'s result once called
};

// An output of a run. take() returns 0 or the errno of a failed write,
// which ends the run.
class RunOutput : public GameConsumer {
 public:
  // Before the first game.
  virtual OutputError start() { return {}; }
  // Whether take() does anything, so that a run hands games only to the
  // outputs that want them.
  virtual bool takes_games() const { return false; }
  int take(const GameResult&, std::string_view) override { return 0; }
  // After the run, or for a merged result that was never played here.
  virtual OutputError finish(const RunResult&, const Stop&) { return {}; }
  // Writes out and closes what the output made; 0 or the errno.
  virtual int close() { return 0; }
  // The file it writes, if any, for a caller that puts the files of a run in
  // place itself (instead of close()).
  virtual Destination* destination() { return nullptr; }
};

// Puts the files of the outputs in place only once every one is whole:
// writes out each (Destination::write_out), and renames them to their
// names only if all succeeded, so that a failure leaves every name as it
// was. Outputs without a file are skipped. Returns 0 or the errno of the
// first failure.
int put_in_place(std::span<RunOutput* const> outputs);

// The text summary of the run (format_summary) on its stream.
class SummaryOutput : public RunOutput {
 public:
  explicit SummaryOutput(OutputFile& out) : out_(out) {}
  OutputError finish(const RunResult& result, const Stop& stop) override;

 private:
  OutputFile& out_;
};

// Each game's log, whole, as the logging engine wrote it.
class LogOutput : public RunOutput {
 public:
  explicit LogOutput(Destination to) : to_(std::move(to)) {}
  OutputError start() override { return to_.open(); }
  bool takes_games() const override { return true; }
  int take(const GameResult& game, std::string_view log) override;
  int close() override { return to_.close(); }
  Destination* destination() override { return &to_; }

 private:
  Destination to_;
};

// The records line of a game, as RecordsOutput writes it:
//   game,seed,winner,battles,wars,period
// or, for the deals of a deck (given deals),
//   deal,faces,winner,battles,wars,period
// where faces are the deal's faces separated by blanks. winner is the
// outcome's word (outcomes.h); period is empty for a game that ends. One
// thread at a time: it keeps the last deal it wrote, so that the next one
// costs a few swaps.
class RecordLines : public GameWriter {
 public:
  // deals, when given, must outlive the writer.
  explicit RecordLines(const DealSpace* deals = nullptr);
  void append(const GameResult& game, std::string& text) override;

 private:
  // A face's text and the blank after it, for the faces from 0 up to the
  // deck's greatest when that is below kFaceTexts; others are written
  // digit by digit.
  struct FaceText {
    char text[4];
    std::uint8_t size;
  };
  static constexpr fastwar::Face kFaceTexts = 1000;

  std::optional<DealWalker> deals_;  // for the deals of a deck, else none
  std::vector<FaceText> faces_;
  std::string line_;  // room for the longest line
};

// One records line per game (RecordLines), under a header line written by
// start(). In a run, the workers make the lines (writer()) and the output
// writes them a block at a time.
class RecordsOutput : public RunOutput {
 public:
  // deals, when given, must outlive the output. Without header, start()
  // writes no header line, for records added to those of an earlier part.
  explicit RecordsOutput(Destination to, const DealSpace* deals = nullptr, bool header = true);
  OutputError start() override;
  bool takes_games() const override { return true; }
  // Writes the line of one game.
  int take(const GameResult& game, std::string_view log) override;
  std::unique_ptr<GameWriter> writer() const override;
  // Writes lines that a writer() made.
  int take_text(std::string_view text) override;
  int close() override { return to_.close(); }
  Destination* destination() override { return &to_; }

 private:
  Destination to_;
  const DealSpace* deals_;
  bool header_;
  RecordLines lines_;  // for take()
  std::string line_;   // kept from game to game
};

// The whole result as JSON (to_json), written when the run is over.
class JsonOutput : public RunOutput {
 public:
  // program: what the JSON names as having written it (to_json).
  JsonOutput(Destination to, std::string program)
      : to_(std::move(to)), program_(std::move(program)) {}
  OutputError start() override { return to_.open(); }
  OutputError finish(const RunResult& result, const Stop& stop) override;
  int close() override { return to_.close(); }
  Destination* destination() override { return &to_; }

 private:
  Destination to_;
  std::string program_;
};

// The distribution of battles per game as SVG (plot_of), written when the
// run is over.
class PlotOutput : public RunOutput {
 public:
  explicit PlotOutput(Destination to) : to_(std::move(to)) {}
  OutputError start() override { return to_.open(); }
  OutputError finish(const RunResult& result, const Stop& stop) override;
  int close() override { return to_.close(); }
  Destination* destination() override { return &to_; }

 private:
  Destination to_;
};

}  // namespace warlab
