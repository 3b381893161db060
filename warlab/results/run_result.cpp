/*
 * Turns a RunResult into JSON and back, and joins the results of parts of a run into one. Reading
 * wraps the parsed document in Field objects, which pair a value with its path, so that a bad
 * value throws a Refusal naming its place; from_json catches it and hands the text to the caller.
 * Reading follows a fixed order, because later checks compare the counts with the setup, layout
 * and covered ranges read before them. Merging first checks that the parts agree, then sweeps
 * their ranges in order, and only then adds up the tallies and cycles.
 */
#include "results/run_result.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "decks/deals.h"
#include "results/outcomes.h"
#include "rules/decimal.h"
#include "rules/rules.h"

namespace warlab {

namespace {

using nlohmann::json;

// Seeds are written as decimal strings, which a reader that holds numbers
// as doubles (JavaScript, jq) cannot round.
constexpr int kFormatVersion = kResultFormatVersion;
// The marker that from_json looks for before it reads any other field, so that other JSON is
// turned away with a plain message.
constexpr const char* kFormat = "warplay result";

std::string card_text(const card& c) {
  char text[PILEKIT_CARD_TEXT_SIZE];
  card2str(c, text);
  return text;
}

// A 64-bit number that a reader must get exactly, as a decimal string.
json exact(std::uint64_t n) { return std::to_string(n); }

// Pairs [value, times] in increasing order of value, the order distribution_of insists on: the
// value 3 seen twice and 7 seen once give [[3,2],[7,1]].
json counts_of(const Distribution& d) {
  json counts = json::array();
  d.for_each([&](std::uint64_t v, std::uint64_t n) { counts.push_back(json::array({v, n})); });
  return counts;
}

json faces_of(const std::vector<fastwar::Face>& faces) { return json(faces); }

// setup_of reads these keys back, so the two must change together. The seed is left out for a run
// of every deal, and setup_of asks for it under the same condition.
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

// A game of a run; the seed only for a shuffled game (a deal has none).
json game_json(const GameResult& g, RunKind kind) {
  // The library makes a braced list of pairs that start with a string into an object, so this is
  // {"number": n} and not an array.
  json j = {{"number", g.number}};
  if (kind == RunKind::games) j["seed"] = exact(g.seed);
  j["outcome"] = words_of(g.outcome).word;
  j["battles"] = g.battles;
  j["wars"] = g.wars;
  return j;
}

// ---- Reading -------------------------------------------------------------------

// Why a document is refused: one line that names the field at fault.
struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A value of the document and where it is, as a path of keys and indices
// ("outcomes.player1", "battles.counts[3]"), for the refusals. Every read
// checks the value's type and range before it converts it.
class Field {
 public:
  // Keeps a reference to the value, not a copy: the parsed document must outlive every Field made
  // from it and stay unchanged meanwhile.
  Field(const json& value, std::string path) : value_(value), path_(std::move(path)) {}

  const json& value() const { return value_; }
  const std::string& path() const { return path_; }
  // Marked as not returning, so that functions with a result can end in a call to it, as count and
  // integer do.
  [[noreturn]] void refuse(const std::string& why) const { throw Refusal(path_ + " " + why); }

  // The member key of an object.
  Field at(const char* key) const {
    // Both failures name the place: a value that is not an object is refused under its own path,
    // an absent key under the path it would have had, such as "outcomes.player1 is missing".
    if (!value_.is_object()) refuse("must be an object");
    const auto it = value_.find(key);
    if (it == value_.end()) throw Refusal(child(key) + " is missing");
    return Field(*it, child(key));
  }
  // For optional keys. It is false, not a refusal, when the value is no object.
  bool has(const char* key) const { return value_.is_object() && value_.contains(key); }

  // The items of an array.
  std::vector<Field> items() const {
    if (!value_.is_array()) refuse("must be an array");
    std::vector<Field> items;
    for (std::size_t k = 0; k < value_.size(); ++k)
      items.emplace_back(value_[k], path_ + "[" + std::to_string(k) + "]");
    return items;
  }
  // The items of an array of exactly n.
  std::vector<Field> tuple(std::size_t n, const char* what) const {
    if (!value_.is_array() || value_.size() != n) refuse(std::string("must be ") + what);
    return items();
  }

