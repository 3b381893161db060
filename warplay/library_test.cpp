// The laboratory library used as a program uses it, through its public
// headers alone: a run prepared from a Plan, played into outputs made over
// files, gives the bytes that warplay writes for the same run.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decks/deck.h"
#include "files.h"
#include "outputs/output_file.h"
#include "outputs/outputs.h"
#include "process.h"
#include "runs/run.h"

namespace {

const std::string kWarplay = WARPLAY_PATH;

// Plays the plan with its records and its JSON result written into dir as
// records.csv and result.json, as a program would: every output started,
// the run played, every output finished and closed.
void play_into(const warlab::Plan& plan, const testsupport::TempDir& dir) {
  std::string why;
  const std::optional<warlab::Run> run = warlab::Run::prepare(plan, why);
  ASSERT_TRUE(run) << why;
  const std::unique_ptr<warlab::OutputFile> standard = warlab::OutputFile::standard();
  ASSERT_TRUE(standard);
  warlab::RecordsOutput records(warlab::Destination(dir.path("records.csv"), *standard),
                                run->deals());
  warlab::JsonOutput json(warlab::Destination(dir.path("result.json"), *standard),
                          "warplay " WARPLAY_VERSION);
  warlab::RunOutput* const outputs[] = {&records, &json};
  for (warlab::RunOutput* output : outputs) ASSERT_FALSE(output->start());
  warlab::GameConsumer* const consumers[] = {&records, &json};
  const warlab::RunReport report = run->play(consumers);
  ASSERT_EQ(report.error, 0);
  EXPECT_FALSE(report.stop.interrupted);
  EXPECT_EQ(report.result.tally.games(), run->count());
  for (warlab::RunOutput* output : outputs) {
    EXPECT_FALSE(output->finish(report.result, report.stop));
    EXPECT_EQ(output->close(), 0);
  }
}

TEST(Library, GivesTheRecordsAndTheJsonOfWarplay) {
  warlab::Plan games;
  games.deck = warlab::standard_deck();
  games.seed = 4242;
  games.count = 1000;
  games.jobs = 3;
  warlab::Plan variant = games;
  variant.rules.war_cards = 1;
  variant.rules.order = fastwar::ReturnOrder::winner_first;
  variant.rules.when_short = fastwar::ShortRule::loses;
  warlab::Plan deals;
  deals.kind = warlab::RunKind::all_deals;
  deals.deck = warlab::standard_cards(3, 3);
  deals.deck_options = "--ranks 3 --suits 3";
  deals.count = 0;  // every deal
  deals.jobs = 2;
  struct Row {
    const char* what;
    warlab::Plan plan;
    std::vector<std::string> options;  // the same run, for warplay
  };
  const Row rows[] = {
      {"games", games, {"--games", "1000", "--seed", "4242"}},
      {"games under other rules",
       variant,
       {"--games", "1000", "--seed", "4242", "--war-cards", "1", "--return", "winner-first",
        "--short", "loses"}},
      {"every deal", deals, {"--all-deals", "--ranks", "3", "--suits", "3"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    testsupport::TempDir library, program;
    play_into(r.plan, library);
    std::vector<std::string> args = {kWarplay};
    args.insert(args.end(), r.options.begin(), r.options.end());
    args.insert(args.end(),
                {"--records", program.path("records.csv"), "--json", program.path("result.json")});
    const testsupport::Outcome o = testsupport::run_program(args);
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string records = testsupport::read_file(library.path("records.csv"));
    EXPECT_EQ(records, testsupport::read_file(program.path("records.csv")));
    EXPECT_EQ(testsupport::read_file(library.path("result.json")),
              testsupport::read_file(program.path("result.json")));
    // The fixture plays what it says: a header and a line per game.
    const std::size_t lines =
        static_cast<std::size_t>(std::count(records.begin(), records.end(), '\n'));
    EXPECT_EQ(lines, r.plan.kind == warlab::RunKind::games ? 1001u : 1681u);
  }
}

}  // namespace
