// The JSON results of warplay's runs, their shards and their merge, and the
// plot of a run.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_test.h"
#include "results/run_result.h"

namespace cli_test {
namespace {

// ---- JSON results, shards and merging ---------------------------------------

using Args = std::vector<std::string>;

// Taking a by value copies the caller's list, so a shared base such as run or three_by_four stays
// unchanged. The options of b follow those of a, which lets nested calls build merge, then the
// files, then the outputs.
Args joined(Args a, const Args& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The options of the n shards of run, each on two threads.
std::vector<Args> shards_of(const Args& run, int n) {
  // Shards are numbered from 1, so n = 3 gives --shard 1/3, 2/3 and 3/3, each after the options of
  // the whole run.
  std::vector<Args> parts;
  for (int i = 1; i <= n; ++i)
    parts.push_back(
        joined(run, {"--shard", std::to_string(i) + "/" + std::to_string(n), "--jobs", "2"}));
  return parts;
}

// A run played in parts (shards, some of them empty, or a run and the run
// that resumes it), merged in any order, gives the bytes of the run played
// in one process: its summary, its JSON and its plot. So does the run's own
// JSON, merged alone.
TEST(Shards, PartsMergeInAnyOrderIntoTheBytesOfOneProcess) {
  // One case: run is played whole for the expected bytes, and parts holds the option lists that
  // together cover the same games or deals.
  struct Row {
    std::string what;
    Args run;
    std::vector<Args> parts;
  };
  std::vector<Row> rows;
  const std::pair<std::string, Args> runs[] = {
      {"games", {"--games", "200", "--seed", "3"}},
      {"games from 11 under other rules",
       {"--games", "90", "--seed", "8", "--first", "11", "--war-cards", "2", "--return", "pairs"}},
      {"every deal of 3 x 2", {"--all-deals", "--ranks", "3", "--suits", "2"}},
  };
  for (const auto& [what, run] : runs) {
    rows.push_back({what + ", its own result", run, {run}});
    // 7 divides neither 200 nor 90, so these splits also try shards of unequal size.
    for (int n : {1, 2, 3, 7})
      rows.push_back({what + " in " + std::to_string(n) + " shards", run, shards_of(run, n)});
  }
  // Two games over three shards leave at least one shard without a game, and its result must still
  // merge.
  const Args two = {"--games", "2", "--seed", "3"};
  const Args more = {"--games", "300", "--seed", "9"};
  rows.push_back({"300 games in 2 shards", more, shards_of(more, 2)});
  rows.push_back({"2 games in 3 shards, one of them empty", two, shards_of(two, 3)});
  // The second part starts at game 101 and plays 200 games, so it ends at 300 and meets the first
  // part without gap or overlap. Both need the seed of the whole run, since a game's cards follow
  // from the seed and its number.
  rows.push_back({"games resumed after the 100th",
                  {"--games", "300", "--seed", "3"},
                  {{"--games", "100", "--seed", "3", "--jobs", "2"},
                   {"--games", "200", "--first", "101", "--seed", "3", "--jobs", "2"}}});

  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A fresh folder for each row keeps the results of one case from being read in the next.
    TempDir dir;
    // The run in one process sets the expected bytes. Its JSON and plot go to files, so standard
    // output holds just the summary.
    const std::string summary =
        output_of(joined(r.run, {"--json", dir.path("one.json"), "--plot", dir.path("one.svg")}));
    const std::string json = testsupport::read_file(dir.path("one.json"));
    const std::string svg = testsupport::read_file(dir.path("one.svg"));
    Args files;
    for (const Args& part : r.parts) {
      // The name is built before push_back grows the list, so the first part is part-1.json.
      files.push_back(dir.path("part-" + std::to_string(files.size() + 1) + ".json"));
      // The part's own summary is dropped; its JSON is what the merge reads.
      output_of(joined(part, {"--json", files.back()}));
    }
    // In order, reversed, and rotated by half, each once.
    std::vector<Args> orders = {files};
    Args shifted = files;
    // Rotating by half of the size, rounded down, puts seven files in the order 4 5 6 7 1 2 3,
    // which is neither sorted nor reversed.
    std::rotate(shifted.begin(), shifted.begin() + static_cast<std::ptrdiff_t>(files.size() / 2),
                shifted.end());
    for (const Args& order : {Args(files.rbegin(), files.rend()), shifted}) {
      // With two files the rotation equals the reversal, and with one file all the orders are the
      // same. The search drops such repeats, leaving two orders and one order to merge.
      if (std::find(orders.begin(), orders.end(), order) == orders.end()) orders.push_back(order);
    }
    for (const Args& order : orders) {
      // The inner call puts the word merge before the files, and the outer one adds the outputs.
      // No rule or seed is passed, so the merge has to take them from the parts.
      const std::string merged =
          output_of(joined(joined({"merge"}, order),
                           {"--json", dir.path("merged.json"), "--plot", dir.path("merged.svg")}));
      EXPECT_EQ(merged, summary);
      EXPECT_EQ(testsupport::read_file(dir.path("merged.json")), json);
      EXPECT_EQ(testsupport::read_file(dir.path("merged.svg")), svg);
    }
  }
}

// Each bad set of parts must end with status 2, nothing on standard output and one exact line on
// standard error. The files are made first, by real shard runs or by editing the text of one, and
// then merged in the combinations of the table.
TEST(Shards, GapsOverlapsAndOtherRunsAreRefused) {
  TempDir dir;
  // Thirty games in three shards give 1 to 10, 11 to 20 and 21 to 30, the numbers that the
  // messages below name.
  const std::vector<std::string> run = {"--games", "30", "--seed", "4"};
  auto shard = [&](const std::string& which, std::vector<std::string> more = {}) {
    std::vector<std::string> args = run;
    args.insert(args.end(), {"--shard", which});
    args.insert(args.end(), more.begin(), more.end());
    // A shard such as 2/3 holds a slash, which a file name cannot, so its hash is used. The number
    // of extra options is part of the hashed text: plain 2/3 hashes 2/30 and the one with other
    // rules hashes 2/32, which keeps the second from taking the first one's name.
    const std::string name =
        "s" + std::to_string(std::hash<std::string>{}(which + std::to_string(more.size()))) +
        ".json";
    run_json(dir, args, name);
    return dir.path(name);
  };
  const std::string a = shard("1/3"), b = shard("2/3"), c = shard("3/3");
  const std::string other_rules = shard("2/3", {"--war-cards", "1"});
  // Half of the run is games 1 to 15, so it shares 1 to 10 with shard 1/3.
  const std::string half = shard("1/2");
  // This is well-formed JSON, so the refusal has to come from the format name and not from the
  // parser.
  const std::string bad = dir.write("bad.json", "{\"format\": \"something else\"}");
  // Shard 2 with a count that is not one: past 2^64 - 1, with an exponent,
  // below 0, with a fraction.
  const std::string b_text = testsupport::read_file(b);
  // The key with its quotes and colon is 10 characters long, so at is the first digit of the
  // count. This relies on JSON written without a blank after the colon.
  const std::size_t at = b_text.find("\"player1\":") + 10;
  // The number ends at a comma or a closing brace, whichever comes first, so the position of
  // player1 within its object does not matter.
  const std::size_t end = b_text.find_first_of(",}", at);
  // Everything but the one number is kept from a valid shard, so the refusal can be due to that
  // number alone.
  auto with_player1 = [&](const std::string& name, const std::string& number) {
    return dir.write(name, b_text.substr(0, at) + number + b_text.substr(end));
  };
  // This is 2^64, one more than the largest count that 64 bits hold.
  const std::string too_large = with_player1("large.json", "18446744073709551616");
  const std::string exponent = with_player1("exponent.json", "1e30");
  const std::string negative = with_player1("negative.json", "-1");
  const std::string fraction = with_player1("fraction.json", "1.5");
  // Forty characters are kept, which is why the parser reports the end of input at column 41.
  const std::string torn = dir.write("torn.json", b_text.substr(0, 40));
  struct Row {
    std::vector<std::string> files;
    std::string message;
  };
  // The messages quote the paths in the order in which the files are given, so a row's file list
  // and its message have to change together.
  const Row rows[] = {
      {{a, c}, "warplay: cannot merge: games 11 to 20 are missing"},
      {{a, b}, "warplay: cannot merge: games 21 to 30 are missing"},
      {{a, half, c},
       "warplay: cannot merge: games 1 to 10 are in both '" + a + "' and '" + half + "'"},
      {{a, other_rules, c},
       "warplay: cannot merge: '" + a + "' and '" + other_rules +
           "' are not of the same run: the war cards differ"},
      {{a, bad}, "warplay: '" + bad + "': not a warplay result"},
      {{a, too_large, c},
       "warplay: '" + too_large +
           "': not a valid warplay result: outcomes.player1 is more than 18446744073709551615"},
      {{a, exponent, c},
       "warplay: '" + exponent +
           "': not a valid warplay result: outcomes.player1 is more than 18446744073709551615"},
      {{a, negative, c},
       "warplay: '" + negative + "': not a valid warplay result: outcomes.player1 is negative"},
      {{a, fraction, c},
       "warplay: '" + fraction +
           "': not a valid warplay result: outcomes.player1 is not a whole number"},
      {{a, torn, c},
       "warplay: '" + torn +
           "': not JSON: parse error at line 1, column 41: syntax error while "
           "parsing value - unexpected end of input; expected '[', '{', or a "
           "literal"},
      {{a, dir.path("none.json")},
       "warplay: cannot read '" + dir.path("none.json") + "': No such file or directory"},
  };
  for (const Row& r : rows) {
    std::vector<std::string> args = {"merge"};
    args.insert(args.end(), r.files.begin(), r.files.end());
    // The status and both streams are needed here, so warplay is called directly instead of
    // output_of.
    const Outcome o = warplay(args);
    EXPECT_EQ(o.status, 2) << r.message;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, r.message + "\n");
  }
  const std::string seed5 = dir.path("seed5.json");
  // This shard covers games 11 to 20 under the same rules, so nothing but the seed sets it apart
  // from the missing part.
  output_of({"--games", "30", "--seed", "5", "--shard", "2/3", "--json", seed5});
  EXPECT_EQ(warplay({"merge", a, seed5, c}).err,
            "warplay: cannot merge: '" + a + "' and '" + seed5 +
                "' are not of the same run: the seeds differ\n");
}

// ---- The mirrors layout ------------------------------------------------------

// The N shards of the mirrors layout, merged in any order, give the bytes
// of the run played in one process; each shard's JSON says its layout and
// shard, and together the shards count every deal once. The shards of a
// whole deck count nearly as many deals each.
TEST(MirrorShards, MergeIntoTheBytesOfOneProcess) {
  // Here shards lists the shard counts to try, and each count is played and merged against the
  // same whole run.
  struct Row {
    std::string what;
    Args run;
    std::vector<int> shards;
  };
  // Three ranks in four suits make 12 cards, an even number, which the mirrors layout needs.
  const Args three_by_four = {"--all-deals", "--ranks", "3", "--suits", "4"};
  const Row rows[] = {
      {"3 x 4, default rules", three_by_four, {1, 2, 3, 7}},
      {"3 x 4, one war card, pairs, discard",
       joined(three_by_four, {"--war-cards", "1", "--return", "pairs", "--short", "discard"}),
       {2, 5}},
      {"3 x 4, two war cards, winner first, loses",
       joined(three_by_four, {"--war-cards", "2", "--return", "winner-first", "--short", "loses"}),
       {3}},
      // A range of 4 x 4 whose mirrors lie partly outside it.
      {"4 x 4 from deal 2,000,000, 60,000 deals",
       {"--all-deals", "--ranks", "4", "--suits", "4", "--first", "2000000", "--deals", "60000"},
       {1, 4}},
      {"4 x 4 from deal 40,000,000, 60,000 deals, one war card, pairs, discard",
       {"--all-deals", "--ranks", "4", "--suits", "4", "--first", "40000000", "--deals", "60000",
        "--war-cards", "1", "--return", "pairs", "--short", "discard"},
       {3}},
  };
  for (const Row& r : rows) {
    TempDir dir;
    const auto [summary, json] = run_json(dir, r.run, "one.json");
    std::string why;
    // The whole result is parsed for its number of games, the total that the shards must reach.
    // ASSERT_TRUE ends the test on failure, because the value is dereferenced later.
    const std::optional<warlab::RunResult> whole = warlab::from_json(json, why);
    ASSERT_TRUE(whole) << why;
    for (int n : r.shards) {
      SCOPED_TRACE(r.what + " in " + std::to_string(n) + " shards");
      Args files;
      // fewest starts at the largest value and most at 0, so the first shard replaces both. With
      // one shard they stay equal and their difference is 0.
      std::uint64_t deals = 0, fewest = UINT64_MAX, most = 0;
      for (int i = 1; i <= n; ++i) {
        const std::string shard = std::to_string(i) + "/" + std::to_string(n);
        files.push_back(dir.path("shard-" + std::to_string(i) + ".json"));
        output_of(joined(r.run, {"--shard", shard, "--layout", "mirrors", "--jobs", "2", "--json",
                                 files.back()}));
        const std::string text = testsupport::read_file(files.back());
        // The raw text is searched, which fixes the exact spelling in the file, for example
        // "shard":[2,7] without blanks.
        EXPECT_NE(text.find("\"layout\":\"mirrors\""), std::string::npos);
        EXPECT_NE(text.find("\"shard\":[" + std::to_string(i) + "," + std::to_string(n) + "]"),
                  std::string::npos);
        const std::optional<warlab::RunResult> part = warlab::from_json(text, why);
        ASSERT_TRUE(part) << why;
        deals += part->tally.games();
        fewest = std::min(fewest, part->tally.games());
        most = std::max(most, part->tally.games());
      }
      // Runs with --first cover part of a deck and skip the test of evenness. For a whole deck the
      // gap may be a twentieth of the fullest shard, rounded down: 577 for 11,550 deals.
      if (std::find(r.run.begin(), r.run.end(), "--first") == r.run.end()) {
        // Every deal of the deck: parts of even work.
        EXPECT_LE(most - fewest, most / 20) << fewest << " to " << most;
      }
      // The sum alone shows a deal lost or counted twice at a shard's edge, even before the merge.
      EXPECT_EQ(deals, whole->tally.games());
      Args reversed(files.rbegin(), files.rend());
      for (const Args& order : {files, reversed}) {
        EXPECT_EQ(output_of(joined(joined({"merge"}, order), {"--json", dir.path("merged.json")})),
                  summary);
        EXPECT_EQ(testsupport::read_file(dir.path("merged.json")), json);
      }
    }
  }
}

// The layouts do not mix, and the mirrors layout's merge checks its
// coverage as the ranges layout's does; a run that the layout cannot serve
// is refused before anything is played.
TEST(MirrorShards, MixedLayoutsGapsOverlapsAndRunsItCannotServeAreRefused) {
  TempDir dir;
  const Args run = {"--all-deals", "--ranks", "3", "--suits", "4", "--quiet"};
  auto shard = [&](const std::string& which, const std::string& layout) {
    // The slash is replaced by a dash and the layout leads the name, giving mirrors-2-3.json and
    // ranges-2-3.json. Without the layout the two versions of shard 2/3 would share a file.
    const std::string name = layout + "-" + which.substr(0, which.find('/')) + "-" +
                             which.substr(which.find('/') + 1) + ".json";
    output_of(joined(run, {"--shard", which, "--layout", layout, "--json", dir.path(name)}));
    return dir.path(name);
  };
  const std::string a = shard("1/3", "mirrors"), b = shard("2/3", "mirrors"),
                    c = shard("3/3", "mirrors"), ranges_b = shard("2/3", "ranges"),
                    half = shard("1/2", "mirrors");
  // Rows hold full command lines because some are merges and others are runs.
  struct Row {
    Args args;
    std::string message;
  };
  const std::string refused = "warplay: cannot merge: ";
  // The deal numbers show that shards of this layout span unequal ranges: shard 1/3 takes 15,750
  // numbers and shard 2/3 takes 11,550. The 3 x 3 deck has nine cards, an odd number, and the last
  // row fails on its shuffled order instead.
  const Row rows[] = {
      {{"merge", a, ranges_b, c},
       refused + "'" + a + "' is of the mirrors layout and '" + ranges_b +
           "' of the ranges layout"},
      {{"merge", a, c}, refused + "deals 15751 to 27300 are missing"},
      {{"merge", a, half, c},
       refused + "deals 1 to 15750 are in both '" + a + "' and '" + half + "'"},
      {joined(run, {"--layout", "mirrors", "--records", dir.path("r.csv")}),
       "warplay: --layout mirrors counts each mirror pair once: --records cannot be used with it"},
      {{"--all-deals", "--ranks", "3", "--suits", "3", "--layout", "mirrors"},
       "warplay: --layout mirrors needs --all-deals of a deck of an even number of cards, under "
       "an order other than shuffled"},
      {joined(run, {"--layout", "mirrors", "--return", "shuffled"}),
       "warplay: --layout mirrors needs --all-deals of a deck of an even number of cards, under "
       "an order other than shuffled"},
  };
  for (const Row& r : rows) {
    const Outcome o = warplay(r.args);
    EXPECT_EQ(o.status, 2) << r.message;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, r.message + "\n");
  }
  const Outcome games = warplay({"--games", "10", "--layout", "mirrors"});
  EXPECT_EQ(games.status, 2);
  // Just the start of the error text is compared, so text after that first line does not affect
  // the test.
  EXPECT_TRUE(games.err.starts_with("warplay: --layout requires --all-deals\n")) << games.err;
  // The refused run named r.csv for its records, and the refusal has to come before that file is
  // made.
  EXPECT_FALSE(std::ifstream(dir.path("r.csv")).good());
  // A kept result of the other layout is not resumed.
  const Outcome resume = warplay(
      joined(run, {"--shard", "2/3", "--layout", "mirrors", "--json", ranges_b, "--resume"}));
  EXPECT_EQ(resume.status, 2);
  EXPECT_EQ(resume.err, "warplay: --resume: '" + ranges_b +
                            "' is not of this run: it is of the ranges layout, this run of the "
                            "mirrors layout\n");
}

