#include "results/run_result.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "decks/deals.h"
#include "results/outcomes.h"
#include "rules/rules.h"

namespace warlab {

namespace {

using nlohmann::json;

// Seeds are written as decimal strings, which a reader that holds numbers
// as doubles (JavaScript, jq) cannot round.
constexpr int kFormatVersion = kResultFormatVersion;
constexpr const char* kFormat = "warplay result";

std::string card_text(const card& c) {
  char text[PILEKIT_CARD_TEXT_SIZE];
  card2str(c, text);
  return text;
}

// A 64-bit number that a reader must get exactly, as a decimal string.
json exact(std::uint64_t n) { return std::to_string(n); }

// A 64-bit number written as a number or as a decimal string.
std::uint64_t exact_of(const json& j) {
  if (!j.is_string()) return j.get<std::uint64_t>();
  const std::string text = j.get<std::string>();
  std::uint64_t n = 0;
  if (text.empty() || text.size() > 20) throw std::runtime_error("bad number '" + text + "'");
  for (char c : text) {
    if (c < '0' || c > '9') throw std::runtime_error("bad number '" + text + "'");
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - digit) / 10) throw std::runtime_error("bad number '" + text + "'");
    n = n * 10 + digit;
  }
  return n;
}

json counts_of(const Distribution& d) {
  json counts = json::array();
  d.for_each([&](std::uint64_t v, std::uint64_t n) { counts.push_back(json::array({v, n})); });
  return counts;
}

Distribution distribution_of(const json& counts) {
  Distribution d;
  std::uint64_t previous = 0;
  bool first = true;
  for (const json& pair : counts) {
    const auto v = pair.at(0).get<std::uint64_t>();
    const auto n = pair.at(1).get<std::uint64_t>();
    if (pair.size() != 2 || n == 0 || (!first && v <= previous))
      throw std::runtime_error("bad distribution");
    d.add(v, n);
    previous = v;
    first = false;
  }
  return d;
}

json faces_of(const std::vector<fastwar::Face>& faces) { return json(faces); }

Outcome outcome_of(const std::string& name) {
  if (const std::optional<Outcome> outcome = outcome_named(name)) return *outcome;
  throw std::runtime_error("unknown outcome '" + name + "'");
}

json setup_json(const RunSetup& setup) {
  json run;
  run["kind"] = setup.kind == RunKind::games ? "games" : "all-deals";
  run["rules"] = {{"war_cards", setup.rules.war_cards},
                  {"return", order_word(setup.rules.order)},
                  {"short", short_word(setup.rules.when_short)},
                  {"battle_limit", setup.rules.battle_limit}};
  json deck = json::array();
  for (const card& c : setup.deck) deck.push_back(card_text(c));
  run["deck"] = deck;
  run["deck_options"] = setup.deck_options;
  if (setup.kind == RunKind::games) run["seed"] = exact(setup.seed);
  run["first"] = setup.first;
  run["last"] = setup.last;
  return run;
}

RunSetup setup_of(const json& run) {
  RunSetup setup;
  const auto kind = run.at("kind").get<std::string>();
  if (kind != "games" && kind != "all-deals")
    throw std::runtime_error("unknown kind '" + kind + "'");
  setup.kind = kind == "games" ? RunKind::games : RunKind::all_deals;
  const json& rules = run.at("rules");
  setup.rules.war_cards = rules.at("war_cards").get<int>();
  const auto order = order_of(rules.at("return").get<std::string>());
  const auto when_short = short_rule_of(rules.at("short").get<std::string>());
  if (!order || !when_short || setup.rules.war_cards < 1 || setup.rules.war_cards > kMaxWarCards)
    throw std::runtime_error("unknown rules");
  setup.rules.order = *order;
  setup.rules.when_short = *when_short;
  setup.rules.battle_limit = rules.at("battle_limit").get<std::uint64_t>();
  for (const json& text : run.at("deck"))
    setup.deck.push_back(str2card(text.get<std::string>().c_str()));
  setup.deck_options = run.at("deck_options").get<std::string>();
  if (setup.kind == RunKind::games) setup.seed = exact_of(run.at("seed"));
  setup.first = run.at("first").get<std::uint64_t>();
  setup.last = run.at("last").get<std::uint64_t>();
  if (setup.first == 0 || setup.first > setup.last) throw std::runtime_error("bad range");
  return setup;
}

