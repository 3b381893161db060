// A search's JSON and its summary.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "outputs/closing_line.h"
#include "results/outcomes.h"
#include "rules/decimal.h"
#include "search/search.h"

namespace warlab {

namespace {

using nlohmann::json;

// The mark of a saved search: search_json writes it and read compares it before looking at any
// other field, so another kind of JSON is refused at once.
constexpr const char* kFormat = "warplay search";
// read takes exactly this number, so raising it makes the searches saved before unreadable unless
// read learns to take both.
constexpr int kVersion = 1;

// The one spelling of a card in this file: the JSON, the summary and the check in cards_of all go
// through it.
std::string card_text(const card& c) {
  char text[PILEKIT_CARD_TEXT_SIZE];
  card2str(c, text);
  return text;
}

// Keeps the order of the cards, which is the deal itself: the same cards in another order are
// another game.
json cards_json(const std::vector<card>& cards) {
  json list = json::array();
  for (const card& c : cards) list.push_back(card_text(c));
  return list;
}

// A 64-bit number that a reader must get exactly, as a decimal string.
json exact(std::uint64_t n) { return std::to_string(n); }

json deal_json(const FoundDeal& d) {
  json j = {{"battles", d.result.battles},
            {"wars", d.result.wars},
            {"outcome", words_of(d.result.outcome).word}};
  // Written for a game that never ends only; found_deal_of asks for the field under that same
  // outcome, so the two conditions must stay alike.
  if (d.result.outcome == fastwar::Outcome::never_ending) j["period"] = d.result.period;
  j["cards"] = cards_json(d.cards);
  return j;
}

// ---- Reading -------------------------------------------------------------------

struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The field key of object, or a Refusal that names its full path: "rules" and "war_cards" give
// "rules.war_cards is missing", an empty path just "deck is missing". The reference points into
// object, which must outlive it.
const json& at(const json& object, const char* key, const std::string& path) {
  if (!object.is_object()) throw Refusal(path + " must be an object");
  const auto it = object.find(key);
  if (it == object.end()) throw Refusal(path + (path.empty() ? "" : ".") + key + " is missing");
  return *it;
}

// Reads a count in either form that search_json writes, a decimal string (exact) or a plain
// number, with min and max both allowed. What is outside the range is refused, never clamped, so
// callers can narrow the result to a smaller type.
std::uint64_t count_of(const json& value, const std::string& what, std::uint64_t min = 0,
                       std::uint64_t max = UINT64_MAX) {
  std::uint64_t n = 0;
  if (value.is_string()) {
    // parse_count answers with a text that is empty when it succeeded, so a text here means a
    // refusal.
    if (!parse_count(value.get<std::string>(), min, max, n).empty())
      throw Refusal(what + " is not a number from " + std::to_string(min) + " to " +
                    std::to_string(max));
    return n;
  }
  // The kind is tested before the value is taken: get would convert a -1 to 2^64 - 1 and cut a 2.5
  // down to 2, and both could then pass the range.
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() < min ||
      value.get<std::uint64_t>() > max)
    throw Refusal(what + " is not a number from " + std::to_string(min) + " to " +
                  std::to_string(max));
  return value.get<std::uint64_t>();
}

std::string text_of(const json& value, const std::string& what) {
  if (!value.is_string()) throw Refusal(what + " must be a text");
  return value.get<std::string>();
}

std::vector<card> cards_of(const json& value, const std::string& what) {
  if (!value.is_array()) throw Refusal(what + " must be an array of card texts");
  std::vector<card> cards;
  for (const json& item : value) {
    const std::string text = text_of(item, what + "[]");
    // The length is checked before the text reaches str2card; a card's text with its closing zero
    // fits in PILEKIT_CARD_TEXT_SIZE characters, so one of that length or more cannot be a card.
    if (text.empty() || text.size() >= PILEKIT_CARD_TEXT_SIZE)
      throw Refusal(what + " holds '" + text + "', which is not a card");
    const card c = str2card(text.c_str());
    // The card is written back and must give the same text, which refuses both what str2card
    // cannot read and any second spelling of a card.
    if (card_text(c) != text) throw Refusal(what + " holds '" + text + "', which is not a card");
    cards.push_back(c);
  }
  return cards;
}

// A deal and its game, as deal_json writes it, of plan's deck; where names
// it in a refusal.
FoundDeal found_deal_of(const json& d, const SearchPlan& plan, const std::string& where) {
  FoundDeal deal;
  deal.cards = cards_of(at(d, "cards", where), where + ".cards");
  if (deal.cards.size() != plan.deck.size())
    throw Refusal(where + ".cards is not a deal of the deck");
  deal.result.battles = count_of(at(d, "battles", where), where + ".battles");
  deal.result.wars = count_of(at(d, "wars", where), where + ".wars");
  const std::optional<Outcome> outcome =
      outcome_named(text_of(at(d, "outcome", where), where + ".outcome"));
  if (!outcome) throw Refusal(where + ".outcome is not an outcome");
  deal.result.outcome = *outcome;
  // A period is at least 1. For the other outcomes the field is not looked at, and the result
  // keeps the period it was made with.
  if (*outcome == Outcome::never_ending)
    deal.result.period = count_of(at(d, "period", where), where + ".period", 1);
  return deal;
}

// Builds the result field by field and throws a Refusal at the first fault. The plan comes first,
// as the deals and chains after it are checked against its deck, keep and jobs.
SearchResult read(const json& doc) {
  if (text_of(at(doc, "format", ""), "format") != kFormat)
    throw Refusal(std::string("format is not \"") + kFormat + "\"");
  if (count_of(at(doc, "version", ""), "version") != kVersion)
    throw Refusal("version is not " + std::to_string(kVersion));
  SearchResult r;
  SearchPlan& p = r.plan;
  const std::optional<Objective> objective =
      objective_of(text_of(at(doc, "objective", ""), "objective"));
  if (!objective) throw Refusal("objective is not battles, wars or endless");
  p.objective = *objective;
  const json& rules = at(doc, "rules", "");
  p.rules.war_cards = static_cast<int>(
      count_of(at(rules, "war_cards", "rules"), "rules.war_cards", 1, kMaxWarCards));
  const std::optional<ReturnOrder> order =
      order_of(text_of(at(rules, "return", "rules"), "rules.return"));
  const std::optional<ShortRule> when_short =
      short_rule_of(text_of(at(rules, "short", "rules"), "rules.short"));
  if (!order) throw Refusal("rules.return is not a return order");
  if (!when_short) throw Refusal("rules.short is not a short rule");
  p.rules.order = *order;
  p.rules.when_short = *when_short;
  p.deck = cards_of(at(doc, "deck", ""), "deck");
  p.deck_options = text_of(at(doc, "deck_options", ""), "deck_options");
  p.seed = count_of(at(doc, "seed", ""), "seed");
  p.jobs = static_cast<unsigned>(count_of(at(doc, "jobs", ""), "jobs", 1, 1024));
  p.keep = static_cast<unsigned>(count_of(at(doc, "keep", ""), "keep", 1, 1'000'000));
  // Written only when not the default, as the JSON of a search was before.
  if (doc.contains("walk_width"))
    p.walk_width =
        static_cast<unsigned>(count_of(doc["walk_width"], "walk_width", 1, kMaxWalkWidth));
  const json& budget = at(doc, "budget", "");
  p.evaluations = count_of(at(budget, "evaluations", "budget"), "budget.evaluations");
  const json& seconds = at(budget, "seconds", "budget");
  if (!seconds.is_number() || seconds.get<double>() < 0)
    throw Refusal("budget.seconds is not a number of seconds");
  p.seconds = seconds.get<double>();
  // Run once the whole plan is read, so that a plan search could not take is refused here, before
  // any deal is compared with its deck.
  if (const std::string why = search_problem(p); !why.empty()) throw Refusal(why);
  r.evaluations = count_of(at(doc, "evaluations", ""), "evaluations");
  const json& stopped = at(doc, "stopped", "");
  if (!stopped.is_boolean()) throw Refusal("stopped must be true or false");
  r.stopped = stopped.get<bool>();
  const json& best = at(doc, "best", "");
  // A continued search starts from this list, and offer drops at most one deal for each it adds,
  // so a list longer than keep would never shrink back to it.
  if (!best.is_array() || best.size() > p.keep)
    throw Refusal("best must be an array of at most keep deals");
  for (const json& d : best) r.best.push_back(found_deal_of(d, p, "best[]"));
  if (doc.contains("lengthened")) r.lengthened = found_deal_of(doc["lengthened"], p, "lengthened");
  const json& chains = at(doc, "chains", "");
  // search takes the state of chain j by its index for every job, so there must be one for each,
  // in the order written.
  if (!chains.is_array() || chains.size() != p.jobs)
    throw Refusal("chains must be an array of one state for each job");
  std::uint64_t sum = 0;
  for (const json& c : chains) {
    ChainState state;
    state.stream = count_of(at(c, "stream", "chains[]"), "chains[].stream");
    state.evaluations = count_of(at(c, "evaluations", "chains[]"), "chains[].evaluations");
    state.step = count_of(at(c, "step", "chains[]"), "chains[].step");
    state.current = cards_of(at(c, "current", "chains[]"), "chains[].current");
    // An empty deal is allowed: it is a chain that has not finished its first evaluation.
    if (!state.current.empty() && state.current.size() != p.deck.size())
      throw Refusal("chains[].current is not a deal of the deck");
    sum += state.evaluations;
    r.chains.push_back(std::move(state));
  }
  // The total is stored beside its parts; search counts from the chains and continue_problem
  // compares the total with the budget, so the two must agree.
  if (sum != r.evaluations) throw Refusal("evaluations is not the sum of the chains'");
  return r;
}

}  // namespace

