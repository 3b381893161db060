// changemaker run as a separate process: exact standard output, empty
// standard error and the exit status, for each kind of command line.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process.h"

namespace {

using testsupport::Outcome;
using testsupport::run_program;

// Serves both as the file to execute and, in most tests, as the name passed in argv[0].
const std::string kProgram = CHANGEMAKER_PATH;

// A command line: the program name, then args.
testsupport::Run invocation(const std::string& name, const std::vector<std::string>& args) {
  // Leaves run.exe unset, so argv[0] must itself be a path that can be started; tests that pass
  // some other name set exe themselves.
  testsupport::Run run;
  run.argv = {name};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  return run;
}

// The closing total repeats cents rather than adding up the counts, so a row's expected counts
// must be worked out by hand to match its amount.
std::string coin_lines(int cents, int quarters, int dimes, int nickels, int pennies) {
  return std::to_string(cents) + " cents is...\n" + std::to_string(quarters) + " quarters\n" +
         std::to_string(dimes) + " dimes\n" + std::to_string(nickels) + " nickels\n" +
         std::to_string(pennies) + " pennies\n" + "which is " + std::to_string(cents) + " cents\n";
}

// Takes the number as the program prints it after conversion, which can differ from the argument:
// "2147483648" is refused as 2147483647.
std::string refusal(const std::string& cents) {
  return "Invalid cents " + cents + ": must be between 0 and 99\n";
}

std::string usage(const std::string& name) {
  return "usage: " + name + " <cents>\n <cents> : integer from 0 to 99\n";
}

// One row of the table; shows only labels a failure and has no part in the comparison.
struct Case {
  const char* shows;
  std::vector<std::string> args;  // after the program name
  std::string out;
  int status;
};

// Amounts are chosen to tell faults apart. 99 gives 3, 2, 0 and 4, so swapped coins show up, which
// 41 with its four ones cannot reveal. 4294967337 is 2^32 + 41, so a conversion that merely kept
// the low 32 bits would print a valid split of 41 instead of a refusal.
const Case kCases[] = {
    {"zero", {"0"}, coin_lines(0, 0, 0, 0, 0), 0},
    {"largest amount", {"99"}, coin_lines(99, 3, 2, 0, 4), 0},
    {"one of each coin", {"41"}, coin_lines(41, 1, 1, 1, 1), 0},
    {"one above the range", {"100"}, refusal("100"), 1},
    {"one below the range", {"-1"}, refusal("-1"), 1},
    {"negative", {"-5"}, refusal("-5"), 1},
    {"no digits reads as 0", {"abc"}, coin_lines(0, 0, 0, 0, 0), 0},
    {"stops at the first non-digit", {"7x"}, coin_lines(7, 0, 0, 1, 2), 0},
    {"further arguments ignored", {"41", "12"}, coin_lines(41, 1, 1, 1, 1), 0},
    {"leading blanks skipped", {"   24"}, coin_lines(24, 0, 2, 0, 4), 0},
    {"all C white space skipped", {" \t\n\v\f\r30"}, coin_lines(30, 1, 0, 1, 0), 0},
    {"plus sign", {"+41"}, coin_lines(41, 1, 1, 1, 1), 0},
    {"minus zero", {"-0"}, coin_lines(0, 0, 0, 0, 0), 0},
    {"two signs read as 0", {"+-5"}, coin_lines(0, 0, 0, 0, 0), 0},
    {"blank after sign reads as 0", {"- 5"}, coin_lines(0, 0, 0, 0, 0), 0},
    {"empty argument", {""}, coin_lines(0, 0, 0, 0, 0), 0},
    {"decimal point ends the number", {"3.75"}, coin_lines(3, 0, 0, 0, 3), 0},
    {"hexadecimal reads as 0", {"0x1F"}, coin_lines(0, 0, 0, 0, 0), 0},
    {"many leading zeros", {"0000000000000000000099"}, coin_lines(99, 3, 2, 0, 4), 0},
    {"largest int", {"2147483647"}, refusal("2147483647"), 1},
    {"smallest int", {"-2147483648"}, refusal("-2147483648"), 1},
    {"just above int saturates", {"2147483648"}, refusal("2147483647"), 1},
    {"just below int saturates", {"-2147483649"}, refusal("-2147483648"), 1},
    {"long digit string saturates", {"99999999999"}, refusal("2147483647"), 1},
    {"2^32 + 41 is not 41", {"4294967337"}, refusal("2147483647"), 1},
    {"long negative saturates", {"-99999999999999999999999"}, refusal("-2147483648"), 1},
};

TEST(Changemaker, CommandLineTable) {
  for (const Case& c : kCases) {
    // Each row gets a fresh process, and the EXPECT checks let later rows run after a mismatch.
    const Outcome o = run_program(invocation(kProgram, c.args));
    EXPECT_EQ(o.out, c.out) << c.shows;
    EXPECT_EQ(o.status, c.status) << c.shows;
    EXPECT_EQ(o.err, "") << c.shows;
  }
}

TEST(Changemaker, EveryAcceptedAmountTotalsToItself) {
  for (int cents = 0; cents <= 99; ++cents) {
    const std::string arg = std::to_string(cents);
    const Outcome o = run_program(invocation(kProgram, {arg}));
    ASSERT_EQ(o.status, 0) << cents;
    const std::string last = "which is " + arg + " cents\n";
    // Must come before the substr calls: with output shorter than last, the unsigned subtraction
    // below would wrap and substr would throw.
    ASSERT_GE(o.out.size(), last.size());
    // 13 is the length of " cents is...\n", so for "41" the first 15 characters are compared. The
    // coin counts between the first and last lines are not checked here.
    EXPECT_EQ(o.out.substr(0, arg.size() + 13), arg + " cents is...\n");
    EXPECT_EQ(o.out.substr(o.out.size() - last.size()), last);
  }
}

TEST(Changemaker, UsageNamesTheProgramAsInvoked) {
  const std::string names[] = {kProgram, "cm", "/some/where/else"};
  for (const std::string& name : names) {
    testsupport::Run run;
    // With exe naming the file to run, argv[0] is free to be a name that leads to no program, such
    // as "cm".
    run.exe = kProgram;
    run.argv = {name};
    const Outcome o = run_program(run);
    EXPECT_EQ(o.out, usage(name)) << "argv[0] '" << name << "'";
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "");
  }
}

