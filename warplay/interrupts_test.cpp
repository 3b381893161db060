// warplay runs stopped by SIGINT or SIGTERM: what they leave, and how they
// resume.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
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
  // ThreadSanitizer's runtime holds an asynchronous signal until the thread
  // that took it calls into the C library, which under load can come after
  // these short runs have ended: they would end unstopped. The stop and
  // resume of a run on standard output is tested under it by the long runs
  // of SummaryRecordsAndLogCoverTheFinishedGamesAndTheRunResumes.
  if (testsupport::kThreadSanitizer)
    GTEST_SKIP() << "a signal can wait past the end of a short run under ThreadSanitizer";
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

// ---- Resumes that survive anything -------------------------------------------

// The faults of one run of warplay (faults_preload.c): SIGINT before its
// int_at-th write to a file, SIGKILL before its kill_at_write-th write or
// before its kill_at_step-th rename, unlink, fsync or ftruncate; 0: none.
struct Faults {
  long int_at = 0;
  long kill_at_write = 0;
  long kill_at_step = 0;
};

const std::string kFaults = FAULTS_PRELOAD;

Outcome warplay_with(const Faults& f, const std::vector<std::string>& args) {
  const auto set = [](const char* name, long n) {
    if (n != 0) {
      setenv(name, std::to_string(n).c_str(), 1);
    } else {
      unsetenv(name);
    }
  };
  setenv("LD_PRELOAD", kFaults.c_str(), 1);
  set("FAULT_INT_AT_WRITE", f.int_at);
  set("FAULT_KILL_AT_WRITE", f.kill_at_write);
  set("FAULT_KILL_AT_STEP", f.kill_at_step);
  Outcome o = warplay(args);
  for (const char* name :
       {"LD_PRELOAD", "FAULT_INT_AT_WRITE", "FAULT_KILL_AT_WRITE", "FAULT_KILL_AT_STEP"})
    unsetenv(name);
  return o;
}

// The files of a folder, hidden ones too, by name, with their bytes.
using Files = std::map<std::string, std::string>;
Files files_in(const TempDir& dir) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.root()))
    files[entry.path().filename().string()] = testsupport::read_file(entry.path().string());
  return files;
}

// How the files got differ from those expected: each name that is in one
// only or whose bytes differ, with its sizes; empty when they are the same.
std::string differences(const Files& got, const Files& expected) {
  std::string text;
  const auto size = [](const Files& files, const std::string& name) {
    const auto at = files.find(name);
    return at == files.end() ? std::string("none") : std::to_string(at->second.size()) + " bytes";
  };
  Files all = got;
  all.insert(expected.begin(), expected.end());
  for (const auto& [name, bytes] : all) {
    const auto g = got.find(name);
    const auto e = expected.find(name);
    if (g == got.end() || e == expected.end() || g->second != e->second)
      text += name + ": " + size(got, name) + ", expected " + size(expected, name) + "\n";
  }
  return text;
}

// A run of games of a small deck, quick even with its logs, that writes
// files into dir: each of files is an option and a name ("--records r.csv").
std::vector<std::string> small_run(const TempDir& dir, const std::vector<std::string>& files,
                                   const std::string& games = "100") {
  std::vector<std::string> args = {"--games", games,     "--seed", "9",      "--ranks",
                                   "4",       "--suits", "4",      "--jobs", "2"};
  for (const std::string& f : files) {
    args.push_back(f.substr(0, f.find(' ')));
    args.push_back(dir.path(f.substr(f.find(' ') + 1)));
  }
  return args;
}
const std::vector<std::string> kAllFiles = {"--records r.csv", "--log l.txt", "--json j.json"};

// The files of the uninterrupted run, by name.
Files uninterrupted(const std::vector<std::string>& files, const std::string& games = "100") {
  TempDir dir;
  const Outcome whole = warplay(small_run(dir, files, games));
  EXPECT_EQ(whole.status, 0) << whole.err;
  return files_in(dir);
}

// A run stopped by ^C at its int_at-th write, its files in dir; returns its
// summary.
std::string stop_small_run(const TempDir& dir, const std::vector<std::string>& files,
                           const std::string& games = "100", long int_at = 5) {
  const Outcome stopped = warplay_with({int_at, 0, 0}, small_run(dir, files, games));
  EXPECT_EQ(stopped.status, 130) << stopped.err;
  return stopped.out;
}

// Writes the files into dir.
void restore(const TempDir& dir, const Files& files) {
  for (const auto& [name, bytes] : files) dir.write(name, bytes);
}

