// warplay compare as a user runs it: two runs' records compared game by
// game, their JSON results unpaired, the outputs, and every refusal with
// its one line and exit status, before any file is made.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_test.h"

namespace cli_test {
namespace {

// Records and results of the same 300 games under two rule sets, and of
// 300 others (another seed).
struct Runs {
  // The paths below are built from dir, and members are initialized in the order of their
  // declaration, so dir has to stay first.
  TempDir dir;
  std::string a_csv = dir.path("a.csv"), b_csv = dir.path("b.csv"), c_csv = dir.path("c.csv");
  std::string a_json = dir.path("a.json"), b_json = dir.path("b.json");
  // Plays the three runs through output_of, so a run that fails shows up here, before any
  // comparison. A and B share seed 9 and the count of 300 and differ only in the war cards, which
  // lets them be paired game by game. C differs from B in its seed, so its records must be refused
  // next to A's.
  Runs() {
    output_of({"--games", "300", "--seed", "9", "--war-cards", "2", "--records", a_csv, "--json",
               a_json, "--quiet", "--jobs", "2"});
    output_of({"--games", "300", "--seed", "9", "--records", b_csv, "--json", b_json, "--quiet",
               "--jobs", "2"});
    output_of({"--games", "300", "--seed", "10", "--records", c_csv, "--quiet", "--jobs", "2"});
  }
};

TEST(Compare, RecordsArePairedAndResultsUnpaired) {
  Runs r;
  const std::string paired = output_of(
      {"compare", r.a_csv, r.b_csv, "--json", r.dir.path("p.json"), "--plot", r.dir.path("p.svg")});
  // rfind with position 0 can match only at the very start, so this and the like checks below mean
  // "starts with".
  EXPECT_EQ(paired.rfind("paired comparison of 300 games, game by game", 0), 0u) << paired;
  EXPECT_NE(paired.find("\nbattles (mean) "), std::string::npos) << paired;
  EXPECT_NE(paired.find("paired t"), std::string::npos) << paired;
  EXPECT_NE(paired.find("outcomes of each game, under A down and under B across:"),
            std::string::npos);
  const std::string json = testsupport::read_file(r.dir.path("p.json"));
  EXPECT_EQ(json.rfind("{\"a\":{\"games\":300,\"name\":\"" + r.a_csv + "\"}", 0), 0u) << json;
  EXPECT_NE(json.find("\"paired\":true"), std::string::npos);
  const std::string svg = testsupport::read_file(r.dir.path("p.svg"));
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);

  // The same two runs again, now from their JSON results: the heading has to name the one rule
  // that A changes and say that B has none changed.
  const std::string unpaired = output_of({"compare", r.a_json, r.b_json});
  EXPECT_EQ(
      unpaired.rfind("unpaired comparison of 300 games (A) and 300 games (B)\nA: '" + r.a_json +
                         "', rules: --war-cards 2\nB: '" + r.b_json + "', the default rules\n",
                     0),
      0u)
      << unpaired;
  EXPECT_NE(unpaired.find("Welch t"), std::string::npos);
  // Both results come from seed 9 and 300 games, so the note is due although the comparison is
  // unpaired.
  EXPECT_NE(unpaired.find("note: A and B are the same games"), std::string::npos);

  // With the JSON on standard output, the text goes to standard error.
  const Outcome to_stdout = warplay({"compare", r.a_csv, r.b_csv, "--json", "-"});
  EXPECT_EQ(to_stdout.status, 0);
  // Equal to the file of the first comparison, which also drew a plot: neither the destination nor
  // the plot may change the JSON.
  EXPECT_EQ(to_stdout.out, json);
  EXPECT_EQ(to_stdout.err, paired);
  EXPECT_EQ(output_of({"compare", r.a_csv, r.b_csv, "--quiet"}), "");
}

TEST(Compare, RefusesWithOneLineAndMakesNothing) {
  Runs r;
  const std::string out = r.dir.path("out.json");
  // Ends the refusals that the arguments alone decide, the first four cases; those that concern
  // the files named go without it.
  const std::string hint = "\nRun 'warplay --help' for the usage.\n";
  const struct {
    std::vector<std::string> args;
    // The whole of standard error, compared exactly. The case with C spells out the seeds of game
    // 1, so it depends on the seeds that Runs passes.
    std::string err;
  } cases[] = {
      {{"compare", r.a_csv},
       "warplay: compare needs two files, A and B: two JSON results, or two "
       "records files of the same games" +
           hint},
      {{"compare", "-", "-"}, "warplay: A and B cannot both be standard input" + hint},
      {{"compare", r.a_csv, r.b_csv, "--json", out, "--plot", out},
       "warplay: --json and --plot cannot be the same file" + hint},
      {{"compare", r.a_csv, r.b_csv, "--games", "3"}, "warplay: unknown option '--games'" + hint},
      {{"compare", r.a_json, r.b_csv, "--json", out},
       "warplay: cannot compare: one of A and B is a JSON result, the other is not: compare two "
       "JSON results (unpaired) or two records files (paired)\n"},
      {{"compare", r.a_csv, r.c_csv, "--json", out},
       "warplay: cannot compare: '" + r.a_csv + "' (A) and '" + r.c_csv +
           "' (B) are not the same games: game 1 has seed 12587370737594032228 in A and "
           "614480483733483466 in B: the runs' seeds differ\n"},
      {{"compare", r.a_csv, r.dir.path("none.csv"), "--json", out},
       "warplay: cannot read '" + r.dir.path("none.csv") + "': No such file or directory\n"},
      {{"compare", r.a_csv, r.b_csv, "--json", r.b_csv},
       "warplay: --json cannot be the input '" + r.b_csv + "'\n"},
      {{"compare", r.a_csv, r.b_csv, "--plot", r.dir.path("no/such/p.svg")},
       "warplay: cannot write '" + r.dir.path("no/such/p.svg") + "': No such file or directory\n"},
  };
  for (const auto& c : cases) {
    const Outcome o = warplay(c.args);
    EXPECT_EQ(o.status, 2) << c.err;
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.out, "");
    // Checked after every case, also those that do not name out. The cases share one folder, so a
    // file left by one would fail the later ones too.
    EXPECT_FALSE(std::filesystem::exists(out)) << c.err;
  }
}

TEST(Compare, AWriteErrorIsReported) {
  Runs r;
  // On Linux /dev/full opens normally and fails each write with ENOSPC, so the error appears only
  // once output is written. It ends with status 1, where a refusal ends with 2.
  const Outcome o = warplay_to("/dev/full", {"compare", r.a_json, r.b_json});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "warplay: write error: No space left on device\n");
}

}  // namespace
}  // namespace cli_test