// The text is one line, and its keys come out sorted, as nlohmann's json keeps objects in a sorted
// map, so the order of the assignments here does not show.
std::string search_json(const SearchResult& r, const std::string& program) {
  const SearchPlan& p = r.plan;
  json doc;
  doc["format"] = kFormat;
  doc["version"] = kVersion;
  doc["program"] = program;
  doc["objective"] = objective_word(p.objective);
  doc["rules"] = {{"war_cards", p.rules.war_cards},
                  {"return", order_word(p.rules.order)},
                  {"short", short_word(p.rules.when_short)}};
  doc["deck"] = cards_json(p.deck);
  doc["deck_options"] = p.deck_options;
  // As a plain number, a seed of 9007199254740993 (2^53 + 1) would become 9007199254740992 in a
  // reader that holds numbers as doubles, and the search could not be repeated.
  doc["seed"] = exact(p.seed);
  doc["jobs"] = p.jobs;
  doc["keep"] = p.keep;
  // A text without the field is read back with the default of that time, so changing
  // kDefaultWalkWidth changes what such texts mean.
  if (p.walk_width != kDefaultWalkWidth) doc["walk_width"] = p.walk_width;
  doc["budget"] = {{"evaluations", exact(p.evaluations)}, {"seconds", p.seconds}};
  doc["evaluations"] = exact(r.evaluations);
  doc["stopped"] = r.stopped;
  json best = json::array();
  for (const FoundDeal& d : r.best) best.push_back(deal_json(d));
  doc["best"] = best;
  if (r.lengthened) doc["lengthened"] = deal_json(*r.lengthened);
  json chains = json::array();
  for (const ChainState& c : r.chains) {
    chains.push_back({{"stream", exact(c.stream)},
                      {"evaluations", exact(c.evaluations)},
                      {"step", c.step},
                      {"current", cards_json(c.current)}});
  }
  doc["chains"] = chains;
  return doc.dump() + "\n";
}

