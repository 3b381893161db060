// warplay's progress bar, on a terminal and off one.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_test.h"
#include "terminal.h"

namespace cli_test {
namespace {

// ---- Progress ---------------------------------------------------------------

TEST(Progress, NoneWhenStandardErrorIsNotATerminal) {
  const Outcome o = warplay({"--games", "300", "--jobs", "2"});
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out, "");
  EXPECT_EQ(o.err, "");
}

// Runs warplay on a terminal columns wide whose TERM is term, with standard
// output into the file out_path, and returns what reached the terminal.
std::string run_on_terminal(const std::vector<std::string>& args, const std::string& out_path,
                            int& status, const char* term = "xterm", unsigned short columns = 80) {
  testsupport::TerminalRun run;
  run.exe = kWarplay;
  run.argv = args;
  run.argv.insert(run.argv.begin(), kWarplay);
  run.columns = columns;
  run.term = term;
  run.stdout_path = out_path;
  const testsupport::TerminalOutcome o = testsupport::run_on_terminal(run);
  status = o.status;
  return o.shown;
}

TEST(Progress, ShownOnATerminalWithinItsWidthAndErasedAtTheEnd) {
  TempDir dir;
  for (unsigned short columns : {80, 60, 30}) {
    int status = -1;
    const std::string seen = run_on_terminal({"--games", "400", "--seed", "2"}, dir.path("out"),
                                             status, "xterm", columns);
    EXPECT_EQ(status, 0);
    EXPECT_NE(seen.find(columns >= 60 ? "] 100.0%  400/400 games" : "100.0%  400/400 games"),
              std::string::npos)
        << seen;
    EXPECT_TRUE(seen.ends_with("\r\033[K")) << seen;
    // Every drawing fits on one line of the terminal, without wrapping.
    for (std::size_t at = 0; (at = seen.find("\r\033[K", at)) != std::string::npos;) {
      at += 4;
      const std::size_t end = std::min(seen.find('\r', at), seen.size());
      EXPECT_LT(end - at, columns) << seen.substr(at, end - at);
    }
    EXPECT_EQ(testsupport::read_file(dir.path("out")),
              output_of({"--games", "400", "--seed", "2"}));
  }
}

TEST(Progress, NoneOnATerminalThatCannotDrawIt) {
  TempDir dir;
  int status = -1;
  const std::string seen = run_on_terminal({"--games", "400"}, dir.path("out"), status, "dumb");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen, "");
}

}  // namespace
}  // namespace cli_test