// The plot of a run is an SVG picture that a real renderer draws (a merged
// result's plot is held to the run's in the merge test above).
TEST(Plot, RendersAsAPicture) {
  TempDir dir;
  output_of({"--games", "300", "--seed", "9", "--plot", dir.path("one.svg")});
  const std::string svg = testsupport::read_file(dir.path("one.svg"));
  EXPECT_TRUE(svg.starts_with("<?xml") || svg.starts_with("<svg")) << svg.substr(0, 80);
  EXPECT_NE(svg.find("battles per game"), std::string::npos);
  std::string renderer;
  // getenv may return null, which must not reach the string constructor. An empty path yields no
  // folder, so the test is then skipped.
  std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
  // The renderer is tested before the next folder is read, so the search stops at the first match,
  // as a shell's would.
  for (std::string folder; renderer.empty() && std::getline(path, folder, ':');) {
    if (access((folder + "/rsvg-convert").c_str(), X_OK) == 0) renderer = folder + "/rsvg-convert";
  }
  // The skip returns from the test, but the checks of the SVG text above have already run on such
  // a machine.
  if (renderer.empty()) GTEST_SKIP() << "no rsvg-convert on PATH";
  const Outcome png = testsupport::run_program({renderer, "-f", "png", dir.path("one.svg")});
  EXPECT_EQ(png.status, 0) << png.err;
  // A PNG file begins with the byte 0x89 and the letters PNG. The hex escape ends at P, which is
  // not a hex digit.
  EXPECT_TRUE(png.out.starts_with("\x89PNG")) << png.err;
  EXPECT_GT(png.out.size(), 1000u);
}

}  // namespace
}  // namespace cli_test