  // A count: a whole number from 0 to 2^64 - 1, written as one.
  std::uint64_t count() const {
    // The parser stores a whole number without a minus sign as unsigned, so this is the usual way
    // out.
    if (value_.is_number_unsigned()) return value_.get<std::uint64_t>();
    // This test is true for unsigned numbers too, but those have already returned, so only signed
    // ones get here.
    if (value_.is_number_integer()) {
      const auto n = value_.get<std::int64_t>();
      if (n < 0) refuse("is negative");
      return static_cast<std::uint64_t>(n);
    }
    // No float is accepted; the steps only choose the most fitting message. 1.5 is not a whole
    // number; 18446744073709551616 is too large for the parser's integers, arrives as a double and
    // is more than the maximum; 3.0 passes the first three tests and is refused for how it is
    // written.
    if (value_.is_number_float()) {
      const double d = value_.get<double>();
      if (d < 0) refuse("is negative");
      if (d != std::floor(d)) refuse("is not a whole number");
      if (d >= 18446744073709551616.0) refuse("is more than 18446744073709551615");
      refuse("is not written as a whole number");
    }
    refuse("must be a number");
  }
  // A whole number from lo to hi.
  std::int64_t integer(std::int64_t lo, std::int64_t hi) const {
    // Takes both of the parser's integer kinds. Converted first, an unsigned 18446744073709551615
    // would become -1 and could pass a range that includes it. hi must not be negative, since it
    // is compared as unsigned.
    if (value_.is_number_integer() || value_.is_number_unsigned()) {
      // Compared before the conversion: an unsigned one may be past int64.
      if (value_.is_number_unsigned() &&
          value_.get<std::uint64_t>() > static_cast<std::uint64_t>(hi))
        refuse("must be from " + std::to_string(lo) + " to " + std::to_string(hi));
      const auto n = value_.get<std::int64_t>();
      if (n < lo || n > hi)
        refuse("must be from " + std::to_string(lo) + " to " + std::to_string(hi));
      return n;
    }
    refuse("must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
  }
  // A 64-bit number written as a decimal string (or, in version 1, as a
  // number).
  std::uint64_t exact() const {
    // The form of the value decides, not the document's version: whatever is not a string goes
    // through count, with its checks and messages.
    if (!value_.is_string()) return count();
    const std::string& text = value_.get_ref<const std::string&>();
    std::uint64_t n = 0;
    // An empty text from parse_count means that n was read; otherwise the text becomes the
    // refusal's reason.
    if (const std::string why = parse_count(text, 0, UINT64_MAX, n); !why.empty()) refuse(why);
    return n;
  }
  std::string text() const {
    if (!value_.is_string()) refuse("must be text");
    return value_.get<std::string>();
  }
  bool flag() const {
    if (!value_.is_boolean()) refuse("must be true or false");
    return value_.get<bool>();
  }
  fastwar::Face face() const {
    // The limits are those of the Face type itself, so the cast cannot change the number.
    return static_cast<fastwar::Face>(integer(std::numeric_limits<fastwar::Face>::min(),
                                              std::numeric_limits<fastwar::Face>::max()));
  }
  std::vector<fastwar::Face> faces() const {
    std::vector<fastwar::Face> faces;
    for (const Field& f : items()) faces.push_back(f.face());
    return faces;
  }

 private:
  // The root has an empty path, so its members are named by their key alone: "run" at the root,
  // then "run.rules" below it.
  std::string child(const char* key) const { return path_.empty() ? key : path_ + "." + key; }

  const json& value_;
  std::string path_;
};

// Rebuilds the distribution that counts_of wrote. Values must rise strictly, which also rules out
// a value listed twice; [[3,2],[7,1]] gives a distribution with a count of 3 and a maximum of 7.
Distribution distribution_of(const Field& counts) {
  Distribution d;
  std::uint64_t previous = 0;
  // Needed because 0 is a valid first value: compared with the initial previous of 0, it would be
  // refused as not above the value before it.
  bool first = true;
  for (const Field& item : counts.items()) {
    const std::vector<Field> pair = item.tuple(2, "a pair [value, times]");
    const std::uint64_t v = pair[0].count();
    const std::uint64_t n = pair[1].count();
    if (n == 0) pair[1].refuse("is 0: a value seen no times is left out");
    if (!first && v <= previous) pair[0].refuse("is not above the value before it");
    d.add(v, n);
    previous = v;
    first = false;
  }
  return d;
}

// The inverse of writing words_of(outcome).word. It needs no return at the end, since refuse
// throws.
Outcome outcome_of(const Field& field) {
  const std::string name = field.text();
  if (const std::optional<Outcome> outcome = outcome_named(name)) return *outcome;
  field.refuse("is an unknown outcome '" + name + "'");
}

RunSetup setup_of(const Field& run) {
  RunSetup setup;
  const Field kind = run.at("kind");
  const std::string kind_word = kind.text();
  if (kind_word != "games" && kind_word != "all-deals")
    kind.refuse("is an unknown kind '" + kind_word + "'");
  // Only the two known words get past the check above, so anything but "games" means every deal
  // here.
  setup.kind = kind_word == "games" ? RunKind::games : RunKind::all_deals;
  const Field rules = run.at("rules");
  setup.rules.war_cards = static_cast<int>(rules.at("war_cards").integer(1, kMaxWarCards));
  const Field order = rules.at("return");
  const std::string order_text = order.text();
  const auto order_value = order_of(order_text);
  if (!order_value) order.refuse("is an unknown order '" + order_text + "'");
  const Field when_short = rules.at("short");
  const std::string short_text = when_short.text();
  const auto short_value = short_rule_of(short_text);
  if (!short_value) when_short.refuse("is an unknown rule '" + short_text + "'");
  setup.rules.order = *order_value;
  setup.rules.when_short = *short_value;
  setup.rules.battle_limit = rules.at("battle_limit").count();
  for (const Field& text : run.at("deck").items())
    setup.deck.push_back(str2card(text.text().c_str()));
  setup.deck_options = run.at("deck_options").text();
  // For a run of every deal the seed keeps RunSetup's default.
  if (setup.kind == RunKind::games) setup.seed = run.at("seed").exact();
  const Field first = run.at("first");
  setup.first = first.count();
  setup.last = run.at("last").count();
  // With 1 <= first <= last, the size last - first + 1 is at most 2^64 - 1 and cannot wrap to 0.
  if (setup.first == 0) first.refuse("is 0: numbers start at 1");
  if (setup.first > setup.last) first.refuse("is after run.last");
  return setup;
}

// Fills only the fields that game_json writes; the period and cycle keep their defaults, and a
// list entry's "faces" is not read. Whether the number is covered and the length fits is left to
// result_of, which knows the counts.
GameResult game_of(const Field& f) {
  GameResult g;
  g.number = f.at("number").count();
  g.seed = f.has("seed") ? f.at("seed").exact() : 0;
  g.outcome = outcome_of(f.at("outcome"));
  g.battles = f.at("battles").count();
  g.wars = f.at("wars").count();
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
  // Continuing the example [[3,2],[7,1]]: 3 * 2 + 7 * 1 = 13, which the written total must equal.
  std::uint64_t sum = 0;
  d.for_each([&sum](std::uint64_t v, std::uint64_t n) { sum += v * n; });
  return sum;
}

// Both ends of a range count, so 1 to 10 and 21 to 30 give 20. The ranges must be disjoint, or
// shared numbers would count twice.
std::uint64_t covered_count(const std::vector<Range>& covered) {
  std::uint64_t n = 0;
  for (const Range& r : covered) n += r.last - r.first + 1;
  return n;
}

}  // namespace

// Splits the game's flat list of faces at cycle_hand1, which must not exceed the list's length:
// five faces with cycle_hand1 3 give hands of three and two. Call it only for a game that never
// ends; one that ends has an empty cycle and would be counted under an empty key.
void CycleCatalogue::add(const GameResult& game) {
  CycleKey key;
  key.hand1.assign(game.cycle.begin(),
                   game.cycle.begin() + static_cast<std::ptrdiff_t>(game.cycle_hand1));
  key.hand2.assign(game.cycle.begin() + static_cast<std::ptrdiff_t>(game.cycle_hand1),
                   game.cycle.end());
  add(key, CycleEntry{game.period, 1});
}

// A new key starts from a zeroed entry. The games are summed but the period is replaced, as it
// belongs to the cycle and not to the games in it: adding 2 games and then 3 of period 12 leaves 5
// games of period 12.
void CycleCatalogue::add(const CycleKey& key, const CycleEntry& entry) {
  CycleEntry& e = cycles_[key];
  e.period = entry.period;
  e.games += entry.games;
}

void CycleCatalogue::merge(const CycleCatalogue& other) {
  for (const auto& [key, entry] : other.cycles_) add(key, entry);
}

// Relies on covered holding no adjacent ranges: 1 to 50 and 51 to 100 kept apart would not count
// as complete, which is why merge_results joins them.
bool RunResult::complete() const {
  return covered.size() == 1 && covered[0].first == setup.first && covered[0].last == setup.last;
}

// The library keeps an object's keys sorted, and the distributions and cycles come from ordered
// maps, so the bytes do not depend on the order of the assignments here.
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
  // Outcomes with a count of 0 are written too, because result_of requires a key for every
  // outcome.
  for (const OutcomeWords& o : kOutcomes) outcomes[o.word] = r.tally.count(o.outcome);
  doc["outcomes"] = outcomes;
  doc["battles"] = {{"total", r.tally.total_battles()}, {"counts", counts_of(r.tally.battles())}};
  doc["wars"] = {{"total", r.tally.total_wars()}, {"counts", counts_of(r.tally.wars())}};
  // The longest deals name their faces too, so that a reader can replay
  // them without the deal numbering.
  std::optional<DealSpace> deals;
  // If no deal space results, deals stays empty and the longest deals are written without their
  // faces; why is not passed on.
  if (r.setup.kind == RunKind::all_deals) {
    std::vector<fastwar::Face> faces;
    for (const card& c : r.setup.deck) faces.push_back(c.face);
    std::string why;
    deals = DealSpace::of(faces, why);
  }
  json longest_games = json::array();
  for (const GameResult& g : r.tally.longest_games()) {
    json j = game_json(g, r.setup.kind);
    // A number outside the deal space gets no faces, instead of being handed to deal.
    if (deals && g.number >= 1 && g.number <= deals->count()) {
      std::vector<fastwar::Face> faces(deals->cards());
      deals->deal(g.number, faces);
      j["faces"] = faces;
    }
    longest_games.push_back(j);
  }
  doc["longest_games"] = longest_games;
  // Repeats the first entry of longest_games, or is null when no game ended, which number 0 marks.
  // result_of checks that the two agree.
  doc["longest"] = r.tally.longest_game().number == 0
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
  // Written only when true; result_of takes an absent key as false.
  if (r.partial) doc["partial"] = true;
  // A merge that is still incomplete has shards 0, so it names the layout but no shard, while
  // shard 2 of 4 writes both, with "shard" as [2,4]. A complete result without a shard writes
  // neither and reads back as the ranges layout.
  if (r.layout == Layout::mirrors && (r.shards != 0 || !r.complete())) {
    doc["layout"] = layout_word(r.layout);
    if (r.shards != 0) doc["shard"] = json::array({r.shard, r.shards});
  }
  return doc.dump() + "\n";
}

namespace {

// Throws a Refusal at the first thing wrong, so a caller gets a whole result or none. The setup
// comes before covered, whose ranges must lie within it, and the layout and covered come before
// the counts, whose check depends on both.
RunResult result_of(const json& doc) {
  const Field root(doc, "");
  const json& version_value = root.at("version").value();
  if (!version_value.is_number_integer()) root.at("version").refuse("must be a whole number");
  // Compared as written, before any conversion: a signed one is below 0.
  const bool known = version_value.is_number_unsigned() &&
                     version_value.get<std::uint64_t>() >= 1 &&
                     version_value.get<std::uint64_t>() <= kFormatVersion;
  if (!known) {
    throw Refusal("format version " + version_value.dump() + ", not 1 to " +
                  std::to_string(kFormatVersion));
  }
  const auto version = static_cast<int>(version_value.get<std::uint64_t>());
  RunResult r;
  r.format_version = version;
  r.partial = root.has("partial") && root.at("partial").flag();
  r.setup = setup_of(root.at("run"));
  // An absent layout means ranges. The word "ranges" itself is refused, since to_json does not
  // write it.
  if (root.has("layout")) {
    const Field layout = root.at("layout");
    if (!layout.value().is_string() || layout.value() != layout_word(Layout::mirrors))
      layout.refuse("must be \"mirrors\"");
    r.layout = Layout::mirrors;
    if (r.setup.kind != RunKind::all_deals) layout.refuse("is of every deal only");
  }
  if (root.has("shard")) {
    const std::vector<Field> shard = root.at("shard").tuple(2, "a pair [I, N]");
    r.shard = shard[0].count();
    r.shards = shard[1].count();
    if (r.layout != Layout::mirrors) root.at("shard").refuse("is given only with the layout");
    // This also refuses [0,0], since 0 of 0 is how a RunResult says that it is no shard.
    if (r.shard < 1 || r.shard > r.shards) root.at("shard").refuse("must be I/N with 1 <= I <= N");
  }
  for (const Field& item : root.at("covered").items()) {
    const std::vector<Field> range = item.tuple(2, "a pair [first, last]");
    const Range c{range[0].count(), range[1].count()};
    if (c.first > c.last) item.refuse("ends before it starts");
    if (c.first < r.setup.first || c.last > r.setup.last) {
      item.refuse("is not within the run's numbers " + std::to_string(r.setup.first) + " to " +
                  std::to_string(r.setup.last));
    }
    // After 1 to 10, a range from 11 is refused, since it should have been one range with the
    // first, and one from 12 is accepted. This keeps the order that covered promises and that
    // complete depends on.
    if (!r.covered.empty() && c.first <= r.covered.back().last + 1)
      item.refuse("does not come after the range before it, apart from it");
    r.covered.push_back(c);
  }
  const Field outcome_counts = root.at("outcomes");
  // Left unset here: the loop fills every entry, as kOutcomes has one row for each index.
  std::uint64_t outcomes[kOutcomeCount];
  for (const OutcomeWords& o : kOutcomes)
    outcomes[static_cast<std::size_t>(o.outcome)] = outcome_counts.at(o.word).count();
  const Field battle_counts = root.at("battles");
  const Field war_counts = root.at("wars");
  Distribution battles = distribution_of(battle_counts.at("counts"));
  Distribution wars = distribution_of(war_counts.at("counts"));
  const std::uint64_t total_battles = battle_counts.at("total").count();
  const std::uint64_t total_wars = war_counts.at("total").count();
  const auto count = [&outcomes](Outcome o) { return outcomes[static_cast<std::size_t>(o)]; };
  const std::uint64_t ended =
      count(Outcome::player1) + count(Outcome::player2) + count(Outcome::drawn);
  // Under the mirrors layout a covered number stands for none, one or two
  // deals (the earlier of a pair, itself, itself and its earlier mirror),
  // and a deal counted may lie outside the covered numbers; whole, it
  // covers every deal once.
  const bool paired = r.layout == Layout::mirrors && !r.complete();
  // Games that never end or were left unfinished are played but have no length, so they count here
  // and not in the battles and wars distributions.
  const std::uint64_t played = ended + count(Outcome::never_ending) + count(Outcome::unfinished);
  const std::uint64_t numbers = covered_count(r.covered);
  // Outside the paired case there must be one game for each covered number. When paired, 50
  // numbers allow up to 100 deals and refuse 101; the test subtracts instead of doubling numbers,
  // so that it cannot overflow.
  if (battles.count() != ended || wars.count() != ended ||
      (paired ? played > numbers && played - numbers > numbers : played != numbers)) {
    throw Refusal(
        "the counts do not add up: outcomes, battles.counts, wars.counts and covered disagree");
  }
  const Field longest_field = root.at("longest");
  // null becomes a default GameResult, whose number 0 stands for no game in the checks that
  // follow.
  const GameResult longest =
      longest_field.value().is_null() ? GameResult{} : game_of(longest_field);
  // The figures that follow from others must agree with them.
  if ((ended == 0) != (longest.number == 0) ||
      (ended != 0 &&
       (longest.battles != battles.max() || (!paired && !covers(r.covered, longest.number)))))
    longest_field.refuse(
        "does not fit the counts: the longest game must be covered, with the "
        "most battles of the games that end");
  if (sum_of(battles) != total_battles)
    battle_counts.at("total").refuse("is not the sum of battles.counts");
  if (sum_of(wars) != total_wars) war_counts.at("total").refuse("is not the sum of wars.counts");
  // Results written before the list was kept have only the longest game.
  std::vector<GameResult> longest_games;
  if (root.has("longest_games")) {
    const Field list = root.at("longest_games");
    for (const Field& g : list.items()) {
      longest_games.push_back(game_of(g));
      // As for longest, a paired result is excused from the cover test, since the deal may be the
      // earlier one of a pair whose later deal is covered.
      if ((!paired && !covers(r.covered, longest_games.back().number)) ||
          longest_games.back().battles > longest.battles)
        g.refuse("does not fit the counts: it must be covered, and not longer than longest");
    }
    // The list is empty exactly when there is no longest game; otherwise both must start from the
    // same game number.
    if (longest_games.empty() != (longest.number == 0) ||
        (!longest_games.empty() && longest_games.front().number != longest.number))
      list.refuse("does not begin with longest");
  } else if (longest.number != 0) {
    longest_games.push_back(longest);
  }
  // Comes after the checks because restore needs distributions that add up to the games that end.
  // battles, wars and longest_games are moved from here on; the outcomes array is not, so count
  // still works below.
  r.tally.restore(outcomes, total_battles, total_wars, std::move(battles), std::move(wars),
                  std::move(longest_games));
  const Field cycles = root.at("cycles");
  for (const Field& c : cycles.items()) {
    CycleKey key{c.at("hand1").faces(), c.at("hand2").faces()};
    // Going through add sums entries that repeat a key, so the total below is taken from the
    // catalogue and not from the list.
    r.cycles.add(key, CycleEntry{c.at("period").count(), c.at("games").count()});
  }
  std::uint64_t in_cycles = 0;
  for (const auto& [key, entry] : r.cycles.cycles()) in_cycles += entry.games;
  if (in_cycles != count(Outcome::never_ending))
    cycles.refuse("do not add up to outcomes.never_ending, the games that never end");
  return r;
}

}  // namespace

std::optional<RunResult> from_json(const std::string& text, std::string& why) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& e) {
    // The parser's words, without its own tag ("[json.exception...] ").
    std::string what = e.what();
    if (const std::size_t tag = what.find("] ");
        what.starts_with("[json.") && tag != std::string::npos)
      what.erase(0, tag + 2);
    why = "not JSON: " + what;
    return std::nullopt;
  }
  // The tests below run from left to right, so the iterator is followed only when the key was
  // found, and compared only when it is a string.
  const auto format = doc.is_object() ? doc.find("format") : doc.end();
  if (!doc.is_object() || format == doc.end() || !format->is_string() || *format != kFormat) {
    why = "not a warplay result";
    return std::nullopt;
  }
  try {
    return result_of(doc);
  } catch (const Refusal& e) {
    why = std::string("not a valid warplay result: ") + e.what();
  }
  return std::nullopt;
}