// A run stopped by ^C and its resumes each killed at a chosen step (those
// of writing out, cutting back, renaming and keeping, one by one until the
// run passes them all) or while it writes: one --resume then finishes the
// run, every file byte for byte that of the uninterrupted run, and removes
// the temporaries that the killed runs left.
TEST(Resume, ARunOrAResumeKilledAtAnyMomentIsFinishedByResume) {
  struct Row {
    const char* what;
    std::vector<std::string> files;
    bool stopped;  // the first run is a resume of the run stopped at its 5th write
    // The runs in turn, each a resume but a first that is not; a
    // kill_at_step of -1 is each step in turn, from first_step on.
    std::vector<Faults> runs;
    long first_step = 1;
  };
  // The steps with which a resume begins: marking the kept result resuming
  // (its temporary synced, renamed, the folder synced), cutting back the
  // log and the records. The row that stops a resume goes through them.
  const long begun = 6;
  const std::vector<std::string> no_json = {"--records r.csv", "--log l.txt"};
  const Row rows[] = {
      {"a run stopped, killed as it keeps", kAllFiles, false, {{5, 0, -1}}},
      {"a resume stopped, killed as it keeps", kAllFiles, true, {{5, 0, -1}}},
      {"a resume killed as it finishes", kAllFiles, true, {{0, 0, -1}}, begun},
      {"a resume without --json killed as it finishes", no_json, true, {{0, 0, -1}}, begun},
      {"a run killed while it writes", kAllFiles, false, {{0, 12, 0}}},
      {"a resume killed while it appends, then stopped", kAllFiles, true, {{0, 12, 0}, {5, 0, 0}}},
  };
  std::map<std::vector<std::string>, std::pair<Files, Files>> runs;  // uninterrupted, stopped
  for (const std::vector<std::string>& files : {kAllFiles, no_json}) {
    TempDir dir;
    stop_small_run(dir, files);
    runs[files] = {uninterrupted(files), files_in(dir)};
  }
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const auto& [expected, stopped] = runs.at(r.files);
    const bool steps = std::any_of(r.runs.begin(), r.runs.end(),
                                   [](const Faults& f) { return f.kill_at_step < 0; });
    bool passed_every_step = !steps;
    for (long step = r.first_step; step <= 40 && (step == r.first_step || !passed_every_step);
         ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      TempDir dir;
      if (r.stopped) restore(dir, stopped);
      const std::vector<std::string> args = small_run(dir, r.files);
      for (std::size_t k = 0; k < r.runs.size(); ++k) {
        Faults f = r.runs[k];
        const bool varied = f.kill_at_step < 0;
        if (varied) f.kill_at_step = step;
        const Outcome o = warplay_with(f, k == 0 && !r.stopped ? args : joined(args, {"--resume"}));
        EXPECT_TRUE(o.status == 0 || o.status == 130 || o.status == 137)
            << o.status << ": " << o.err;
        if (varied && o.status != 137) passed_every_step = true;
      }
      const Outcome finished = warplay(joined(args, {"--resume"}));
      ASSERT_EQ(finished.status, 0) << finished.err;
      ASSERT_EQ(differences(files_in(dir), expected), "");  // no temporary left either
    }
    EXPECT_TRUE(passed_every_step);
  }
}

// Expects --resume and --check --resume to refuse the run with the same
// one line, which says says, and to leave every file of dir as it was.
void expect_refused(const TempDir& dir, const std::vector<std::string>& args,
                    const std::string& says) {
  const Files before = files_in(dir);
  const Outcome checked = warplay(joined(args, {"--check", "--resume"}));
  const Outcome resumed = warplay(joined(args, {"--resume"}));
  EXPECT_EQ(resumed.status, 2) << resumed.err;
  EXPECT_TRUE(resumed.err.starts_with("warplay: --resume: ")) << resumed.err;
  EXPECT_NE(resumed.err.find(says), std::string::npos) << resumed.err;
  EXPECT_EQ(std::count(resumed.err.begin(), resumed.err.end(), '\n'), 1) << resumed.err;
  EXPECT_EQ(resumed.out, "");
  EXPECT_EQ(checked.status, 2);
  EXPECT_EQ(checked.err, resumed.err);
  EXPECT_EQ(differences(files_in(dir), before), "");
}

