// warplay search: the best deal it writes replays, its refusals, and a
// search stopped by SIGINT.
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cli_test.h"
#include "search/search.h"

namespace cli_test {
namespace {

using warlab::SearchResult;

// The search a JSON file holds, read back by the library.
SearchResult json_of(const std::string& path) {
  std::string why;
  std::optional<SearchResult> r = warlab::search_from_json(testsupport::read_file(path), why);
  EXPECT_TRUE(r) << why;
  return r ? *r : SearchResult{};
}

// The closing line of a found deal as --result prints it, from its counts.
std::string closing_of(const warlab::FoundDeal& deal) {
  const std::string counts = std::to_string(deal.result.battles) + " battles " +
                             std::to_string(deal.result.wars) + " wars\n";
  return (deal.result.outcome == fastwar::Outcome::player1 ? "P1 wins " : "P2 wins ") + counts;
}

// The best deal of a search (lengthened, when it was), under the default
// rules and others, is a deck file that --result replays to the battles and wars the JSON reports;
// under the default rules `warplay DECK` ends its log with the same line.
TEST(Search, TheBestDealReplaysWithResult) {
  const TempDir dir;
  const struct {
    std::vector<std::string> options;
    bool logged;  // the default rules, which a logged game plays
  } rows[] = {
      {{"--ranks", "5", "--suits", "4"}, true},
      {{"--ranks", "4", "--suits", "4", "--objective", "wars"}, true},
      {{"--war-cards", "1", "--return", "pairs", "--short", "discard"}, false},
      {{"--deck", kDecks + "/worked-example.deck", "--war-cards", "2", "--return", "winner-first"},
       false},
  };
  for (const auto& row : rows) {
    std::vector<std::string> args = {
        "search", "--evaluations",       "20000",  "--jobs", "2", "--json", dir.path("s.json"),
        "--best", dir.path("best.deck"), "--quiet"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    const Outcome searched = warplay(args);
    ASSERT_EQ(searched.status, 0) << searched.err;
    EXPECT_EQ(searched.out, "");
    const SearchResult result = json_of(dir.path("s.json"));
    EXPECT_EQ(result.evaluations, 20000u);
    ASSERT_FALSE(result.best.empty());
    // The longest game found: the best deal lengthened, when it was.
    const warlab::FoundDeal& best = result.lengthened ? *result.lengthened : result.best.front();
    EXPECT_NE(best.result.outcome, fastwar::Outcome::never_ending);
    std::vector<std::string> rules;
    for (std::size_t i = 0; i < row.options.size(); i += 2) {
      if (row.options[i] != "--ranks" && row.options[i] != "--suits" &&
          row.options[i] != "--deck" && row.options[i] != "--objective")
        rules.insert(rules.end(), {row.options[i], row.options[i + 1]});
    }
    std::vector<std::string> replay = {"--result", dir.path("best.deck")};
    replay.insert(replay.end(), rules.begin(), rules.end());
    EXPECT_EQ(output_of(replay), closing_of(best)) << row.options[1];
    if (row.logged) {
      EXPECT_EQ(last_line(output_of({dir.path("best.deck")})) + "\n", closing_of(best));
    }
  }
}

TEST(Search, BadOptionsExitTwoWithAMessage) {
  const struct {
    std::vector<std::string> args;
    std::string message;  // the first line of standard error
  } rows[] = {
      {{"search", "--objective", "longest"},
       "warplay: --objective: 'longest' is not one of battles, wars, endless"},
      {{"search", "--evaluations", "0"}, "warplay: --evaluations: '0' is too small (at least 1)"},
      {{"search", "--seconds", "x"},
       "warplay: --seconds: 'x' is not a whole number (digits 0-9 only)"},
      {{"search", "--games", "5"}, "warplay: --games cannot be used with search"},
      {{"search", "--result"}, "warplay: --result cannot be used with search"},
      {{"--evaluations", "5"}, "warplay: --evaluations requires search"},
      {{"--games", "5", "--best", "b.deck"}, "warplay: --best requires search"},
      {{"search", "--resume"},
       "warplay: --resume of a search needs the JSON it goes on from: --json FILE"},
      {{"search", "--return", "shuffled"},
       "warplay: a search needs rules under which a deal decides its game: not --return "
       "shuffled"},
      {{"search", "--ranks", "1", "--suits", "1"},
       "warplay: a search needs a deck of at least 2 cards"},
      {{"search", "--json", "x.json", "--best", "x.json"},
       "warplay: --json and --best cannot be the same file"},
  };
  for (const auto& row : rows) {
    const Outcome r = warplay(row.args);
    EXPECT_EQ(r.status, 2) << row.args[0] << " " << row.args[1];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), row.message);
  }
  // A --resume from a JSON that is not of this search is refused, and
  // leaves the JSON as it was.
  const TempDir dir;
  const std::string file = dir.path("s.json");
  ASSERT_EQ(warplay({"search", "--ranks", "4", "--suits", "4", "--evaluations", "1000", "--jobs",
                     "2", "--json", file, "--quiet"})
                .status,
            0);
  const std::string kept = testsupport::read_file(file);
  const Outcome other = warplay({"search", "--ranks", "4", "--suits", "4", "--evaluations", "2000",
                                 "--jobs", "2", "--seed", "9", "--json", file, "--resume"});
  EXPECT_EQ(other.status, 2);
  EXPECT_EQ(other.err, "warplay: --resume: '" + file +
                           "' cannot be gone on with: it searched from another seed\n");
  EXPECT_EQ(testsupport::read_file(file), kept);
}

// Whether the process watches for SIGINT, as warplay does before a search
// starts: SIGINT blocked in its main thread (whose mask the search's
// threads inherit) for a thread that waits for it, or caught by a handler.
bool watches_sigint(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  bool watched = false;
  while (std::getline(status, line)) {
    if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigCgt:", 0) == 0)
      watched = watched || (std::stoull(line.substr(7), nullptr, 16) & 2) != 0;
  }
  return watched;
}

// ^C ends a search with status 130 and writes the best deals so far to its
// JSON and deck file; --resume goes on to the budget, which a search never
// stopped reaches with the same JSON.
TEST(Search, StoppedBySigintItKeepsTheBestAndGoesOn) {
  const TempDir dir;
  const std::string file = dir.path("s.json"), deck = dir.path("best.deck");
  const std::vector<std::string> args = {
      kWarplay,    "search", "--ranks", "13",     "--suits", "2",      "--evaluations",
      "400000000", "--jobs", "2",       "--json", file,      "--best", deck};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    execv(kWarplay.c_str(), argv.data());
    _exit(127);
  }
  // Once the stops are watched the search is about to start; a little
  // later it has found some deals.
  for (int i = 0; i < 6000 && !watches_sigint(pid); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(pid, SIGINT);
  EXPECT_EQ(testsupport::wait_for_exit(pid), 130);
  const SearchResult stopped = json_of(file);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_GT(stopped.evaluations, 0u);
  EXPECT_LT(stopped.evaluations, 400'000'000u);
  ASSERT_FALSE(stopped.best.empty());
  EXPECT_FALSE(stopped.lengthened);  // a stopped search lengthens nothing
  EXPECT_EQ(output_of({"--result", deck}), closing_of(stopped.best.front()));

  // Gone on with to a budget just past what its chains played (each plays
  // half), it ends as a search of that budget does.
  std::uint64_t most = 0;
  for (const warlab::ChainState& chain : stopped.chains) most = std::max(most, chain.evaluations);
  const std::string budget = std::to_string(2 * most + 5000);
  const Outcome resumed = warplay({"search", "--ranks", "13", "--suits", "2", "--evaluations",
                                   budget, "--jobs", "2", "--json", file, "--resume", "--quiet"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  const Outcome whole = warplay({"search", "--ranks", "13", "--suits", "2", "--evaluations", budget,
                                 "--jobs", "2", "--json", dir.path("whole.json"), "--quiet"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(testsupport::read_file(file), testsupport::read_file(dir.path("whole.json")));
}

}  // namespace
}  // namespace cli_test
