/*
 * Plays small runs through the library and checks what becomes of their results when they are
 * written as JSON, read back and handed over for merging. Two builders describe the runs, one of
 * numbered games and one of deals of a tiny deck, and a helper plays a plan and returns its
 * result. The refusal tests spoil the JSON of a good result and compare the message with an exact
 * text, so the wording and the order of the library's checks are both pinned here. The tests share
 * no state: each plays the runs it needs.
 */
#include "results/run_result.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "decks/deck.h"
#include "runs/run.h"

namespace {

using nlohmann::json;
using warlab::Plan;
using warlab::RunKind;
using warlab::RunResult;

// The result of a run played through the library, with no outputs.
RunResult result_of(const Plan& plan) {
  std::string why;
  const std::optional<warlab::Run> run = warlab::Run::prepare(plan, why);
  EXPECT_TRUE(run) << why;
  // EXPECT_TRUE records a failure but carries on, so this return keeps an empty optional from
  // being dereferenced below. ASSERT_TRUE cannot stand in for the pair, as it returns without a
  // value and this function returns a RunResult.
  if (!run) return {};
  const warlab::RunReport report = run->play({});
  EXPECT_EQ(report.error, 0);
  return report.result;
}

Plan games(std::uint64_t count, std::uint64_t shard = 1, std::uint64_t shards = 1) {
  Plan p;
  p.deck = warlab::standard_deck();
  // A fixed seed gives the same games at each execution, and the tables below lean on that: they
  // index entries such as wars.counts[2] and longest_games[4], and one row needs a run in which no
  // game goes on for ever. After a change of seed or count, those rows must be checked again.
  p.seed = 3;
  p.count = count;
  p.shard = shard;
  p.shards = shards;
  p.jobs = 2;
  return p;
}

// Every deal of 3 ranks in 3 suits (1680 deals, 182 of which never end).
Plan all_deals(std::uint64_t shard = 1, std::uint64_t shards = 1) {
  Plan p;
  p.kind = RunKind::all_deals;
  // Nine cards, three alike in each rank, can be ordered in 9! / (3! * 3! * 3!) = 1680 ways when
  // suits are ignored. The option text on the next line describes these same cards, so the two
  // must change together.
  p.deck = warlab::standard_cards(3, 3);
  p.deck_options = "--ranks 3 --suits 3";
  // The number of deals follows from the deck, so no count is given. Split into three shards the
  // 1680 deals make 560 each, which is where the range 561 to 1120 in the merging test comes from.
  p.count = 0;
  p.shard = shard;
  p.shards = shards;
  return p;
}

// ---- Reading back what was written --------------------------------------------

TEST(RunResultJson, ReadsBackIntoTheSameBytes) {
  struct Row {
    const char* what;
    Plan plan;
  };
  // Sets the rules that are written as words, the return order and the short rule, along with a
  // number, so that the round trip covers the names as well as the figures.
  Plan rules = games(150);
  rules.rules.war_cards = 1;
  rules.rules.order = fastwar::ReturnOrder::pairs;
  rules.rules.when_short = fastwar::ShortRule::discard;
  Plan far = games(40);
  far.seed = 18446744073709551615u;  // seeds are kept exactly, however large
  far.first = 1000001;
  const Row rows[] = {
      {"games", games(300)},
      {"a shard of games", games(300, 2, 3)},
      {"games under other rules", rules},
      {"games far on, of the largest seed", far},
      {"every deal, with its cycles", all_deals()},
      {"a shard of every deal", all_deals(3, 4)},
      {"an empty shard", games(2, 3, 3)},
  };
  // Writing the result a second time and comparing the texts shows up a field that was lost or
  // altered in reading. It cannot show a value the writer itself spoils, since a seed rounded in
  // the first text would be rounded alike in the second. That is why the objects are also compared
  // directly.
  for (const Row& r : rows) {
    const RunResult result = result_of(r.plan);
    // This call finds to_json through the namespace of its RunResult argument. from_json takes
    // only strings here, which do not lead to warlab, so it has to be qualified.
    const std::string text = to_json(result, "test");
    EXPECT_TRUE(text.ends_with("}\n")) << r.what;
    std::string why;
    const std::optional<RunResult> read = warlab::from_json(text, why);
    // Has to be an ASSERT, because the lines after it dereference the optional. A failure ends the
    // whole test, so later rows are not tried.
    ASSERT_TRUE(read) << r.what << ": " << why;
    EXPECT_EQ(to_json(*read, "test"), text) << r.what;
    EXPECT_EQ(read->setup.differs_from(result.setup), "") << r.what;
    EXPECT_EQ(read->setup.seed, result.setup.seed) << r.what;
    EXPECT_EQ(read->tally.games(), result.tally.games()) << r.what;
    EXPECT_EQ(read->cycles.cycles().size(), result.cycles.cycles().size()) << r.what;
  }
  // The fixture shows what it is meant to: deals that never end.
  EXPECT_FALSE(result_of(all_deals()).cycles.cycles().empty());
}

// ---- Documents that are refused --------------------------------------------------

// A broken document, as a change to the JSON of a run, and the refusal,
// which names the field at fault (after "not a valid warplay result: ").
struct Broken {
  const char* what;
  // Edits the document in place, and may replace it altogether, as the row that turns it into a
  // list does.
  std::function<void(json&)> change;
  std::string why;
};

// Each row spoils a fresh copy of one good document and expects one complete message. Many changes
// break more than one rule, so a row also fixes which check speaks first: covered as [101, 301]
// holds 201 games against 200 outcomes, yet the refusal expected is the one about the run's
// numbers.
TEST(RunResultJson, RefusesBrokenDocumentsSayingWhichFieldIsWrong) {
  // The middle shard leaves room on both sides of what is covered. Number 7, for instance, lies
  // within the run but outside the covered range, so the row that uses it tests coverage and not
  // the limits of the run.
  const RunResult result = result_of(games(300, 2, 3));  // games 101 to 200 of 1 to 300
  const json good = json::parse(to_json(result, "test"));
  const std::string invalid = "not a valid warplay result: ";
  const Broken rows[] = {
      {"another format", [](json& d) { d["format"] = "something else"; }, "not a warplay result"},
      {"no format", [](json& d) { d.erase("format"); }, "not a warplay result"},
      {"a format that is not text", [](json& d) { d["format"] = 1; }, "not a warplay result"},
      {"a list",
       [](json& d) {
         d = json::array({1, 2});
       },
       "not a warplay result"},
      {"a later version", [](json& d) { d["version"] = 99; },
       invalid + "format version 99, not 1 to 2"},
      {"version 0", [](json& d) { d["version"] = 0; }, invalid + "format version 0, not 1 to 2"},
      {"a version below 0", [](json& d) { d["version"] = -2; },
       invalid + "format version -2, not 1 to 2"},
      {"a version that is text", [](json& d) { d["version"] = "2"; },
       invalid + "version must be a whole number"},
      {"no outcomes", [](json& d) { d.erase("outcomes"); }, invalid + "outcomes is missing"},
      {"no run", [](json& d) { d.erase("run"); }, invalid + "run is missing"},
      {"a run that is a number", [](json& d) { d["run"] = 3; }, invalid + "run must be an object"},
      {"no seed", [](json& d) { d["run"].erase("seed"); }, invalid + "run.seed is missing"},
      {"no covered", [](json& d) { d.erase("covered"); }, invalid + "covered is missing"},
      {"a missing outcome", [](json& d) { d["outcomes"].erase("drawn"); },
       invalid + "outcomes.drawn is missing"},
      {"an outcome counted once more",
       [](json& d) { d["outcomes"]["player1"] = d["outcomes"]["player1"].get<int>() + 1; },
       invalid +
           "the counts do not add up: outcomes, battles.counts, wars.counts and covered disagree"},
      {"a battle count too many",
       [](json& d) {
         // An entry is a pair [value, times], so this adds one more game with the highest number
         // of battles. The counts then hold 201 games where outcomes and covered hold 200.
         // battles.total no longer fits either, but the disagreement of the counts is reported
         // before it.
         json& last = d["battles"]["counts"].back();
         last[1] = last[1].get<int>() + 1;
       },
       invalid +
           "the counts do not add up: outcomes, battles.counts, wars.counts and covered disagree"},
      {"battle counts out of order",
       [](json& d) { std::swap(d["battles"]["counts"][0], d["battles"]["counts"][1]); },
       invalid + "battles.counts[1][0] is not above the value before it"},
      {"a battle count of 0", [](json& d) { d["battles"]["counts"][0][1] = 0; },
       invalid + "battles.counts[0][1] is 0: a value seen no times is left out"},
      {"a war count that is not a pair", [](json& d) { d["wars"]["counts"][2] = 4; },
       invalid + "wars.counts[2] must be a pair [value, times]"},
      {"covered past the run's last",
       [](json& d) {
         // The nested braces make a list holding one pair, [[101, 301]]. nlohmann::json builds an
         // object from such a list only when each inner pair starts with a string, so number pairs
         // stay arrays.
         d["covered"] = {{101, 301}};
       },
       invalid + "covered[0] is not within the run's numbers 1 to 300"},
      {"covered before the run's first",
       [](json& d) {
         d["run"]["first"] = 102;  // a run resumed at 102
         // The range itself is the one the shard really covered. It is the raised first number of
         // the run that leaves 101 outside, by one.
         d["covered"] = {{101, 200}};
       },
       invalid + "covered[0] is not within the run's numbers 102 to 300"},
      {"covered backwards",
       [](json& d) {
         // Both ends lie within 1 to 300, so only their order is at fault.
         d["covered"] = {{200, 101}};
       },
       invalid + "covered[0] ends before it starts"},
      {"overlapping ranges",
       [](json& d) {
         // Each range is sound by itself and within the run, but the second starts at 150, before
         // the first has ended at 160.
         d["covered"] = {{101, 160}, {150, 200}};
       },
       invalid + "covered[1] does not come after the range before it, apart from it"},
      {"a covered triple", [](json& d) { d["covered"][0].push_back(3); },
       invalid + "covered[0] must be a pair [first, last]"},
      {"an unknown outcome", [](json& d) { d["longest"]["outcome"] = "won"; },
       invalid + "longest.outcome is an unknown outcome 'won'"},
      {"an unknown return order", [](json& d) { d["run"]["rules"]["return"] = "sideways"; },
       invalid + "run.rules.return is an unknown order 'sideways'"},
      {"an unknown short rule", [](json& d) { d["run"]["rules"]["short"] = "skip"; },
       invalid + "run.rules.short is an unknown rule 'skip'"},
      {"no war cards", [](json& d) { d["run"]["rules"]["war_cards"] = 0; },
       invalid + "run.rules.war_cards must be from 1 to 1000000"},
      {"more war cards than a run may have",
       [](json& d) { d["run"]["rules"]["war_cards"] = 2000000; },
       invalid + "run.rules.war_cards must be from 1 to 1000000"},
      {"an unknown kind", [](json& d) { d["run"]["kind"] = "poker"; },
       invalid + "run.kind is an unknown kind 'poker'"},
      {"a deck of numbers", [](json& d) { d["run"]["deck"][3] = 7; },
       invalid + "run.deck[3] must be text"},
      {"a run from 0", [](json& d) { d["run"]["first"] = 0; },
       invalid + "run.first is 0: numbers start at 1"},
      {"a run that ends before it starts", [](json& d) { d["run"]["last"] = 0; },
       invalid + "run.first is after run.last"},
      {"a seed that is not a number", [](json& d) { d["run"]["seed"] = "12x"; },
       invalid + "run.seed '12x' is not a whole number (digits 0-9 only)"},
      {"a seed past 2^64 - 1", [](json& d) { d["run"]["seed"] = "18446744073709551616"; },
       invalid + "run.seed '18446744073709551616' is too large (at most 18446744073709551615)"},
      {"a count that is text", [](json& d) { d["outcomes"]["player2"] = "many"; },
       invalid + "outcomes.player2 must be a number"},
      {"a partial mark that is not true or false", [](json& d) { d["partial"] = 1; },
       invalid + "partial must be true or false"},
      {"no longest game though games ended", [](json& d) { d["longest"] = nullptr; },
       invalid + "longest does not fit the counts: the longest game must be covered, with the "
                 "most battles of the games that end"},
      {"a longest game shorter than the longest",
       [](json& d) { d["longest"]["battles"] = d["longest"]["battles"].get<int>() - 1; },
       invalid + "longest does not fit the counts: the longest game must be covered, with the "
                 "most battles of the games that end"},
      {"a longest game outside the covered numbers",
       [](json& d) { d["longest"]["number"] = 100000; },
       invalid + "longest does not fit the counts: the longest game must be covered, with the "
                 "most battles of the games that end"},
      {"one of the longest games outside the covered numbers",
       [](json& d) { d["longest_games"][4]["number"] = 7; },
       invalid + "longest_games[4] does not fit the counts: it must be covered, and not longer "
                 "than longest"},
      {"a battle total that is not the counts' sum",
       [](json& d) { d["battles"]["total"] = d["battles"]["total"].get<std::uint64_t>() + 1; },
       invalid + "battles.total is not the sum of battles.counts"},
      {"a cycle in a run without a game that never ends",
       [](json& d) {
         // Here the inner pairs do start with strings, so the braces build an object. Its one game
         // stands against an outcomes.never_ending of 0 in this run.
         d["cycles"].push_back({{"period", 2}, {"games", 1}, {"hand1", {1}}, {"hand2", {2}}});
       },
       invalid + "cycles do not add up to outcomes.never_ending, the games that never end"},
      {"a cycle's face past an int",
       [](json& d) {
         // The face 2 fits and 4000000000 is above 2147483647, so the message must name index 1 of
         // the hand. This cycle would also upset the never_ending count, but the range of a face
         // is checked earlier.
         d["cycles"].push_back(
             {{"period", 2}, {"games", 1}, {"hand1", {1}}, {"hand2", {2, 4000000000}}});
       },
       invalid + "cycles[0].hand2[1] must be from -2147483648 to 2147483647"},
  };
  for (const Broken& r : rows) {
    // A copy for each row, since the change works in place and would otherwise carry over into the
    // next row.
    json doc = good;
    r.change(doc);
    std::string why;
    const std::optional<RunResult> read = warlab::from_json(doc.dump(), why);
    EXPECT_FALSE(read) << r.what;
    EXPECT_EQ(why, r.why) << r.what;
  }
  // The unchanged document is read: what fails above is the change.
  std::string why;
  EXPECT_TRUE(warlab::from_json(good.dump(), why)) << why;
}

// Every number of a result is checked for its range as it is written,
// before it is converted: a count past 2^64 - 1 (which the parser holds as
// a double), one written with an exponent or a fraction, and one below 0
// are refused, naming the field, wherever they stand.
TEST(RunResultJson, RefusesNumbersThatAreNotCounts) {
  const RunResult result = result_of(games(300, 2, 3));
  const json good = json::parse(to_json(result, "test"));
  struct Place {
    const char* path;
    // Gives a reference into the document, so that assigning to it replaces the value there. The
    // lambdas spell out json& as their return type because a deduced one would be a plain json, a
    // copy.
    std::function<json&(json&)> at;
  };
  const Place places[] = {
      {"outcomes.player1", [](json& d) -> json& { return d["outcomes"]["player1"]; }},
      {"battles.total", [](json& d) -> json& { return d["battles"]["total"]; }},
      {"battles.counts[0][1]", [](json& d) -> json& { return d["battles"]["counts"][0][1]; }},
      {"wars.counts[1][0]", [](json& d) -> json& { return d["wars"]["counts"][1][0]; }},
      {"covered[0][1]", [](json& d) -> json& { return d["covered"][0][1]; }},
      {"run.last", [](json& d) -> json& { return d["run"]["last"]; }},
      {"run.rules.battle_limit",
       [](json& d) -> json& { return d["run"]["rules"]["battle_limit"]; }},
      {"longest.battles", [](json& d) -> json& { return d["longest"]["battles"]; }},
      {"longest_games[2].number", [](json& d) -> json& { return d["longest_games"][2]["number"]; }},
  };
  // Kept as text because the exact spelling is what is tested. 2e1 equals 20 and is still refused
  // for how it is written, while 1e30 is refused for its size, so the size is judged before the
  // spelling.
  const std::pair<const char*, const char*> numbers[] = {
      {"18446744073709551616", "is more than 18446744073709551615"},
      {"1e30", "is more than 18446744073709551615"},
      {"-1", "is negative"},
      {"1.5", "is not a whole number"},
      {"2e1", "is not written as a whole number"},
  };
  for (const Place& place : places) {
    for (const auto& [number, message] : numbers) {
      json doc = good;
      // A json value could not carry these spellings through dump(), so a marker is written first
      // and swapped in the text: "player1":"@" becomes "player1":2e1. The 3 is the length of the
      // marker with its quotes. The search takes the first match, so no other string in the
      // document may be exactly this marker.
      place.at(doc) = "@";
      std::string text = doc.dump();
      text.replace(text.find("\"@\""), 3, number);
      std::string why;
      EXPECT_FALSE(warlab::from_json(text, why)) << place.path << " " << number;
      EXPECT_EQ(why, std::string("not a valid warplay result: ") + place.path + " " + message)
          << number;
    }
  }
  // The war cards and the version are small numbers, checked as such.
  for (const char* number : {"18446744073709551616", "-1", "1.5"}) {
    json doc = good;
    doc["run"]["rules"]["war_cards"] = "@";
    std::string text = doc.dump();
    text.replace(text.find("\"@\""), 3, number);
    std::string why;
    EXPECT_FALSE(warlab::from_json(text, why));
    // Only the start of the message is compared, which leaves the rest of the wording free to
    // differ between the three numbers.
    EXPECT_TRUE(why.starts_with("not a valid warplay result: run.rules.war_cards must be"))
        << number << ": " << why;
  }
}

// A document of format version 1, which wrote seeds as JSON numbers: the
// document of result, as that version wrote it.
std::string version_one(const RunResult& result) {
  json doc = json::parse(to_json(result, "test"));
  doc["version"] = 1;
  // The check for the key matters, because operator[] on a json that can be changed would add a
  // null seed where there was none. stoull keeps all 64 bits, and the json holds the outcome as an
  // unsigned integer, not as a double.
  if (doc["run"].contains("seed"))
    doc["run"]["seed"] = std::stoull(doc["run"]["seed"].get<std::string>());
  // longest can be null instead of an object, when a result has no longest game.
  if (doc["longest"].is_object() && doc["longest"].contains("seed"))
    doc["longest"]["seed"] = std::stoull(doc["longest"]["seed"].get<std::string>());
  return doc.dump();
}

// Seeds of any size are read exactly from either version, and a result
// read from version 1 is written in the current one.
TEST(RunResultJson, ReadsVersionOneWithItsSeedsAsNumbers) {
  Plan plan = games(50);
  // A double near this size moves in steps of 2048, so a reader going through one would turn this
  // seed into 18446744073709551616, which is 2^64 and no longer fits.
  plan.seed = 18446744073709551557u;  // past what a double holds exactly
  const RunResult result = result_of(plan);
  // Guards the comparison further down: if this seed were 0, a reader that skipped the field and
  // left a zero there would pass unnoticed.
  ASSERT_NE(result.tally.longest_game().seed, 0u);
  std::string why;
  const std::optional<RunResult> read = warlab::from_json(version_one(result), why);
  ASSERT_TRUE(read) << why;
  // The result remembers the version it was read from, although writing it gives the current one.
  // Merging relies on this to tell such parts apart.
  EXPECT_EQ(read->format_version, 1);
  EXPECT_EQ(read->setup.seed, plan.seed);
  EXPECT_EQ(read->tally.longest_game().seed, result.tally.longest_game().seed);
  EXPECT_EQ(to_json(*read, "test"), to_json(result, "test"));
}

// Text that is not JSON is refused where the parser stopped, in its words
// without its own tag.
TEST(RunResultJson, RefusesTextThatIsNotJson) {
  // The columns count from 1 and point at the character that could not be read, or one past the
  // end: the 11 characters of the second text give column 12. The wording is the parser's own, so
  // an update of nlohmann::json may require new texts here.
  const std::pair<const char*, const char*> rows[] = {
      {"",
       "not JSON: parse error at line 1, column 1: syntax error while parsing value - "
       "unexpected end of input; expected '[', '{', or a literal"},
      {"{\"format\": ",
       "not JSON: parse error at line 1, column 12: syntax error while "
       "parsing value - unexpected end of input; expected '[', '{', or a literal"},
      {"warplay result",
       "not JSON: parse error at line 1, column 1: syntax error while parsing "
       "value - invalid literal; last read: 'w'"},
      {"{} {}",
       "not JSON: parse error at line 1, column 4: syntax error while parsing value - "
       "unexpected '{'; expected end of input"},
  };
  for (const auto& [text, message] : rows) {
    std::string why;
    EXPECT_FALSE(warlab::from_json(text, why)) << text;
    EXPECT_EQ(why, message) << text;
  }
}

// ---- Merging ---------------------------------------------------------------------

std::optional<RunResult> merged(const std::vector<RunResult>& parts, std::string& why) {
  // Names go by position, p1 for the first part and p2 for the second, and the expected messages
  // quote them.
  std::vector<std::string> names;
  for (std::size_t i = 0; i < parts.size(); ++i) names.push_back("p" + std::to_string(i + 1));
  return warlab::merge_results(parts, names, why);
}

// Each row offers parts with one obstacle to merging and expects the message that names it. Three
// shards of 300 games cover 1 to 100, 101 to 200 and 201 to 300, so leaving one out gives the
// missing range directly.
TEST(MergeResults, RefusesPartsThatDoNotMakeOneRun) {
  Plan head = games(150);  // games 1 to 150 of a run resumed at 101
  // With its first game at 101, these 200 games run to 300 and share 101 to 150 with head. The two
  // plans differ in first and last number, yet the refusal expected is the overlap and not that
  // they are different runs.
  Plan tail = games(200);
  tail.first = 101;
  struct Row {
    const char* what;
    std::vector<RunResult> parts;
    std::string why;
  };
  const Row rows[] = {
      {"nothing", {}, "nothing to merge"},
      {"the first part missing",
       {result_of(games(300, 2, 3)), result_of(games(300, 3, 3))},
       "games 1 to 100 are missing"},
      {"the last part missing",
       {result_of(games(300, 1, 3)), result_of(games(300, 2, 3))},
       "games 201 to 300 are missing"},
      {"deals missing",
       {result_of(all_deals(1, 3)), result_of(all_deals(3, 3))},
       "deals 561 to 1120 are missing"},
      {"a part overlapping the next",
       {result_of(head), result_of(tail)},
       "games 101 to 150 are in both 'p1' and 'p2'"},
      {"a part within another",
       {result_of(games(300)), result_of(games(300, 2, 3))},
       "games 101 to 200 are in both 'p1' and 'p2'"},
      {"games and deals",
       {result_of(games(90)), result_of(all_deals())},
       "'p1' and 'p2' are not of the same run: one is a run of games, the other of all deals"},
  };
  for (const Row& r : rows) {
    std::string why;
    EXPECT_FALSE(merged(r.parts, why)) << r.what;
    EXPECT_EQ(why, r.why) << r.what;
  }
  // Parts read from documents of different versions, that otherwise merge.
  std::string why;
  // The two halves, 1 to 150 and 151 to 300, leave neither gap nor overlap, so the version is the
  // one thing left to refuse.
  const std::optional<RunResult> old =
      warlab::from_json(version_one(result_of(games(300, 1, 2))), why);
  const std::optional<RunResult> current =
      warlab::from_json(to_json(result_of(games(300, 2, 2)), "test"), why);
  // Both are dereferenced next, so the test must stop here if either was not read.
  ASSERT_TRUE(old && current) << why;
  EXPECT_FALSE(merged({*old, *current}, why));
  EXPECT_EQ(why, "'p1' is of format version 1 and 'p2' of version 2");
}

}  // namespace
