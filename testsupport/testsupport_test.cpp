// The shared helpers that no other test exercises in full: the terminal
// harness's window size, TERM, redirected output, typing and exit statuses,
// and the in-memory stream.
#include <signal.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "capture.h"
#include "files.h"
#include "terminal.h"

namespace {

// The shell is executed from exe, so argv[0] is just the name it sees as its own.
testsupport::TerminalRun shell(const std::string& script) {
  testsupport::TerminalRun run;
  run.exe = "/bin/sh";
  run.argv = {"sh", "-c", script};
  return run;
}

TEST(Terminal, WindowSizeAndTermReachTheProgramAndStdoutCanGoToAFile) {
  testsupport::TempDir dir;
  // stty reads the size from its standard input, which is still the terminal, and prints rows
  // before columns.
  testsupport::TerminalRun run = shell("stty size; echo \"TERM=$TERM\"; echo on-terminal >&2");
  run.columns = 37;
  run.rows = 11;
  run.term = "vt100";
  run.stdout_path = dir.path("out");
  const testsupport::TerminalOutcome o = testsupport::run_on_terminal(run);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.shown, "on-terminal\r\n");
  // The file holds bare line feeds, since this output does not pass through the terminal.
  EXPECT_EQ(testsupport::read_file(dir.path("out")), "11 37\nTERM=vt100\n");
}

TEST(Terminal, TypedInputIsEchoedAndRead) {
  testsupport::Terminal terminal(shell("printf 'name? '; read name; echo \"hello $name\"; exit 3"));
  EXPECT_TRUE(terminal.wait_for("name? "));
  EXPECT_EQ(terminal.shown(), "name? ");
  // Typed only after the prompt is seen; typed sooner, its echo could come before "name? " and
  // change the text expected below.
  terminal.type("ada\n");
  EXPECT_EQ(terminal.finish(), 3);
  EXPECT_EQ(terminal.shown(), "name? ada\r\nhello ada\r\n");
}

TEST(Terminal, WaitForGivesUpWhenTheProgramEndsWithoutTheText) {
  testsupport::Terminal terminal(shell("echo other"));
  // The shell's exit closes the terminal, which ends the wait before its timeout; what was read
  // meanwhile stays in shown().
  EXPECT_FALSE(terminal.wait_for("never shown"));
  EXPECT_EQ(terminal.finish(), 0);
  EXPECT_EQ(terminal.shown(), "other\r\n");
}

TEST(Terminal, ASignalGives128PlusItsNumber) {
  // $$ is the shell's own process id, so the signal ends the shell itself.
  EXPECT_EQ(testsupport::run_on_terminal(shell("kill -TERM $$")).status, 128 + SIGTERM);
}

TEST(MemoryStream, KeepsEveryByteWritten) {
  testsupport::MemoryStream stream;
  ASSERT_NE(stream.get(), nullptr);
  std::fputs("one ", stream.get());
  std::fputc('\0', stream.get());
  std::fprintf(stream.get(), " %d", 2);
  // The length is given because the literal alone would stop at the null byte: 4 characters, the
  // null, then a space and a digit make 7.
  const std::string want("one \0 2", 7);
  EXPECT_EQ(stream.text(), want);
  EXPECT_EQ(stream.get(), nullptr);
  EXPECT_EQ(stream.text(), want);  // closed once, the same text after
  EXPECT_EQ(testsupport::captured([](FILE* f) { std::fputs("line\n", f); }), "line\n");
  EXPECT_EQ(testsupport::captured([](FILE*) {}), "");
}

}  // namespace