// Linux turns an empty argument vector into one empty string before the
// program starts, so both vectors must give the program's own name.
TEST(Changemaker, NoProgramNameGivesItsOwnName) {
  // The size printed on failure, 0 or 1, tells which vector went wrong.
  const std::vector<std::vector<std::string>> vectors = {{}, {""}};
  for (const auto& argv : vectors) {
    testsupport::Run run;
    run.exe = kProgram;
    run.argv = argv;
    const Outcome o = run_program(run);
    EXPECT_EQ(o.out, usage("changemaker")) << argv.size() << " arguments";
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "");
  }
}

// Linux's /dev/full refuses every write with ENOSPC, the reason expected in the message.
TEST(Changemaker, FullOutputDeviceIsAWriteError) {
  const std::string error =
      "changemaker: write error: " + std::string(std::strerror(ENOSPC)) + "\n";
  // These reach the coin lines, the refusal and the usage text in turn. Only the first would
  // otherwise exit with 0, so it alone shows the write error changing the status; the other two
  // show that the error is still reported when the status is already 1.
  const std::vector<std::vector<std::string>> lines = {{"41"}, {"100"}, {}};
  for (const auto& args : lines) {
    testsupport::Run run = invocation(kProgram, args);
    run.stdout_path = "/dev/full";
    const Outcome o = run_program(run);
    EXPECT_EQ(o.status, 1) << run.argv.size() - 1 << " arguments";
    EXPECT_EQ(o.err, error);
  }
}

}  // namespace
