#include "search/search.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decks/deck.h"
#include "runs/one_game.h"

namespace {

using warlab::Objective;
using warlab::SearchPlan;
using warlab::SearchResult;

SearchPlan plan_of(int ranks, int suits, std::uint64_t seed, std::uint64_t evaluations,
                   unsigned jobs) {
  SearchPlan plan;
  plan.deck = warlab::standard_cards(ranks, suits);
  plan.deck_options = "--ranks " + std::to_string(ranks) + " --suits " + std::to_string(suits);
  plan.seed = seed;
  plan.evaluations = evaluations;
  plan.jobs = jobs;
  return plan;
}

std::vector<fastwar::Face> faces_of(const std::vector<card>& cards) {
  std::vector<fastwar::Face> faces;
  for (const card& c : cards) faces.push_back(c.face);
  return faces;
}

// The longest game of every deal of 4 x 4 under the default rules, as the
// census found it.
std::uint64_t census_longest_4x4() {
  std::ifstream in(std::string(CENSUS_DIR) + "/4x4/w3-loser-first-play-all.json");
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(text.str()).at("longest").at("battles").get<std::uint64_t>();
}

// The search finds the census's longest game of 4 x 4 within a million
// evaluations over 4 jobs from seed 4, and each deal it keeps is a deal of
// the deck whose game, played as --result plays it, is what it reports.
TEST(Search, FindsTheLongestGameOfFourByFour) {
  const std::uint64_t longest = census_longest_4x4();
  const SearchResult r = warlab::search(plan_of(4, 4, 4, 1'000'000, 4), {});
  EXPECT_EQ(r.evaluations, 1'000'000u);
  EXPECT_FALSE(r.stopped);
  ASSERT_EQ(r.best.size(), 10u);
  EXPECT_EQ(r.best[0].result.battles, longest);
  std::vector<card> sorted_deck = warlab::standard_cards(4, 4);
  for (std::size_t i = 0; i < r.best.size(); ++i) {
    const warlab::FoundDeal& d = r.best[i];
    std::vector<card> cards = d.cards;
    std::sort(cards.begin(), cards.end(), [](const card& a, const card& b) {
      return a.suit != b.suit ? a.suit < b.suit : a.face < b.face;
    });
    EXPECT_TRUE(std::equal(
        cards.begin(), cards.end(), sorted_deck.begin(), sorted_deck.end(),
        [](const card& a, const card& b) { return a.face == b.face && a.suit == b.suit; }));
    const fastwar::Result replay = warlab::play_result(faces_of(d.cards), {}, 1);
    EXPECT_EQ(replay.battles, d.result.battles) << i;
    EXPECT_EQ(replay.wars, d.result.wars) << i;
    EXPECT_EQ(replay.outcome, d.result.outcome) << i;
    if (i > 0) {
      EXPECT_GE(r.best[i - 1].result.battles, d.result.battles);
      EXPECT_NE(faces_of(r.best[i - 1].cards), faces_of(d.cards));
    }
  }
}

// Walking its game back lengthens the best deal of a search on 7 x 4
// under 1 war card, pairs, discard: the deal is one of the deck, played as
// --result plays it its game is what the search says, longer than the
// best's, and the JSON gives it back. The wars objective lengthens nothing.
TEST(Search, LengthensTheBestDealByWalkingItsGameBack) {
  SearchPlan plan = plan_of(7, 4, 2, 40'000, 2);
  plan.rules.war_cards = 1;
  plan.rules.order = warlab::ReturnOrder::pairs;
  plan.rules.when_short = warlab::ShortRule::discard;
  const SearchResult r = warlab::search(plan, {});
  ASSERT_TRUE(r.lengthened);
  const warlab::FoundDeal& longer = *r.lengthened;
  EXPECT_GT(longer.result.battles, r.best[0].result.battles);
  const fastwar::Result replay = warlab::play_result(faces_of(longer.cards), plan.rules, 1);
  EXPECT_EQ(replay.battles, longer.result.battles);
  EXPECT_EQ(replay.wars, longer.result.wars);
  EXPECT_EQ(replay.outcome, longer.result.outcome);
  std::vector<card> a = longer.cards, b = plan.deck;
  const auto by_card = [](const card& x, const card& y) {
    return x.face != y.face ? x.face < y.face : x.suit < y.suit;
  };
  std::sort(a.begin(), a.end(), by_card);
  std::sort(b.begin(), b.end(), by_card);
  EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const card& x, const card& y) {
    return x.face == y.face && x.suit == y.suit;
  }));
  const std::string text = warlab::search_json(r, "test");
  std::string why;
  const std::optional<SearchResult> back = warlab::search_from_json(text, why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(warlab::search_json(*back, "test"), text);
  EXPECT_NE(warlab::search_summary(r).find("lengthened"), std::string::npos);
  EXPECT_EQ(text.find("walk_width"), std::string::npos);  // the default is not written

  // A wider walk, continued from the finished search: the same chains and
  // best, a walk at least as long, and the width in the JSON, read back.
  SearchPlan wider = plan;
  wider.walk_width = 1024;
  const SearchResult w = warlab::search(wider, {}, &r);
  EXPECT_EQ(w.evaluations, r.evaluations);
  ASSERT_TRUE(w.lengthened);
  EXPECT_GE(w.lengthened->result.battles, longer.result.battles);
  EXPECT_EQ(warlab::play_result(faces_of(w.lengthened->cards), plan.rules, 1).battles,
            w.lengthened->result.battles);
  const std::string wide_text = warlab::search_json(w, "test");
  EXPECT_NE(wide_text.find("\"walk_width\":1024"), std::string::npos);
  const std::optional<SearchResult> wide_back = warlab::search_from_json(wide_text, why);
  ASSERT_TRUE(wide_back) << why;
  EXPECT_EQ(wide_back->plan.walk_width, 1024u);
  wider.walk_width = 0;
  EXPECT_NE(warlab::search_problem(wider), "");

  plan.objective = Objective::wars;
  plan.evaluations = 2'000;
  EXPECT_FALSE(warlab::search(plan, {}).lengthened);
}