// A game of a run; the seed only for a shuffled game (a deal has none).
json game_json(const GameResult& g, RunKind kind) {
  json j = {{"number", g.index}};
  if (kind == RunKind::games) j["seed"] = exact(g.seed);
  j["outcome"] = words_of(g.outcome).word;
  j["battles"] = g.battles;
  j["wars"] = g.wars;
  return j;
}

GameResult game_of(const json& j) {
  GameResult g;
  g.index = j.at("number").get<std::uint64_t>();
  g.seed = j.contains("seed") ? exact_of(j.at("seed")) : 0;
  g.outcome = outcome_of(j.at("outcome").get<std::string>());
  g.battles = j.at("battles").get<std::uint64_t>();
  g.wars = j.at("wars").get<std::uint64_t>();
  return g;
}

// Whether the number lies in one of the ranges.
bool covers(const std::vector<Range>& covered, std::uint64_t n) {
  return std::any_of(covered.begin(), covered.end(),
                     [n](const Range& c) { return c.first <= n && n <= c.last; });
}

// The sum of the values of a distribution, each as often as it was seen;
// wraps only for totals no run reaches.
std::uint64_t sum_of(const Distribution& d) {
  std::uint64_t sum = 0;
  d.for_each([&sum](std::uint64_t v, std::uint64_t n) { sum += v * n; });
  return sum;
}

std::uint64_t covered_count(const std::vector<Range>& covered) {
  std::uint64_t n = 0;
  for (const Range& r : covered) n += r.last - r.first + 1;
  return n;
}

}  // namespace

void CycleCatalogue::add(const GameResult& game) {
  CycleKey key;
  key.hand1.assign(game.cycle.begin(),
                   game.cycle.begin() + static_cast<std::ptrdiff_t>(game.cycle_hand1));
  key.hand2.assign(game.cycle.begin() + static_cast<std::ptrdiff_t>(game.cycle_hand1),
                   game.cycle.end());
  add(key, CycleEntry{game.period, 1});
}

void CycleCatalogue::add(const CycleKey& key, const CycleEntry& entry) {
  CycleEntry& e = cycles_[key];
  e.period = entry.period;
  e.games += entry.games;
}

void CycleCatalogue::merge(const CycleCatalogue& other) {
  for (const auto& [key, entry] : other.cycles_) add(key, entry);
}

bool RunResult::complete() const {
  return covered.size() == 1 && covered[0].first == setup.first && covered[0].last == setup.last;
}

std::string to_json(const RunResult& r, std::string_view program) {
  json doc;
  doc["format"] = kFormat;
  doc["version"] = kFormatVersion;
  doc["program"] = std::string(program);
  doc["run"] = setup_json(r.setup);
  json covered = json::array();
  for (const Range& range : r.covered) covered.push_back(json::array({range.first, range.last}));
  doc["covered"] = covered;
  json outcomes;
  for (const OutcomeWords& o : kOutcomes) outcomes[o.word] = r.tally.count(o.outcome);
  doc["outcomes"] = outcomes;
  doc["battles"] = {{"total", r.tally.total_battles()}, {"counts", counts_of(r.tally.battles())}};
  doc["wars"] = {{"total", r.tally.total_wars()}, {"counts", counts_of(r.tally.wars())}};
  // The longest deals name their faces too, so that a reader can replay
  // them without the deal numbering.
  std::optional<DealSpace> deals;
  if (r.setup.kind == RunKind::all_deals) {
    std::vector<fastwar::Face> faces;
    for (const card& c : r.setup.deck) faces.push_back(c.face);
    std::string why;
    deals = DealSpace::of(faces, why);
  }
  json longest_games = json::array();
  for (const GameResult& g : r.tally.longest_games()) {
    json j = game_json(g, r.setup.kind);
    if (deals && g.index >= 1 && g.index <= deals->count()) {
      std::vector<fastwar::Face> faces(deals->cards());
      deals->deal(g.index, faces);
      j["faces"] = faces;
    }
    longest_games.push_back(j);
  }
  doc["longest_games"] = longest_games;
  doc["longest"] = r.tally.longest_game().index == 0
                       ? json(nullptr)
                       : game_json(r.tally.longest_game(), r.setup.kind);
  json cycles = json::array();
  for (const auto& [key, entry] : r.cycles.cycles()) {
    cycles.push_back({{"period", entry.period},
                      {"games", entry.games},
                      {"hand1", faces_of(key.hand1)},
                      {"hand2", faces_of(key.hand2)}});
  }
  doc["cycles"] = cycles;
  if (r.partial) doc["partial"] = true;
  return doc.dump() + "\n";
}

