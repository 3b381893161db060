// warplay runs stopped by SIGINT or SIGTERM: what they leave, and how they
// resume.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_test.h"

namespace cli_test {
namespace {

// ---- Interrupts -------------------------------------------------------------

// Starts warplay with standard output into out_path, waits until the file
// at watch holds at least bytes bytes, sends it signal and returns its exit
// status (1000 + the signal when the signal killed it).
int interrupt_when(const std::vector<std::string>& args, const std::string& out_path,
                   const std::string& watch, off_t bytes, int signal) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    std::vector<char*> argv{const_cast<char*>(kWarplay.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(kWarplay.c_str(), argv.data());
    _exit(127);
  }
  struct stat st {};
  while (stat(watch.c_str(), &st) != 0 || st.st_size < bytes) {
    int wstatus = 0;
    if (waitpid(pid, &wstatus, WNOHANG) == pid) return -1;  // ended before the signal
    usleep(2000);
  }
  kill(pid, signal);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 1000 + WTERMSIG(wstatus);  // killed, not ended
}

// Interrupted, a run writes the summary, the records and the log of games
// 1 to K, whole; resumed with the --first it names, it completes the run.
TEST(Interrupts, SummaryRecordsAndLogCoverTheFinishedGamesAndTheRunResumes) {
  TempDir dir;
  struct Row {
    int signal;
    int status;
    bool log;
  };
  for (const Row& r : {Row{SIGINT, 130, false}, Row{SIGTERM, 143, false}, Row{SIGINT, 130, true}}) {
    const std::string csv = dir.path(std::to_string(r.signal) + (r.log ? "-log.csv" : ".csv"));
    std::vector<std::string> args = {"--games", "100000000", "--seed",    "5",
                                     "--jobs",  "2",         "--records", csv};
    if (r.log) args.insert(args.end(), {"--log", dir.path("log")});
    ASSERT_EQ(interrupt_when(args, dir.path("out"), csv, 20000, r.signal), r.status) << r.signal;
    const std::string summary = testsupport::read_file(dir.path("out"));
    const std::vector<std::string> records = lines_of(testsupport::read_file(csv));
    ASSERT_TRUE(testsupport::read_file(csv).ends_with("\n"));
    const std::uint64_t k = records.size() - 1;
    ASSERT_GT(k, 0u);
    EXPECT_EQ(field(summary, ""), std::to_string(k) + " games from seed 5") << summary;
    EXPECT_EQ(field(summary, "interrupted after game "),
              std::to_string(k) + ": " + std::to_string(100000000 - k) +
                  " games not played; resume with --first " + std::to_string(k + 1) + " --games " +
                  std::to_string(100000000 - k));
    EXPECT_EQ(records.back().substr(0, records.back().find(',')), std::to_string(k));
    if (r.log) {
      std::size_t closings = 0;
      for (const std::string& line : lines_of(testsupport::read_file(dir.path("log")))) {
        closings += line.starts_with("P1 wins ") || line.starts_with("P2 wins ") ||
                    line.starts_with("Draw after ");
      }
      EXPECT_EQ(closings, k);
      EXPECT_TRUE(testsupport::read_file(dir.path("log")).ends_with(" wars\n") ||
                  testsupport::read_file(dir.path("log")).ends_with(" battles\n"));
    }
    // The finished games are those of an uninterrupted run, and the resumed
    // run starts where it stopped.
    if (r.signal == SIGINT && !r.log) {
      output_of({"--games", "3", "--first", std::to_string(k - 1), "--seed", "5", "--records",
                 dir.path("more.csv")});
      const std::vector<std::string> more = lines_of(testsupport::read_file(dir.path("more.csv")));
      EXPECT_EQ(more[1], records[k - 1]);
      EXPECT_EQ(more[2], records[k]);
      EXPECT_EQ(more[3].substr(0, more[3].find(',')), std::to_string(k + 1));
    }
  }
}

}  // namespace
}  // namespace cli_test
