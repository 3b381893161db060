#include "outputs/outputs.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <span>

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

void put(const std::string& text, OutputFile& out) {
  std::fwrite(text.data(), 1, text.size(), out.stream());
}

void append_number(std::string& text, std::uint64_t n) {
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  text.append(digits, static_cast<std::size_t>(end - digits));
}

// Writes text whole to a destination opened for it alone, and closes it.
OutputError write_whole(Destination& to, const std::string& text) {
  if (OutputError failure = to.open()) return failure;
  put(text, to.out());
  return OutputError{to.close(), false, {}};
}

}  // namespace

OutputError Destination::open() {
  if (name_ == "-" || file_) return {};
  int error = 0;
  file_ = OutputFile::create(name_, error);
  if (!file_) return OutputError{error, true, name_};
  return {};
}

int Destination::close() {
  if (!file_) return 0;
  const int error = file_->finish();
  file_.reset();
  return error;
}

OutputError SummaryOutput::finish(const RunResult& result, const Stop& stop) {
  put(format_summary(result, stop), out_);
  return {};
}

int LogOutput::take(const GameResult&, std::string_view log) {
  std::fwrite(log.data(), 1, log.size(), to_.out().stream());
  return failure_of(to_.out());
}

RecordsOutput::RecordsOutput(Destination to, const DealSpace* deals) : to_(std::move(to)) {
  if (deals != nullptr) deals_.emplace(*deals);
}

OutputError RecordsOutput::start() {
  if (OutputError failure = to_.open()) return failure;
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
  line_ += words_of(game.outcome).record;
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

OutputError JsonOutput::finish(const RunResult& result, const Stop&) {
  return write_whole(to_, to_json(result));
}

OutputError PlotOutput::finish(const RunResult& result, const Stop&) {
  return write_whole(to_, plot_of(result));
}

}  // namespace warlab