// names must have an entry for every part. The ranges are swept in increasing order with one
// running number, next, which exposes both overlaps and gaps.
std::optional<RunResult> merge_results(const std::vector<RunResult>& parts,
                                       const std::vector<std::string>& names, std::string& why,
                                       std::vector<Range>* missing) {
  if (parts.empty()) {
    why = "nothing to merge";
    return std::nullopt;
  }
  // The caller's list may already hold ranges, so only its growth during this call marks the
  // result as partial.
  const std::size_t missing_before = missing != nullptr ? missing->size() : 0;
  RunResult merged;
  merged.setup = parts[0].setup;
  struct Piece {
    Range range;
    std::size_t part;
  };
  std::vector<Piece> pieces;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    // Comparing every part with the first is enough, since parts equal to the first are equal to
    // one another.
    if (parts[0].format_version != parts[k].format_version) {
      why = "'" + names[0] + "' is of format version " + std::to_string(parts[0].format_version) +
            " and '" + names[k] + "' of version " + std::to_string(parts[k].format_version);
      return std::nullopt;
    }
    if (const std::string d = parts[0].setup.differs_from(parts[k].setup); !d.empty()) {
      why = "'" + names[0] + "' and '" + names[k] + "' are not of the same run: " + d;
      return std::nullopt;
    }
    if (parts[0].layout != parts[k].layout) {
      why = "'" + names[0] + "' is of the " + layout_word(parts[0].layout) + " layout and '" +
            names[k] + "' of the " + layout_word(parts[k].layout) + " layout";
      return std::nullopt;
    }
    // Widens the range to the union of the parts' ranges: a run of 1 to 60 and its continuation of
    // 61 to 100 become 1 to 100.
    merged.setup.first = std::min(merged.setup.first, parts[k].setup.first);
    merged.setup.last = std::max(merged.setup.last, parts[k].setup.last);
    for (const Range& r : parts[k].covered) pieces.push_back({r, k});
  }
  // Ties need no rule: two pieces with the same first number overlap, and the sweep refuses them
  // in either order.
  std::sort(pieces.begin(), pieces.end(),
            [](const Piece& a, const Piece& b) { return a.range.first < b.range.first; });
  const char* const unit = merged.setup.kind == RunKind::games ? "games" : "deals";
  // The least number not yet accounted for; all numbers of the run below it are covered or listed
  // as missing.
  std::uint64_t next = merged.setup.first;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Range& r = pieces[i].range;
    // After 1 to 50, next is 51, so a piece 40 to 80 reports 40 to 50, and a piece 10 to 20
    // reports 10 to 20 thanks to the min. The first piece cannot land here as long as a part's
    // covered ranges lie within its setup, so pieces[i - 1] exists.
    if (r.first < next) {
      why = std::string(unit) + " " + std::to_string(r.first) + " to " +
            std::to_string(std::min(r.last, next - 1)) + " are in both '" +
            names[pieces[i - 1].part] + "' and '" + names[pieces[i].part] + "'";
      return std::nullopt;
    }
    // After 1 to 10, next is 11, so a piece that starts at 21 leaves 11 to 20 missing.
    if (r.first > next) {
      if (missing == nullptr) {
        why = std::string(unit) + " " + std::to_string(next) + " to " +
              std::to_string(r.first - 1) + " are missing";
        return std::nullopt;
      }
      missing->push_back(Range{next, r.first - 1});
    }
    // Joins pieces that touch, 1 to 50 and 51 to 100 into 1 to 100, so that covered has no
    // adjacent ranges and complete can recognise a whole run.
    if (!merged.covered.empty() && merged.covered.back().last + 1 == r.first) {
      merged.covered.back().last = r.last;
    } else {
      merged.covered.push_back(r);
    }
    next = r.last + 1;
  }
  // Catches a gap at the end, and the whole range when no part covered anything. Comparing next -
  // 1 also works for a run that ends at 2^64 - 1, where next has wrapped to 0.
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
  // Whole, the deals of either layout are the same: the run's.
  merged.layout = merged.complete() ? Layout::ranges : parts[0].layout;
  // Adds up only after every check has passed. The parts' shard numbers are not carried over, so
  // the merge keeps 0 of 0.
  for (const RunResult& part : parts) {
    merged.tally.merge(part.tally);
    merged.cycles.merge(part.cycles);
  }
  return merged;
}

}  // namespace warlab