// Replaces the first text in a file by another.
void replace_in(const std::string& path, const std::string& text, const std::string& by) {
  std::string bytes = testsupport::read_file(path);
  const std::size_t at = bytes.find(text);
  ASSERT_NE(at, std::string::npos) << text;
  bytes.replace(at, text.size(), by);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Files of a stopped run changed since the stop: the resume is refused
// with the file that differs named, and nothing is touched.
TEST(Resume, RefusesFilesChangedSinceTheStop) {
  struct Row {
    const char* what;
    std::function<void(const TempDir&)> edit;
    const char* refusal;  // what it says
  };
  const Row rows[] = {
      {"the last record again",
       [](const TempDir& d) {
         const std::string records = testsupport::read_file(d.path("r.csv"));
         std::ofstream(d.path("r.csv"), std::ios::app) << last_line(records) << "\n";
       },
       "r.csv' is "},
      {"the fifth record changed",
       [](const TempDir& d) {
         const std::string fifth = lines_of(testsupport::read_file(d.path("r.csv")))[5];
         std::string other = fifth;
         other[other.find(',') - 1] ^= 1;  // another digit of the game's number
         replace_in(d.path("r.csv"), fifth, other);
       },
       "r.csv' is not what the kept run wrote: its first "},
      {"junk after the log",
       [](const TempDir& d) { std::ofstream(d.path("l.txt"), std::ios::app) << "junk\n"; },
       "l.txt' is "},
      {"the log cut short",
       [](const TempDir& d) {
         std::filesystem::resize_file(d.path("l.txt"),
                                      std::filesystem::file_size(d.path("l.txt")) - 10);
       },
       "l.txt' is "},
      {"the JSON's deck options",
       [](const TempDir& d) {
         replace_in(d.path("j.json"), "--ranks 4 --suits 4", "--ranks 4  --suits 4");
       },
       "j.json' was changed after it was kept"},
      {"the JSON's length of the log, to that of the log with junk",
       [](const TempDir& d) {
         std::ofstream(d.path("l.txt"), std::ios::app) << "junk\n";
         const std::string json = testsupport::read_file(d.path("j.json"));
         const std::size_t at = json.find("\"output\":\"--log\"");
         const std::size_t length = json.rfind("\"length\":\"", at) + 10;
         const std::string old = json.substr(length, json.find('"', length) - length);
         replace_in(d.path("j.json"), "\"" + old + "\"",
                    "\"" + std::to_string(std::stoull(old) + 5) + "\"");
       },
       "j.json' was changed after it was kept"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TempDir dir;
    stop_small_run(dir, kAllFiles);
    r.edit(dir);
    expect_refused(dir, small_run(dir, kAllFiles), r.refusal);
  }
}

// args with option's value set to value (added when args has none), or
// without option and its value when value is null.
std::vector<std::string> with(std::vector<std::string> args, const std::string& option,
                              const char* value) {
  const auto at = std::find(args.begin(), args.end(), option);
  if (value == nullptr) {
    if (at != args.end()) args.erase(at, at + 2);
  } else if (at != args.end()) {
    at[1] = value;
  } else {
    args.insert(args.end(), {option, value});
  }
  return args;
}

// A resume of a stopped run with options that change what it plays or
// streams into is refused, naming the difference, with nothing touched.
TEST(Resume, RefusesOptionsThatMakeAnotherRun) {
  struct Row {
    const char* option;
    const char* value;  // null: the option left out
    const char* refusal;
  };
  const Row rows[] = {
      {"--games", "3001",
       "is not of this run: it is of games 1 to 3000, this run of games 1 to 3001"},
      {"--shard", "1/2", "is not of this run: it is of shard 1/1, this run of shard 1/2"},
      {"--first", "2", "is not of this run: it is of games 1 to 3000, this run of games 2 to 3001"},
      {"--seed", "10", "is not of this run: the seeds differ"},
      {"--war-cards", "2", "is not of this run: the war cards differ"},
      {"--ranks", "5", "is not of this run: the decks differ"},
      {"--records", nullptr, "is of a run with --records, which this run has not"},
      {"--log", "l.txt", "is of a run without --log"},
  };
  TempDir dir;
  const std::vector<std::string> files = {"--records r.csv", "--json j.json"};
  stop_small_run(dir, files, "3000", 3);
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.option) + " " + (r.value != nullptr ? r.value : "left out"));
    std::vector<std::string> args = with(small_run(dir, files, "3000"), r.option, r.value);
    if (std::string(r.option) == "--log") args.back() = dir.path("l.txt");
    expect_refused(dir, args, r.refusal);
  }
  // A deck file in place of --ranks and --suits: the same cards, in
  // another order.
  const Outcome deck = warplay({"--print-deck", "--ranks", "4", "--suits", "4", "--seed", "1"});
  ASSERT_EQ(deck.status, 0) << deck.err;
  dir.write("same.deck", deck.out);
  std::vector<std::string> args =
      with(with(small_run(dir, files, "3000"), "--ranks", nullptr), "--suits", nullptr);
  expect_refused(dir, with(args, "--deck", dir.path("same.deck").c_str()),
                 "is not of this run: the decks differ");
}

