/*
 * Translates rule values to and from their option words, describes and compares run setups, and
 * cuts a run into shards. The two word tables serve both directions, so a word that is written out
 * is also one that can be read back. Comparison stops at the first difference and returns it as
 * text for a message, while an empty text means that both belong to the same run. Sharding is
 * plain arithmetic on inclusive ranges, so each process can work out its own part without knowing
 * the others.
 */
#include "run_setup.h"

#include <algorithm>

namespace warplay {

namespace {

struct OrderName {
  fastwar::ReturnOrder order;
  const char* word;
};
constexpr OrderName kOrders[] = {{fastwar::ReturnOrder::loser_first, "loser-first"},
                                 {fastwar::ReturnOrder::winner_first, "winner-first"},
                                 {fastwar::ReturnOrder::pairs, "pairs"},
                                 {fastwar::ReturnOrder::shuffled, "shuffled"}};
struct ShortName {
  fastwar::ShortRule rule;
  const char* word;
};
constexpr ShortName kShorts[] = {{fastwar::ShortRule::play_all, "play-all"},
                                 {fastwar::ShortRule::discard, "discard"},
                                 {fastwar::ShortRule::loses, "loses"}};

// Order counts here. Passing both ends makes decks of different lengths unequal instead of reading
// past the shorter one.
bool same_cards(const std::vector<card>& a, const std::vector<card>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const card& x, const card& y) {
    return x.face == y.face && x.suit == y.suit;
  });
}

// Whether the decks hold the same faces, whatever their order and suits.
bool same_faces(const std::vector<card>& a, const std::vector<card>& b) {
  std::vector<int> x, y;
  for (const card& c : a) x.push_back(c.face);
  for (const card& c : b) y.push_back(c.face);
  std::sort(x.begin(), x.end());
  std::sort(y.begin(), y.end());
  return x == y;
}

}  // namespace

const char* order_word(fastwar::ReturnOrder order) {
  for (const OrderName& o : kOrders) {
    if (o.order == order) return o.word;
  }
  return "?";
}

const char* short_word(fastwar::ShortRule rule) {
  for (const ShortName& s : kShorts) {
    if (s.rule == rule) return s.word;
  }
  return "?";
}

std::optional<fastwar::ReturnOrder> order_of(const std::string& word) {
  for (const OrderName& o : kOrders) {
    if (word == o.word) return o.order;
  }
  return std::nullopt;
}

std::optional<fastwar::ShortRule> short_rule_of(const std::string& word) {
  for (const ShortName& s : kShorts) {
    if (word == s.word) return s.rule;
  }
  return std::nullopt;
}

// Rules equal to 3 war cards, loser-first and play-all are left out. Each option written starts
// with a space, so the text can be appended directly to a command.
std::string RunSetup::rule_options() const {
  std::string text;
  if (rules.war_cards != 3) text += " --war-cards " + std::to_string(rules.war_cards);
  if (rules.order != fastwar::ReturnOrder::loser_first)
    text += std::string(" --return ") + order_word(rules.order);
  if (rules.when_short != fastwar::ShortRule::play_all)
    text += std::string(" --short ") + short_word(rules.when_short);
  return text;
}

std::string RunSetup::differs_from(const RunSetup& other) const {
  if (kind != other.kind) return "one is a run of games, the other of all deals";
  if (rules.war_cards != other.rules.war_cards) return "the war cards differ";
  if (rules.order != other.rules.order) return "the return orders differ";
  if (rules.when_short != other.rules.when_short) return "the rules for a short hand differ";
  if (rules.battle_limit != other.rules.battle_limit) return "the battle limits differ";
  // A run of games depends on the exact card order, but a run of all deals goes through the
  // distinct arrangements, so only the faces matter and no seed is compared.
  if (kind == RunKind::games ? !same_cards(deck, other.deck) : !same_faces(deck, other.deck)) {
    return "the decks differ";
  }
  if (kind == RunKind::games && seed != other.seed) return "the seeds differ";
  return "";
}

// Shards count from 1, with 1 <= i <= n. The first extra shards take one more game each: 1 to 200
// in 7 gives base 28 and extra 4, so shard 5 starts at 1 + 4 * 28 + 4 = 117 and ends at 144.
Range shard_of(std::uint64_t first, std::uint64_t last, std::uint64_t i, std::uint64_t n) {
  const std::uint64_t size =
      last - first + 1;  // wraps to 0 for the whole 64-bit range, which no run has
  const std::uint64_t base = size / n;
  const std::uint64_t extra = size % n;
  const std::uint64_t start = first + (i - 1) * base + std::min(i - 1, extra);
  const std::uint64_t length = base + (i <= extra ? 1 : 0);
  // With more shards than games the later ones are empty, with the end just before the start:
  // shard 3 of 1 to 2 in 3 is 3 to 2.
  return Range{start, start + length - 1};
}

}  // namespace warplay