std::optional<RunResult> from_json(const std::string& text, std::string& why) {
  try {
    const json doc = json::parse(text);
    if (!doc.is_object() || doc.value("format", "") != kFormat) {
      why = "not a warplay result";
      return std::nullopt;
    }
    const int version = doc.at("version").get<int>();
    if (version < 1 || version > kFormatVersion) {
      why = "format version " + doc.at("version").dump() + ", not 1 to " +
            std::to_string(kFormatVersion);
      return std::nullopt;
    }
    RunResult r;
    r.format_version = version;
    r.partial = doc.value("partial", false);
    r.setup = setup_of(doc.at("run"));
    for (const json& range : doc.at("covered")) {
      if (range.size() != 2) throw std::runtime_error("bad covered range");
      const Range c{range.at(0).get<std::uint64_t>(), range.at(1).get<std::uint64_t>()};
      if (c.first > c.last || c.first < r.setup.first || c.last > r.setup.last ||
          (!r.covered.empty() && c.first <= r.covered.back().last + 1)) {
        throw std::runtime_error("bad covered range");
      }
      r.covered.push_back(c);
    }
    std::uint64_t outcomes[kOutcomeCount];
    for (const OutcomeWords& o : kOutcomes)
      outcomes[static_cast<std::size_t>(o.outcome)] =
          doc.at("outcomes").at(o.word).get<std::uint64_t>();
    Distribution battles = distribution_of(doc.at("battles").at("counts"));
    Distribution wars = distribution_of(doc.at("wars").at("counts"));
    const auto count = [&outcomes](Outcome o) { return outcomes[static_cast<std::size_t>(o)]; };
    const std::uint64_t ended =
        count(Outcome::player1) + count(Outcome::player2) + count(Outcome::drawn);
    if (battles.count() != ended || wars.count() != ended ||
        ended + count(Outcome::endless) + count(Outcome::unfinished) != covered_count(r.covered)) {
      throw std::runtime_error("the counts do not add up");
    }
    const GameResult longest =
        doc.at("longest").is_null() ? GameResult{} : game_of(doc.at("longest"));
    // The figures that follow from others must agree with them.
    if ((ended == 0) != (longest.index == 0) ||
        (ended != 0 && (longest.battles != battles.max() || !covers(r.covered, longest.index))))
      throw std::runtime_error("the longest game does not fit the counts");
    if (sum_of(battles) != doc.at("battles").at("total").get<std::uint64_t>() ||
        sum_of(wars) != doc.at("wars").at("total").get<std::uint64_t>())
      throw std::runtime_error("the totals do not add up");
    // Results written before the list was kept have only the longest game.
    std::vector<GameResult> longest_games;
    if (doc.contains("longest_games")) {
      for (const json& g : doc.at("longest_games")) {
        longest_games.push_back(game_of(g));
        if (!covers(r.covered, longest_games.back().index) ||
            longest_games.back().battles > longest.battles)
          throw std::runtime_error("a longest game does not fit the counts");
      }
      if (longest_games.empty() != (longest.index == 0) ||
          (!longest_games.empty() && longest_games.front().index != longest.index))
        throw std::runtime_error("the longest games do not begin with the longest");
    } else if (longest.index != 0) {
      longest_games.push_back(longest);
    }
    r.tally.restore(outcomes, doc.at("battles").at("total").get<std::uint64_t>(),
                    doc.at("wars").at("total").get<std::uint64_t>(), std::move(battles),
                    std::move(wars), std::move(longest_games));
    for (const json& c : doc.at("cycles")) {
      CycleKey key{c.at("hand1").get<std::vector<fastwar::Face>>(),
                   c.at("hand2").get<std::vector<fastwar::Face>>()};
      r.cycles.add(
          key, CycleEntry{c.at("period").get<std::uint64_t>(), c.at("games").get<std::uint64_t>()});
    }
    std::uint64_t in_cycles = 0;
    for (const auto& [key, entry] : r.cycles.cycles()) in_cycles += entry.games;
    if (in_cycles != count(Outcome::endless))
      throw std::runtime_error("the cycles do not add up to the games that never end");
    return r;
  } catch (const std::exception& e) {
    why = std::string("not a valid warplay result (") + e.what() + ")";
    return std::nullopt;
  }
}