// What a resume may change: the threads, the summary, a plot, and a JSON
// added to a run that kept its result beside its records, which it then
// removes; and a run that kept nothing plays from its start. --check
// --resume accepts each, changing nothing, and each finishes the run.
TEST(Resume, AcceptsOptionsThatPlayTheSameRun) {
  struct Row {
    const char* what;
    std::vector<std::string> stopped;  // the files of the stopped run
    bool stop;                         // false: nothing is played before the resume
    std::vector<std::string> resumed;  // its files and options when resumed
  };
  const Row rows[] = {
      {"other jobs, no summary, a plot",
       {"--records r.csv", "--json j.json"},
       true,
       {"--records r.csv", "--json j.json", "--plot p.svg", "--jobs 3"}},
      {"a JSON added", {"--records r.csv"}, true, {"--records r.csv", "--json j.json"}},
      {"nothing kept", {}, false, {"--records r.csv", "--json j.json"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<std::string> resumed_files;
    for (const std::string& f : r.resumed) {
      if (!f.starts_with("--jobs")) resumed_files.push_back(f);
    }
    const Files expected = uninterrupted(resumed_files, "3000");
    TempDir dir;
    if (r.stop) stop_small_run(dir, r.stopped, "3000", 3);
    std::vector<std::string> args = small_run(dir, resumed_files, "3000");
    for (const std::string& f : r.resumed) {
      if (f.starts_with("--jobs")) args = with(args, "--jobs", f.substr(7).c_str());
    }
    args.push_back("--quiet");
    const Files before = files_in(dir);
    const Outcome checked = warplay(joined(args, {"--check", "--resume"}));
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_EQ(checked.out + checked.err, "");
    EXPECT_EQ(differences(files_in(dir), before), "");
    const Outcome resumed = warplay(joined(args, {"--resume"}));
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(differences(files_in(dir), expected), "");  // no kept result left
  }
}

// A run whose records file has a blank and a quote in its name keeps its
// result beside it, in FILE.resume.json, and its summary shows the command
// that finishes it as a shell reads it back: run through sh, it finishes
// the run and removes the kept result.
TEST(Resume, TheKeptResultBesideTheRecordsAndTheCommandThatFinishesTheRun) {
  const Files expected = uninterrupted({"--records r.csv"}, "3000");
  TempDir dir;
  const std::string summary = stop_small_run(dir, {"--records it's a.csv"}, "3000", 3);
  const std::string kept = testsupport::read_file(dir.path("it's a.csv.resume.json"));
  std::string why;
  EXPECT_TRUE(warlab::from_json(kept, why)) << why;
  EXPECT_NE(kept.find("\"resume\":{"), std::string::npos) << kept;
  const std::string command = field(summary, "  warplay ");
  ASSERT_NE(command.find("'" + dir.path("it'\\''s a.csv") + "' --resume"), std::string::npos)
      << command;
  const Outcome finished = testsupport::run_program({"/bin/sh", "-c", kWarplay + " " + command});
  ASSERT_EQ(finished.status, 0) << finished.err;
  EXPECT_EQ(differences(files_in(dir), {{"it's a.csv", expected.at("r.csv")}}), "");
}

// The temporaries that writers killed on this host left beside a file are
// removed by the next run that writes it; those of a process that is still
// there, and those of another host (a cluster's shared folder), are not.
TEST(Temporaries, ThoseOfKilledWritersOnThisHostAreRemoved) {
  TempDir dir;
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_EQ(testsupport::wait_for_exit(gone), 0);
  const std::string alive = std::to_string(getpid());
  const std::string here = std::string(host);
  dir.write(".r.csv." + here + "." + std::to_string(gone) + ".Ab12Cd", "killed\n");
  dir.write(".j.json." + here + "." + std::to_string(gone) + ".Ab12Cd", "killed\n");
  dir.write(".r.csv." + here + "." + alive + ".Ab12Cd", "writing\n");
  dir.write(".r.csv.another-host." + std::to_string(gone) + ".Ab12Cd", "elsewhere\n");
  dir.write(".r.csv.Ab12Cd", "an older warplay's\n");
  const Outcome run = warplay(
      {"--games", "20", "--records", dir.path("r.csv"), "--json", dir.path("j.json"), "--quiet"});
  ASSERT_EQ(run.status, 0) << run.err;
  Files left = files_in(dir);
  EXPECT_EQ(left.erase("r.csv") + left.erase("j.json"), 2u);
  EXPECT_EQ(
      differences(left, {{".r.csv." + here + "." + alive + ".Ab12Cd", "writing\n"},
                         {".r.csv.another-host." + std::to_string(gone) + ".Ab12Cd", "elsewhere\n"},
                         {".r.csv.Ab12Cd", "an older warplay's\n"}}),
      "");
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
      EXPECT_EQ(
          field(summary, "interrupted after deal "),
          std::to_string(k) + ": " + std::to_string(last - k) + " deals not played; resume with")
          << summary;
    }
    ASSERT_LT(delivered, count);
    EXPECT_EQ(field(summary, "  warplay "), words(args) + " --resume");

    // Merged with a run from K + 1 on.
    dir.write("kept.json", kept);
    run_json(dir,
             joined(joined({"--all-deals"}, r.deck), {"--first", std::to_string(k + 1), "--deals",
                                                      std::to_string(last - k), "--jobs", "3"}),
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

// A shard of the mirrors layout stopped at its terminal keeps every deal it
// counted (a prefix of its later deals is whole: nothing waits for a
// mirror), says so, and resumes to the bytes of the shard played without a
// stop.
TEST(Interrupts, AMirrorsShardStoppedAtItsTerminalKeepsWhatItCountedAndResumes) {
  const bool sanitized = testsupport::kAddressSanitizer || testsupport::kThreadSanitizer;
  const std::uint64_t count = sanitized ? 400000 : 4000000;
  const std::uint64_t first = count / 2 + 1;  // shard 2/2's part
  TempDir dir;
  const std::string json_file = dir.path("part.json");
  const std::vector<std::string> run = {
      "--all-deals", "--ranks", "5",        "--suits", "4",      "--deals", std::to_string(count),
      "--shard",     "2/2",     "--layout", "mirrors", "--json", json_file};
  const std::vector<std::string> args = joined(run, {"--jobs", "1"});
  const Outcome uninterrupted = warplay(joined(run, {"--jobs", "3"}));
  ASSERT_EQ(uninterrupted.status, 0) << uninterrupted.err;
  const std::string whole_json = testsupport::read_file(json_file);

  testsupport::TerminalRun on_terminal;
  on_terminal.exe = kWarplay;
  on_terminal.argv = joined({kWarplay}, args);
  on_terminal.term = "xterm";
  on_terminal.stdout_path = dir.path("summary.txt");
  testsupport::Terminal terminal(on_terminal);
  ASSERT_TRUE(terminal.wait_for("/" + std::to_string(count - first + 1) + " deals"))
      << terminal.shown();
  terminal.type("\x03");
  ASSERT_EQ(terminal.finish(), 130) << terminal.shown();
  const std::string summary = testsupport::read_file(dir.path("summary.txt"));

  std::string why;
  const std::optional<warlab::RunResult> kept =
      warlab::from_json(testsupport::read_file(json_file), why);
  ASSERT_TRUE(kept) << why;
  EXPECT_EQ(kept->layout, warlab::Layout::mirrors);
  EXPECT_EQ(kept->shard, 2u);
  EXPECT_EQ(kept->shards, 2u);
  ASSERT_EQ(kept->covered.size(), 1u) << summary;  // past its first progress, something counted
  EXPECT_EQ(kept->covered[0].first, first);
  const std::uint64_t k = kept->covered[0].last;
  ASSERT_LT(k, count);
  EXPECT_EQ(field(summary, "interrupted after deal "),
            std::to_string(k) + ": " + std::to_string(count - k) + " deals not played; resume with")
      << summary;

  const Outcome finished = warplay(joined(args, {"--resume"}));
  ASSERT_EQ(finished.status, 0) << finished.err;
  EXPECT_EQ(finished.out, uninterrupted.out);
  EXPECT_EQ(testsupport::read_file(json_file), whole_json);
}

}  // namespace
}  // namespace cli_test
