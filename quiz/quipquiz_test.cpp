// The quiz program run as a user would: whole dialogues compared byte for
// byte, write failures, and one run on a pseudo-terminal.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "files.h"
#include "process.h"
#include "terminal.h"

namespace {

using testsupport::Outcome;

// Ends in a space with no line feed, exactly as the program leaves the cursor. Its length also
// serves as the file size limit in FailureAfterThePromptIsReported, so the text must match to the
// byte.
const std::string kPrompt =
    "Complete this sentence by C++ creator Vellacort:\n"
    "C makes it easy to shoot yourself in the foot; ...\n"
    "\n"
    "enter a number from 0 to 15: ";
// Everything up to and including the line feed written after the read.
const std::string kHead = kPrompt + "\n";

const std::string kRight = "C++ makes it harder, but when you do, it blows away your whole leg.";
const std::string kEntry0 =
    "Buried deep inside C++ sits a leaner, tidier language, patiently waiting to be dug out (C).";
const std::string kEntry14 =
    "Most complaints about C++ are simply the price of success: people only curse the tools "
    "they cannot avoid.\n"
    "As Hollis Pembleton likes to remind us, every language is either grumbled about by its "
    "users or used by nobody.";

// The refusal goes to standard output, so it is part of the expected output and not of the error
// text.
const std::string kNoNumber = kHead + "No, no: enter a NUMBER\n";

// The whole output of a run that chose `shown` (the number as printed) and
// got `text`, with the verdict that text earns.
std::string answered(const std::string& shown, const std::string& text) {
  // The first line feed ends the answer line and the second makes the empty line before the
  // verdict. The verdict follows from the text and not from the number, as in the program, which
  // compares contents.
  return kHead + shown + ": " + text + "\n\n" +
         (text == kRight ? "Correct!\n" : "Have a nice tall glass of ... NOPE.\n");
}

Outcome quiz(const std::string& input, const std::vector<std::string>& args = {},
             const std::string& stdout_path = "") {
  testsupport::Run run;
  run.exe = QUIPQUIZ_PATH;
  // The first element is the program's own name, argv[0]; the caller's arguments are appended
  // after it.
  run.argv = {"quipquiz"};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  run.input = input;
  run.stdout_path = stdout_path;
  return testsupport::run_program(run);
}

struct Case {
  const char* name;
  std::string input;
  std::string out;
  int status;
};

const std::vector<Case>& cases() {
  // The overflow rows are chosen to tell saturation from wrap-around: 4294967300 is 2^32 + 4, so a
  // reader that wrapped would see 4 and print the right answer. The rows with trailing text rely
  // on reading stopping at the first character that is not a digit: "0x4" gives 0 and "4.9" gives
  // 4.
  static const std::vector<Case> table = {
      {"right_answer", "4\n", answered("4", kRight), 0},
      {"first_entry", "0\n", answered("0", kEntry0), 0},
      {"two_line_entry", "14\n", answered("14", kEntry14), 0},
      {"bound_the_prompt_names", "15\n", answered("15", "Out of bounds"), 0},
      {"minus_one", "-1\n", answered("-1", "Out of bounds"), 0},
      {"plus_sign_then_letters", "+4abc", answered("4", kRight), 0},
      {"decimal_point", "4.9\n", answered("4", kRight), 0},
      {"hex_prefix_reads_as_zero", "0x4\n", answered("0", kEntry0), 0},
      {"negative_zero", "-0\n", answered("0", kEntry0), 0},
      {"leading_zeros", "000000000000000000004\n", answered("4", kRight), 0},
      {"blank_lines_before", "\n\n \t\r\n\v\f  4\n", answered("4", kRight), 0},
      {"no_line_end", "4", answered("4", kRight), 0},
      {"only_the_first_number", "0 4\n", answered("0", kEntry0), 0},
      {"letters_only", "abc\n", kNoNumber, 1},
      {"empty_input", "", kNoNumber, 1},
      {"white_space_only", " \n\t\n", kNoNumber, 1},
      {"lone_minus", "-\n", kNoNumber, 1},
      {"lone_plus", "+", kNoNumber, 1},
      {"sign_then_letter", "+x4\n", kNoNumber, 1},
      {"sign_then_blank", "- 4\n", kNoNumber, 1},
      {"two_signs", "+-4\n", kNoNumber, 1},
      {"int_max", "2147483647\n", answered("2147483647", "Out of bounds"), 0},
      {"just_over_int_max", "2147483648\n", answered("2147483647", "Out of bounds"), 0},
      {"overflow_saturates", "4294967300\n", answered("2147483647", "Out of bounds"), 0},
      {"int_min", "-2147483648\n", answered("-2147483648", "Out of bounds"), 0},
      {"underflow_saturates", "-4294967300\n", answered("-2147483648", "Out of bounds"), 0},
      {"huge_number", std::string(400, '9') + "\n", answered("2147483647", "Out of bounds"), 0},
  };
  return table;
}

TEST(QuipquizDialogue, StandardInputTable) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Outcome o = quiz(c.input);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, c.out);
    // Holds for the rows with status 1 as well, since input without a number is answered on
    // standard output.
    EXPECT_EQ(o.err, "");
  }
}