// The same seed, evaluations and jobs give the same JSON; another seed or
// another number of jobs another search.
TEST(Search, IsReproducible) {
  SearchPlan plan = plan_of(5, 2, 9, 30'000, 3);
  plan.rules.war_cards = 1;
  plan.rules.order = warlab::ReturnOrder::pairs;
  plan.rules.when_short = warlab::ShortRule::discard;
  const std::string a = warlab::search_json(warlab::search(plan, {}), "test");
  EXPECT_EQ(a, warlab::search_json(warlab::search(plan, {}), "test"));
  SearchPlan other = plan;
  other.jobs = 2;
  EXPECT_NE(a, warlab::search_json(warlab::search(other, {}), "test"));
}

// Stopped part way (by the stop flag, from the progress callback), a search
// keeps its best and its chains' states; continued from its JSON to a
// budget, it ends exactly where a search to that budget that was never
// stopped ends. A finished search continues to a larger budget the same way.
TEST(Search, StopsKeepingTheBestAndContinuesExactly) {
  for (const Objective objective : {Objective::battles, Objective::endless}) {
    SCOPED_TRACE(warlab::objective_word(objective));
    SearchPlan plan = plan_of(4, 4, 3, std::uint64_t{1} << 40, 2);
    plan.objective = objective;
    std::atomic<int> stop{0};
    warlab::SearchControl control;
    control.stop = &stop;
    control.progress = [&stop](std::uint64_t done, const std::string& best) {
      if (done > 0 && !best.empty()) stop = 2;
    };
    const SearchResult stopped = warlab::search(plan, control);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_GT(stopped.evaluations, 0u);
    ASSERT_FALSE(stopped.best.empty());

    std::string why;
    const std::optional<SearchResult> kept =
        warlab::search_from_json(warlab::search_json(stopped, "test"), why);
    ASSERT_TRUE(kept) << why;
    EXPECT_EQ(warlab::search_json(*kept, "test"), warlab::search_json(stopped, "test"));
    // A budget a little past what the chains played, each its half.
    std::uint64_t most = 0;
    for (const warlab::ChainState& c : kept->chains) most = std::max(most, c.evaluations);
    plan.evaluations = 2 * most + 1001;
    EXPECT_EQ(warlab::continue_problem(plan, *kept), "");
    const SearchResult continued = warlab::search(plan, {}, &*kept);
    const SearchResult whole = warlab::search(plan, {});
    EXPECT_FALSE(continued.stopped);
    EXPECT_EQ(continued.evaluations, plan.evaluations);
    EXPECT_EQ(warlab::search_json(continued, "test"), warlab::search_json(whole, "test"));
    EXPECT_FALSE(warlab::better_game(objective, stopped.best[0].result, whole.best[0].result));
  }
  SearchPlan small = plan_of(4, 4, 3, 100'000, 2), large = small;
  large.evaluations = 250'000;
  const SearchResult first = warlab::search(small, {});
  EXPECT_EQ(warlab::search_json(warlab::search(large, {}, &first), "test"),
            warlab::search_json(warlab::search(large, {}), "test"));
}

// The endless objective puts a game that never ends first, and 4 x 4 has
// them (the census counts 24,108).
TEST(Search, EndlessFindsGamesThatNeverEnd) {
  SearchPlan plan = plan_of(4, 4, 1, 300'000, 2);
  plan.objective = Objective::endless;
  const SearchResult r = warlab::search(plan, {});
  ASSERT_FALSE(r.best.empty());
  EXPECT_EQ(r.best[0].result.outcome, fastwar::Outcome::never_ending);
  EXPECT_GT(r.best[0].result.period, 0u);
  const fastwar::Result replay = warlab::play_result(faces_of(r.best[0].cards), {}, 1);
  EXPECT_EQ(replay.period, r.best[0].result.period);
}

TEST(Search, RefusesWhatItCannotSearchOrContinue) {
  SearchPlan plan = plan_of(4, 4, 1, 1000, 2);
  EXPECT_EQ(warlab::search_problem(plan), "");
  SearchPlan tiny = plan;
  tiny.deck.resize(1);
  EXPECT_NE(warlab::search_problem(tiny), "");
  SearchPlan shuffled = plan;
  shuffled.rules.order = warlab::ReturnOrder::shuffled;
  EXPECT_NE(warlab::search_problem(shuffled), "");

  const SearchResult r = warlab::search(plan, {});
  const struct {
    const char* what;
    void (*change)(SearchPlan&);
  } changes[] = {
      {"seed", [](SearchPlan& p) { p.seed = 2; }},
      {"jobs", [](SearchPlan& p) { p.jobs = 3; }},
      {"rules", [](SearchPlan& p) { p.rules.war_cards = 2; }},
      {"objective", [](SearchPlan& p) { p.objective = Objective::wars; }},
      {"deck", [](SearchPlan& p) { p.deck = warlab::standard_cards(8, 2); }},
      {"a smaller budget", [](SearchPlan& p) { p.evaluations = 999; }},
  };
  for (const auto& c : changes) {
    SearchPlan other = plan;
    c.change(other);
    EXPECT_NE(warlab::continue_problem(other, r), "") << c.what;
  }

  const std::string json = warlab::search_json(r, "test");
  const struct {
    const char* from;
    const char* to;
    const char* why;  // the start of the refusal
  } broken[] = {
      {"\"format\":\"warplay search\"", "\"format\":\"x\"", "format"},
      {"\"objective\":\"battles\"", "\"objective\":\"longest\"", "objective"},
      {"\"war_cards\":3", "\"war_cards\":0", "rules.war_cards"},
      {"\"return\":\"loser-first\"", "\"return\":\"shuffled\"", "a search needs"},
      {"\"evaluations\":\"1000\",\"format\"", "\"evaluations\":\"999\",\"format\"", "evaluations"},
      {"\"deck\":[\"2C\"", "\"deck\":[\"C2\"", "deck"},
  };
  for (const auto& b : broken) {
    std::string text = json;
    const std::size_t at = text.find(b.from);
    ASSERT_NE(at, std::string::npos) << b.from;
    text.replace(at, std::strlen(b.from), b.to);
    std::string why;
    EXPECT_FALSE(warlab::search_from_json(text, why)) << b.to;
    EXPECT_EQ(why.rfind(b.why, 0), 0u) << why;
  }
  std::string why;
  EXPECT_FALSE(warlab::search_from_json("[1, 2", why));
  EXPECT_EQ(why, "not JSON");
}

}  // namespace
