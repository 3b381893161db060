// warplay runs stopped by SIGINT or SIGTERM: what they leave, and how they
// resume.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "cli_test.h"
#include "results/run_result.h"
#include "terminal.h"

namespace cli_test {
namespace {

// ---- Interrupts -------------------------------------------------------------

// What a run stopped by a signal left: its exit status, and everything it
// wrote on standard output and on standard error.
struct Interrupted {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs warplay with args, its standard output into a pipe that this process
// reads and its standard error into a file, and sends it signal once bytes
// bytes have come out; then reads the rest until the program ends. A run
// whose records or log go to standard output cannot write them faster than
// they are read, so however fast it plays it is still running when the
// signal comes, provided its output would be much longer than bytes, the
// pipe's and the stream's buffers and the output of the games it plays
// ahead of those it has delivered.
Interrupted interrupt_reading(const TempDir& dir, std::vector<std::string> args, std::size_t bytes,
                              int signal) {
  Interrupted result;
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  const std::string err = dir.path("interrupted.err");
  args.insert(args.begin(), kWarplay);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_ends[0]);
    dup2(pipe_ends[1], STDOUT_FILENO);
    close(pipe_ends[1]);
    const int to = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(to, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(kWarplay.c_str(), argv.data());
    _exit(127);
  }
  close(pipe_ends[1]);
  bool signalled = false;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(pipe_ends[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.out.append(buffer, static_cast<std::size_t>(n));
    if (!signalled && result.out.size() >= bytes) {
      kill(pid, signal);
      signalled = true;
    }
  }
  close(pipe_ends[0]);
  result.status = testsupport::wait_for_exit(pid);
  EXPECT_TRUE(signalled) << "the run ended before it was signalled";
  result.err = testsupport::read_file(err);
  return result;
}

// The number K of the summary's line "interrupted after game K: ...".
std::uint64_t interrupted_after(const std::string& summary, const std::string& unit) {
  const std::string line = field(summary, "interrupted after " + unit + " ");
  return line.empty() ? 0 : std::stoull(line);
}

// Interrupted, a run writes the summary and the records or the log of
// games 1 to K, whole; resumed with the --first it names, it completes the
// run.
TEST(Interrupts, SummaryRecordsAndLogCoverTheFinishedGamesAndTheRunResumes) {
  TempDir dir;
  struct Row {
    int signal;
    int status;
    const char* stream;  // the output on standard output
  };
  for (const Row& r :
       {Row{SIGINT, 130, "--records"}, Row{SIGTERM, 143, "--records"}, Row{SIGINT, 130, "--log"}}) {
    SCOPED_TRACE(std::string(r.stream) + " " + std::to_string(r.signal));
    const Interrupted stopped = interrupt_reading(
        dir, {"--games", "100000000", "--seed", "5", "--jobs", "2", r.stream, "-"}, 20000,
        r.signal);
    ASSERT_EQ(stopped.status, r.status) << stopped.err;
    // With an output on standard output, the summary is on standard error.
    const std::string& summary = stopped.err;
    const std::uint64_t k = interrupted_after(summary, "game");
    ASSERT_GT(k, 0u);
    EXPECT_EQ(field(summary, ""), std::to_string(k) + " games from seed 5") << summary;
    EXPECT_EQ(field(summary, "interrupted after game "),
              std::to_string(k) + ": " + std::to_string(100000000 - k) +
                  " games not played; resume with --first " + std::to_string(k + 1) + " --games " +
                  std::to_string(100000000 - k));
    ASSERT_TRUE(stopped.out.ends_with("\n"));
    if (std::string(r.stream) == "--log") {
      std::size_t closings = 0;
      for (const std::string& line : lines_of(stopped.out)) {
        closings += line.starts_with("P1 wins ") || line.starts_with("P2 wins ") ||
                    line.starts_with("Draw after ");
      }
      EXPECT_EQ(closings, k);
      EXPECT_TRUE(stopped.out.ends_with(" wars\n") || stopped.out.ends_with(" battles\n"));
      continue;
    }
    const std::vector<std::string> records = lines_of(stopped.out);
    ASSERT_EQ(records.size(), k + 1);
    EXPECT_EQ(records.back().substr(0, records.back().find(',')), std::to_string(k));
    // The finished games are those of an uninterrupted run, and the resumed
    // run starts where it stopped.
    if (r.signal == SIGINT) {
      output_of({"--games", "3", "--first", std::to_string(k - 1), "--seed", "5", "--records",
                 dir.path("more.csv")});
      const std::vector<std::string> more = lines_of(testsupport::read_file(dir.path("more.csv")));
      EXPECT_EQ(more[1], records[k - 1]);
      EXPECT_EQ(more[2], records[k]);
      EXPECT_EQ(more[3].substr(0, more[3].find(',')), std::to_string(k + 1));
    }
  }
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string words(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
  return text;
}

// The words after "resume with " in a summary, as arguments.
std::vector<std::string> resume_hint(const std::string& summary) {
  const std::string line = field(summary, "interrupted after ");
  const std::size_t at = line.find("resume with ");
  if (at == std::string::npos) return {};
  std::istringstream in(line.substr(at + 12));
  return {std::istream_iterator<std::string>(in), {}};
}

// A run that writes no file shows the --first and the count of the rest,
// which resume it: the records of the two runs are those of the run played
// without a stop. For every deal, the count is that of the deals left of
// the run, whether it plays to the deck's last deal or stops at --deals.
TEST(Interrupts, ARunWithoutFilesShowsTheFirstAndCountThatFinishIt) {
  TempDir dir;
  struct Row {
    std::vector<std::string> options;  // of the run, without its count
    std::vector<std::string> count;
    std::string unit;
    std::uint64_t last;
  };
  const Row rows[] = {
      {{"--seed", "8", "--jobs", "3", "--records", "-"}, {"--games", "60000"}, "game", 60000},
      {{"--all-deals", "--ranks", "3", "--suits", "4", "--jobs", "3", "--records", "-"},
       {},
       "deal",
       34650},
      {{"--all-deals", "--ranks", "3", "--suits", "4", "--jobs", "3", "--records", "-"},
       {"--deals", "30000"},
       "deal",
       30000},
  };
  for (const Row& r : rows) {
    const std::vector<std::string> run = joined(r.options, r.count);
    SCOPED_TRACE(words(run));
    const Outcome whole = warplay(run);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const Interrupted stopped = interrupt_reading(dir, run, 20000, SIGINT);
    ASSERT_EQ(stopped.status, 130) << stopped.err;
    const std::uint64_t k = interrupted_after(stopped.err, r.unit);
    ASSERT_GT(k, 0u);
    ASSERT_LT(k, r.last);
    EXPECT_EQ(field(stopped.err, "interrupted after " + r.unit + " "),
              std::to_string(k) + ": " + std::to_string(r.last - k) + " " + r.unit +
                  "s not played; resume with --first " + std::to_string(k + 1) + " --" + r.unit +
                  "s " + std::to_string(r.last - k));
    const Outcome rest = warplay(joined(r.options, resume_hint(stopped.err)));
    ASSERT_EQ(rest.status, 0) << rest.err;
    EXPECT_EQ(stopped.out + rest.out.substr(rest.out.find('\n') + 1), whole.out);
  }
}

// ---- Interrupted runs with a JSON result, resumed and merged ----------------

// A run with a JSON result, as a table row.
struct Resumable {
  std::vector<std::string> options;  // of the run, without its count
  std::vector<std::string> count;    // the run's count option, if any
  std::vector<std::string> shard;    // the interrupted part, if a shard
  std::vector<std::string> others;   // the other shards of the run
  std::string unit;                  // "game" or "deal"
  std::uint64_t first;               // the interrupted part's numbers
  std::uint64_t last;
  std::string heading;  // the summary's first line after the count, @ for K
};

// Interrupted, a run with a JSON result (and its records on standard
// output) leaves a summary, records and JSON of the same prefix of its
// numbers, F to K, and shows the command that finishes it. Two ways lead to
// the result of the run played without a stop: the run finished with that
// command, which gives its summary, its JSON and the rest of its records;
// and the kept JSON merged with that of a run from K + 1 on (and with the
// other shards of the run, if it was one).
void interrupt_resume_and_merge(const Resumable& r) {
  TempDir dir;
  const std::vector<std::string> run = joined(r.options, r.count);
  const std::string json_file = dir.path("part.json");
  const std::vector<std::string> args =
      joined(joined(run, r.shard), {"--records", "-", "--json", json_file});
  // The part played without a stop: its records on standard output, its
  // summary on standard error, and its JSON; and the whole run's summary
  // and JSON, which a merge gives.
  const Outcome uninterrupted = warplay(args);
  ASSERT_EQ(uninterrupted.status, 0) << uninterrupted.err;
  const std::string part_json = testsupport::read_file(json_file);
  std::string summary = uninterrupted.err;
  std::string json = part_json;
  if (!r.shard.empty()) std::tie(summary, json) = run_json(dir, run, "whole.json");

  const Interrupted stopped = interrupt_reading(dir, args, 20000, SIGINT);
  ASSERT_EQ(stopped.status, 130) << stopped.err;
  const std::uint64_t k = interrupted_after(stopped.err, r.unit);
  ASSERT_GE(k, r.first);
  ASSERT_LT(k, r.last);
  const std::uint64_t delivered = k - r.first + 1;
  const std::uint64_t left = r.last - k;
  EXPECT_EQ(
      field(stopped.err, "interrupted after " + r.unit + " "),
      std::to_string(k) + ": " + std::to_string(left) + " " + r.unit + "s not played; resume with");
  EXPECT_EQ(field(stopped.err, "  warplay "), words(args) + " --resume");
  std::string heading = r.heading;
  if (const std::size_t at = heading.find('@'); at != std::string::npos)
    heading.replace(at, 1, std::to_string(k));
  EXPECT_EQ(field(stopped.err, ""), std::to_string(delivered) + " " + r.unit + "s " + heading);

  // The records are the first of the uninterrupted run's, whole.
  EXPECT_EQ(lines_of(stopped.out).size(), delivered + 1);
  EXPECT_EQ(stopped.out, uninterrupted.out.substr(0, stopped.out.size()));

  // The JSON covers the numbers the summary names, and belongs to the
  // whole run.
  std::string why;
  const std::optional<warlab::RunResult> whole = warlab::from_json(json, why);
  ASSERT_TRUE(whole) << why;
  const std::string kept = testsupport::read_file(json_file);
  const std::optional<warlab::RunResult> result = warlab::from_json(kept, why);
  ASSERT_TRUE(result) << why;
  ASSERT_EQ(result->covered.size(), 1u);
  EXPECT_EQ(result->covered[0].first, r.first);
  EXPECT_EQ(result->covered[0].last, k);
  EXPECT_EQ(result->tally.games(), delivered);
  EXPECT_EQ(result->setup.differs_from(whole->setup), "");
  EXPECT_EQ(result->setup.first, whole->setup.first);
  EXPECT_EQ(result->setup.last, whole->setup.last);

  // Merged with a run of the rest, from K + 1 on.
  dir.write("kept.json", kept);
  run_json(dir,
           joined(r.options,
                  {"--first", std::to_string(k + 1), "--" + r.unit + "s", std::to_string(left)}),
           "rest.json");
  std::vector<std::string> merge = {"merge"};
  for (const std::string& other : r.others) {
    const std::string name = "shard-" + other.substr(0, other.find('/')) + ".json";
    run_json(dir, joined(run, {"--shard", other}), name);
    merge.push_back(dir.path(name));
  }
  merge.insert(merge.end(),
               {dir.path("kept.json"), dir.path("rest.json"), "--json", dir.path("merged.json")});
  EXPECT_EQ(output_of(merge), summary);
  EXPECT_EQ(testsupport::read_file(dir.path("merged.json")), json);

  // Finished with the command it shows.
  const Outcome finished = warplay(joined(args, {"--resume"}));
  ASSERT_EQ(finished.status, 0) << finished.err;
  EXPECT_EQ(stopped.out + finished.out, uninterrupted.out);
  EXPECT_EQ(finished.err, uninterrupted.err);
  EXPECT_EQ(testsupport::read_file(json_file), part_json);
}

TEST(Interrupts, AGamesRunsJsonCoversThePrefixAndTheRunFinishes) {
  // Enough games that a stop which a sanitizer delivers late still lands
  // before the end.
  interrupt_resume_and_merge({{"--seed", "21", "--jobs", "3"},
                              {"--games", "600000"},
                              {},
                              {},
                              "game",
                              1,
                              600000,
                              "from seed 21"});
}

// The rest of a shard ends where the shard ends, and the run is whole
// again with the other shards.
TEST(Interrupts, AnInterruptedShardFinishesAndMergesWithTheOtherShards) {
  interrupt_resume_and_merge({{"--seed", "21", "--jobs", "3", "--return", "pairs"},
                              {"--games", "60000"},
                              {"--shard", "2/3"},
                              {"1/3", "3/3"},
                              "game",
                              20001,
                              40000,
                              "from seed 21, games 20001 to @"});
}

TEST(Interrupts, AnAllDealsRunsJsonCoversThePrefixAndTheRunFinishes) {
  interrupt_resume_and_merge({{"--all-deals", "--ranks", "3", "--suits", "4", "--jobs", "3"},
                              {},
                              {},
                              {},
                              "deal",
                              1,
                              34650,
                              "of 12 cards (--ranks 3 --suits 4)"});
}

// ---- Runs counted in the workers, stopped at their terminal ---------------------

// A run of every deal whose only outputs are its summary and its JSON is
// counted in the workers, in mirror pairs. Stopped by Ctrl-C at its
// terminal once its progress shows, it exits 130 with a whole prefix F to
// K in its JSON (which merges with a run from K + 1 on into the result of
// the run played without a stop) and a summary that shows the command that
// finishes it; that command gives the summary and the JSON of the run
// played without a stop. Of deals whose mirrors lie outside the run, K is
// where the workers got to; of deals that pair within it, the prefix ends
// where no deal waits for a mirror after it, which may be before the first.
TEST(Interrupts, ACountedRunStoppedAtItsTerminalKeepsAWholePrefixAndResumes) {
  // Each run lasts well past its first progress (a tenth of a second in),
  // which a sanitized build reaches with a tenth of the deals; paired
  // deals play twice as fast.
  const bool sanitized = testsupport::kAddressSanitizer || testsupport::kThreadSanitizer;
  struct Row {
    const char* what;
    std::vector<std::string> deck;
    std::uint64_t first;
    std::uint64_t count;
  };
  const Row rows[] = {
      // Deals that start 2 2 3 6: their mirrors start 2 2 6 3, past the run.
      {"deals without their mirrors", {"--ranks", "5", "--suits", "4"}, 3055402351, 2000000},
      {"deals that pair within the run", {"--ranks", "5", "--suits", "4"}, 1, 4000000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::uint64_t count = sanitized ? r.count / 10 : r.count;
    TempDir dir;
    const std::string json_file = dir.path("part.json");
    const std::vector<std::string> run =
        joined(joined({"--all-deals"}, r.deck), {"--first", std::to_string(r.first), "--deals",
                                                 std::to_string(count), "--json", json_file});
    const std::vector<std::string> args = joined(run, {"--jobs", "1"});
    const std::uint64_t last = r.first + count - 1;
    const Outcome uninterrupted = warplay(joined(run, {"--jobs", "3"}));
    ASSERT_EQ(uninterrupted.status, 0) << uninterrupted.err;
    const std::string whole_json = testsupport::read_file(json_file);

    testsupport::TerminalRun on_terminal;
    on_terminal.exe = kWarplay;
    on_terminal.argv = joined({kWarplay}, args);
    on_terminal.term = "xterm";
    on_terminal.stdout_path = dir.path("summary.txt");
    testsupport::Terminal terminal(on_terminal);
    ASSERT_TRUE(terminal.wait_for("/" + std::to_string(count) + " deals")) << terminal.shown();
    terminal.type("\x03");
    ASSERT_EQ(terminal.finish(), 130) << terminal.shown();
    const std::string summary = testsupport::read_file(dir.path("summary.txt"));

    std::string why;
    const std::string kept = testsupport::read_file(json_file);
    const std::optional<warlab::RunResult> result = warlab::from_json(kept, why);
    ASSERT_TRUE(result) << why;
    const std::uint64_t delivered = result->tally.games();
    const std::uint64_t k = r.first + delivered - 1;
    if (delivered == 0) {
      EXPECT_TRUE(result->covered.empty());
      EXPECT_EQ(field(summary, "interrupted before deal " + std::to_string(r.first)),
                " finished: " + std::to_string(count) + " deals not played; resume with")
          << summary;
    } else {
      ASSERT_EQ(result->covered.size(), 1u);
      EXPECT_EQ(result->covered[0].first, r.first);
      EXPECT_EQ(result->covered[0].last, k);
      EXPECT_EQ(field(summary, "interrupted after deal "),
                std::to_string(k) + ": " + std::to_string(last - k) +
                    " deals not played; resume with")
          << summary;
    }
    ASSERT_LT(delivered, count);
    EXPECT_EQ(field(summary, "  warplay "), words(args) + " --resume");

    // Merged with a run from K + 1 on.
    dir.write("kept.json", kept);
    run_json(dir,
             joined(joined({"--all-deals"}, r.deck),
                    {"--first", std::to_string(k + 1), "--deals", std::to_string(last - k),
                     "--jobs", "3"}),
             "rest.json");
    EXPECT_EQ(output_of({"merge", dir.path("kept.json"), dir.path("rest.json"), "--json",
                         dir.path("merged.json")}),
              uninterrupted.out);
    EXPECT_EQ(testsupport::read_file(dir.path("merged.json")), whole_json);

    // Finished with the command it shows.
    const Outcome finished = warplay(joined(args, {"--resume"}));
    ASSERT_EQ(finished.status, 0) << finished.err;
    EXPECT_EQ(finished.out, uninterrupted.out);
    EXPECT_EQ(testsupport::read_file(json_file), whole_json);
  }
}

}  // namespace
}  // namespace cli_test