TEST(QuipquizDialogue, ArgumentsChangeNothing) {
  // Includes a right answer and something shaped like an option, either of which would alter the
  // dialogue if arguments were looked at.
  const std::vector<std::string> args = {"4", "--help", "-", ""};
  // One input for each outcome: a wrong answer, the right answer and no number.
  for (const std::string input : {"14\n", "4\n", "x"}) {
    SCOPED_TRACE(input);
    const Outcome plain = quiz(input);
    const Outcome with_args = quiz(input, args);
    EXPECT_EQ(with_args.status, plain.status);
    EXPECT_EQ(with_args.out, plain.out);
    EXPECT_EQ(with_args.err, "");
  }
}

TEST(QuipquizWriteError, FullDeviceFailsWithOneLine) {
  const std::string expected =
      std::string("quipquiz: write error: ") + std::strerror(ENOSPC) + "\n";
  for (const std::string input : {"4\n", "14\n", "x"}) {
    SCOPED_TRACE(input);
    // Every write to /dev/full fails with ENOSPC. The input "x" would give status 1 anyway, so for
    // that one the error line is the telling check.
    const Outcome o = quiz(input, {}, "/dev/full");
    EXPECT_EQ(o.status, 1);
    // Equality demands a single line: the program must stop at the first failure and not report
    // each later one.
    EXPECT_EQ(o.err, expected);
  }
}

// The prompt fits under the file size limit, the answer does not: the
// failure is caught after the read as well as before it.
TEST(QuipquizWriteError, FailureAfterThePromptIsReported) {
  testsupport::TempDir dir;
  const std::string in_path = dir.write("in", "4\n");
  const std::string out_path = dir.path("out");
  // The redirections, the ignored signal and the limit are set up in the forked child, so the test
  // process keeps its own.
  const Outcome o = testsupport::run_forked([&] {
    // Soft and hard limit both equal the prompt's length, so the prompt fits completely and the
    // very next byte is refused.
    const rlimit limit{kPrompt.size(), kPrompt.size()};
    int in = open(in_path.c_str(), O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Exit statuses 126 and 127 mark a failed set-up or a failed exec, so neither can pass for the
    // status 1 expected from the quiz.
    if (in < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(126);
    // By default this signal kills the process. An ignored signal stays ignored across exec, so
    // the quiz sees a failing write instead.
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    execl(QUIPQUIZ_PATH, "quipquiz", static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers and buffered output that the
    // child inherited from the test process.
    _exit(127);
  });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, std::string("quipquiz: write error: ") + std::strerror(EFBIG) + "\n");
  // The prompt was flushed before the read, so it is in the file in full, and nothing of the
  // answer follows it.
  EXPECT_EQ(testsupport::read_file(out_path), kPrompt);
}

// Text as a terminal shows it: every line feed written becomes "\r\n".
std::string as_shown(const std::string& text) {
  std::string shown;
  for (char c : text) {
    // The carriage return goes in before the line feed is appended: "a\n" becomes "a\r\n".
    if (c == '\n') shown += '\r';
    shown += c;
  }
  return shown;
}

TEST(QuipquizTerminal, PromptIsVisibleBeforeAnyInput) {
  testsupport::TerminalRun run;
  run.exe = QUIPQUIZ_PATH;
  run.argv = {"quipquiz"};
  testsupport::Terminal terminal(run);
  // The prompt does not end in a line feed, so line buffering alone would not push it out; the
  // program's explicit flush before reading does.
  EXPECT_TRUE(terminal.wait_for(as_shown(kPrompt))) << "shown: " << terminal.shown();
  EXPECT_EQ(terminal.shown(), as_shown(kPrompt)) << "before any input was given";

  // The line feed completes the line: a terminal in its usual line mode hands input over only
  // then.
  terminal.type("4\n");
  EXPECT_EQ(terminal.finish(), 0);
  // The terminal echoes the answer, then the program's line feed leaves an
  // empty line.
  EXPECT_EQ(terminal.shown(), as_shown(kPrompt + "4\n\n4: " + kRight + "\n\nCorrect!\n"));
}

}  // namespace