std::optional<RunResult> merge_results(const std::vector<RunResult>& parts,
                                       const std::vector<std::string>& names, std::string& why,
                                       std::vector<Range>* missing) {
  if (parts.empty()) {
    why = "nothing to merge";
    return std::nullopt;
  }
  const std::size_t missing_before = missing != nullptr ? missing->size() : 0;
  RunResult merged;
  merged.setup = parts[0].setup;
  struct Piece {
    Range range;
    std::size_t part;
  };
  std::vector<Piece> pieces;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (parts[0].format_version != parts[k].format_version) {
      why = "'" + names[0] + "' is of format version " + std::to_string(parts[0].format_version) +
            " and '" + names[k] + "' of version " + std::to_string(parts[k].format_version);
      return std::nullopt;
    }
    if (const std::string d = parts[0].setup.differs_from(parts[k].setup); !d.empty()) {
      why = "'" + names[0] + "' and '" + names[k] + "' are not of the same run: " + d;
      return std::nullopt;
    }
    merged.setup.first = std::min(merged.setup.first, parts[k].setup.first);
    merged.setup.last = std::max(merged.setup.last, parts[k].setup.last);
    for (const Range& r : parts[k].covered) pieces.push_back({r, k});
  }
  std::sort(pieces.begin(), pieces.end(),
            [](const Piece& a, const Piece& b) { return a.range.first < b.range.first; });
  const char* const unit = merged.setup.kind == RunKind::games ? "games" : "deals";
  std::uint64_t next = merged.setup.first;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Range& r = pieces[i].range;
    if (r.first < next) {
      why = std::string(unit) + " " + std::to_string(r.first) + " to " +
            std::to_string(std::min(r.last, next - 1)) + " are in both '" +
            names[pieces[i - 1].part] + "' and '" + names[pieces[i].part] + "'";
      return std::nullopt;
    }
    if (r.first > next) {
      if (missing == nullptr) {
        why = std::string(unit) + " " + std::to_string(next) + " to " +
              std::to_string(r.first - 1) + " are missing";
        return std::nullopt;
      }
      missing->push_back(Range{next, r.first - 1});
    }
    if (!merged.covered.empty() && merged.covered.back().last + 1 == r.first) {
      merged.covered.back().last = r.last;
    } else {
      merged.covered.push_back(r);
    }
    next = r.last + 1;
  }
  if (next - 1 != merged.setup.last) {
    if (missing == nullptr) {
      why = std::string(unit) + " " + std::to_string(next) + " to " +
            std::to_string(merged.setup.last) + " are missing";
      return std::nullopt;
    }
    missing->push_back(Range{next, merged.setup.last});
  }
  merged.partial = missing != nullptr && missing->size() > missing_before;
  merged.format_version = parts[0].format_version;
  for (const RunResult& part : parts) {
    merged.tally.merge(part.tally);
    merged.cycles.merge(part.cycles);
  }
  return merged;
}

}  // namespace warlab