// why is set only on failure. parse_error derives from json::exception, so its handler must stand
// before the general one; other exceptions, such as std::bad_alloc, pass through to the caller.
std::optional<SearchResult> search_from_json(const std::string& text, std::string& why) {
  try {
    return read(json::parse(text));
  } catch (const json::parse_error&) {
    why = "not JSON";
  } catch (const Refusal& e) {
    why = e.what();
  } catch (const json::exception& e) {
    why = std::string("malformed: ") + e.what();
  }
  return std::nullopt;
}

std::string found_line(const FoundDeal& deal) { return closing_line(deal.result); }

// The texts appended a piece at a time, which g++ 12 at -O3 otherwise takes
// for overlapping copies.
std::string search_summary(const SearchResult& r) {
  const SearchPlan& p = r.plan;
  std::string text = "Search for ";
  text += objective_word(p.objective);
  text += " over deals of ";
  text += std::to_string(p.deck.size());
  text += " cards";
  if (!p.deck_options.empty()) {
    text += " (";
    text += p.deck_options;
    text += ")";
  }
  const std::string rules = rule_options(p.rules);
  if (rules.empty()) {
    text += ", default rules\n";
  } else {
    text += ", rules";
    text += rules;
    text += "\n";
  }
  text += std::to_string(r.evaluations);
  text += " of ";
  text += std::to_string(p.evaluations);
  text += " evaluations, seed ";
  text += std::to_string(p.seed);
  text += ", ";
  text += std::to_string(p.jobs);
  text += p.jobs == 1 ? " job" : " jobs";
  // A search ended by its seconds budget shows fewer evaluations than the budget but no
  // "(stopped)".
  text += r.stopped ? " (stopped)\n" : "\n";
  const auto deal_line = [&text](const std::string& label, const FoundDeal& deal) {
    std::string line = found_line(deal);
    // The closing line's newline goes, as the colon and the cards follow on the same line.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    text += label;
    text += line;
    text += ":";
    for (const card& c : deal.cards) {
      text += ' ';
      text += card_text(c);
    }
    text += '\n';
  };
  for (std::size_t i = 0; i < r.best.size(); ++i)
    deal_line(std::to_string(i + 1) + ". ", r.best[i]);
  // Numbered 1 because search makes it from the first of best.
  if (r.lengthened) deal_line("1. lengthened by walking its game back: ", *r.lengthened);
  return text;
}

}  // namespace warlab
