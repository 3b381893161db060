/*
 * Tells whether two setups describe the same run, and cuts a range of numbers into shards.
 * differs_from returns the first difference it meets as text, empty when there is none. shard_of
 * works on bare numbers and needs no setup.
 */
#include "results/run_setup.h"

#include <algorithm>

namespace warlab {

namespace {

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

std::string RunSetup::rule_options() const { return warlab::rule_options(rules); }

std::string RunSetup::differs_from(const RunSetup& other) const {
  if (kind != other.kind) return "one is a run of games, the other of all deals";
  if (rules.war_cards != other.rules.war_cards) return "the war cards differ";
  if (rules.order != other.rules.order) return "the return orders differ";
  if (rules.when_short != other.rules.when_short) return "the rules for a short hand differ";
  if (rules.battle_limit != other.rules.battle_limit) return "the battle limits differ";
  // Games depend on each card's place and suit, all deals only on which faces the deck holds. The
  // kinds were found equal above, so this one speaks for both.
  if (kind == RunKind::games ? !same_cards(deck, other.deck) : !same_faces(deck, other.deck)) {
    return "the decks differ";
  }
  if (kind == RunKind::games && seed != other.seed) return "the seeds differ";
  return "";
}

Range shard_of(std::uint64_t first, std::uint64_t last, std::uint64_t i, std::uint64_t n) {
  const std::uint64_t size =
      last - first + 1;  // wraps to 0 for the whole 64-bit range, which no run has
  const std::uint64_t base = size / n;
  const std::uint64_t extra = size % n;
  // Needs n above 0 and i from 1 to n. The first `extra` shards take one number more: 1 to 10 in 3
  // shards has base 3 and extra 1, giving 1-4, 5-7 and 8-10. A shard left without numbers ends one
  // below its start.
  const std::uint64_t start = first + (i - 1) * base + std::min(i - 1, extra);
  const std::uint64_t length = base + (i <= extra ? 1 : 0);
  return Range{start, start + length - 1};
}

}  // namespace warlab
