// The programs' output support, each case in a child process whose standard
// output and error are captured.
#include "output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "process.h"

namespace {

using testsupport::run_forked;

std::string write_error(const char* program, int error) {
  return std::string(program) + ": write error: " + std::strerror(error) + "\n";
}

// Whether standard output's descriptor is closed.
bool stdout_closed() { return fcntl(STDOUT_FILENO, F_GETFD) < 0 && errno == EBADF; }

TEST(ReportWriteError, NamesTheProgramAndTheReasonAndGivesStatus1) {
  struct Row {
    int error;
    int shown;  // the errno whose text is reported
  };
  for (const Row row : {Row{ENOSPC, ENOSPC}, Row{EFBIG, EFBIG}, Row{0, EIO}}) {
    const auto o = run_forked([&] { _exit(progsupport::report_write_error("prog", row.error)); });
    EXPECT_EQ(o.status, 1) << row.error;
    EXPECT_EQ(o.err, write_error("prog", row.shown)) << row.error;
    EXPECT_EQ(o.out, "") << row.error;
  }
}

TEST(FinishStdout, WritesOutTheBufferClosesTheStreamAndKeepsTheStatus) {
  for (int status : {0, 1, 2}) {
    const auto o = run_forked([&] {
      std::fputs("buffered", stdout);
      const int result = progsupport::finish_stdout("prog", status);
      _exit(stdout_closed() ? result : 99);
    });
    EXPECT_EQ(o.status, status);
    EXPECT_EQ(o.out, "buffered");
    EXPECT_EQ(o.err, "");
  }
}

TEST(FinishStdout, ReportsAWriteThatFailsWhenTheBufferIsWrittenOut) {
  const auto o = run_forked([] {
    if (std::freopen("/dev/full", "w", stdout) == nullptr) _exit(126);
    std::fputs("lost", stdout);
    const int result = progsupport::finish_stdout("prog", 0);
    _exit(stdout_closed() ? result : 99);
  });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, write_error("prog", ENOSPC));
}

// Unbuffered, the write fails at once and nothing is left to write at the
// end: only the stream's error indicator tells of the lost write.
TEST(FinishStdout, ReportsAWriteThatFailedEarlierInTheRun) {
  const auto o = run_forked([] {
    if (std::freopen("/dev/full", "w", stdout) == nullptr) _exit(126);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    errno = 0;
    if (std::fputs("lost", stdout) >= 0) _exit(125);
    const int result = progsupport::finish_stdout("prog", 0);
    _exit(stdout_closed() ? result : 99);
  });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, write_error("prog", ENOSPC));
}

}  // namespace
