// The JSON results of warplay's runs, their shards and their merge, and the
// plot of a merged result.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_test.h"

namespace cli_test {
namespace {

// ---- JSON results, shards and merging ---------------------------------------

// A run split into shards, merged in any order, gives the bytes of the run
// played in one process: its summary and its JSON.
TEST(Shards, MergeInAnyOrderIntoTheBytesOfOneProcess) {
  TempDir dir;
  const std::vector<std::vector<std::string>> runs = {
      {"--games", "200", "--seed", "3"},
      {"--games", "90", "--seed", "8", "--first", "11", "--war-cards", "2", "--return", "pairs"},
      {"--all-deals", "--ranks", "3", "--suits", "2"},
  };
  for (const std::vector<std::string>& run : runs) {
    const auto [summary, json] = run_json(dir, run, "one.json");
    for (int n : {1, 2, 3, 7}) {
      std::vector<std::string> parts;
      for (int i = 1; i <= n; ++i) {
        std::vector<std::string> args = run;
        args.insert(args.end(),
                    {"--shard", std::to_string(i) + "/" + std::to_string(n), "--jobs", "2"});
        const std::string name = "shard-" + std::to_string(i) + ".json";
        run_json(dir, args, name);
        parts.push_back(dir.path(name));
      }
      std::vector<std::string> reversed(parts.rbegin(), parts.rend());
      std::vector<std::string> shifted = parts;
      std::rotate(shifted.begin(), shifted.begin() + n / 2, shifted.end());
      for (const std::vector<std::string>& order : {parts, reversed, shifted}) {
        std::vector<std::string> args = {"merge"};
        args.insert(args.end(), order.begin(), order.end());
        args.insert(args.end(), {"--json", dir.path("merged.json")});
        EXPECT_EQ(output_of(args), summary) << run[0] << " in " << n;
        EXPECT_EQ(testsupport::read_file(dir.path("merged.json")), json) << run[0] << " in " << n;
      }
    }
    // The summary read back from the JSON of the run is the run's summary.
    EXPECT_EQ(output_of({"merge", dir.path("one.json")}), summary) << run[0];
  }
}

TEST(Shards, GapsOverlapsAndOtherRunsAreRefused) {
  TempDir dir;
  const std::vector<std::string> run = {"--games", "30", "--seed", "4"};
  auto shard = [&](const std::string& which, std::vector<std::string> more = {}) {
    std::vector<std::string> args = run;
    args.insert(args.end(), {"--shard", which});
    args.insert(args.end(), more.begin(), more.end());
    const std::string name =
        "s" + std::to_string(std::hash<std::string>{}(which + std::to_string(more.size()))) +
        ".json";
    run_json(dir, args, name);
    return dir.path(name);
  };
  const std::string a = shard("1/3"), b = shard("2/3"), c = shard("3/3");
  const std::string other_rules = shard("2/3", {"--war-cards", "1"});
  const std::string half = shard("1/2");
  const std::string bad = dir.write("bad.json", "{\"format\": \"something else\"}");
  // Shard 2 with a count that is not one: past 2^64 - 1, with an exponent,
  // below 0, with a fraction.
  const std::string b_text = testsupport::read_file(b);
  const std::size_t at = b_text.find("\"player1\":") + 10;
  const std::size_t end = b_text.find_first_of(",}", at);
  auto with_player1 = [&](const std::string& name, const std::string& number) {
    return dir.write(name, b_text.substr(0, at) + number + b_text.substr(end));
  };
  const std::string too_large = with_player1("large.json", "18446744073709551616");
  const std::string exponent = with_player1("exponent.json", "1e30");
  const std::string negative = with_player1("negative.json", "-1");
  const std::string fraction = with_player1("fraction.json", "1.5");
  const std::string torn = dir.write("torn.json", b_text.substr(0, 40));
  struct Row {
    std::vector<std::string> files;
    std::string message;
  };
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
      {{a, torn, c}, "warplay: '" + torn +
                         "': not JSON: parse error at line 1, column 41: syntax error while "
                         "parsing value - unexpected end of input; expected '[', '{', or a "
                         "literal"},
      {{a, dir.path("none.json")},
       "warplay: cannot read '" + dir.path("none.json") + "': No such file or directory"},
  };
  for (const Row& r : rows) {
    std::vector<std::string> args = {"merge"};
    args.insert(args.end(), r.files.begin(), r.files.end());
    const Outcome o = warplay(args);
    EXPECT_EQ(o.status, 2) << r.message;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, r.message + "\n");
  }
  const std::string seed5 = dir.path("seed5.json");
  output_of({"--games", "30", "--seed", "5", "--shard", "2/3", "--json", seed5});
  EXPECT_EQ(warplay({"merge", a, seed5, c}).err,
            "warplay: cannot merge: '" + a + "' and '" + seed5 +
                "' are not of the same run: the seeds differ\n");
}

// The plot of a run is an SVG picture that a real renderer draws, and that
// of the merged shards is the same document.
TEST(Plot, RendersAndMergesIntoTheSameBytes) {
  TempDir dir;
  output_of({"--games", "300", "--seed", "9", "--plot", dir.path("one.svg")});
  output_of({"--games", "300", "--seed", "9", "--shard", "1/2", "--json", dir.path("a.json")});
  output_of({"--games", "300", "--seed", "9", "--shard", "2/2", "--json", dir.path("b.json")});
  output_of({"merge", dir.path("b.json"), dir.path("a.json"), "--plot", dir.path("merged.svg")});
  const std::string svg = testsupport::read_file(dir.path("one.svg"));
  EXPECT_TRUE(svg.starts_with("<?xml") || svg.starts_with("<svg")) << svg.substr(0, 80);
  EXPECT_NE(svg.find("battles per game"), std::string::npos);
  EXPECT_EQ(testsupport::read_file(dir.path("merged.svg")), svg);
  std::string renderer;
  std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
  for (std::string folder; renderer.empty() && std::getline(path, folder, ':');) {
    if (access((folder + "/rsvg-convert").c_str(), X_OK) == 0) renderer = folder + "/rsvg-convert";
  }
  if (renderer.empty()) GTEST_SKIP() << "no rsvg-convert on PATH";
  const Outcome png = testsupport::run_program({renderer, "-f", "png", dir.path("one.svg")});
  EXPECT_EQ(png.status, 0) << png.err;
  EXPECT_TRUE(png.out.starts_with("\x89PNG")) << png.err;
  EXPECT_GT(png.out.size(), 1000u);
}

}  // namespace
}  // namespace cli_test
