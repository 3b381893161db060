// What a run plays: many shuffled games of a deck, or every deal of one,
// under a set of rules, over a range of game or deal numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine.h"
#include "pilekit.h"
#include "rules/rules.h"

namespace warlab {

enum class RunKind { games, all_deals };

struct RunSetup {
  RunKind kind = RunKind::games;
  fastwar::Rules rules;
  // games: the cards in their starting order, which each game shuffles;
  // all deals: the cards whose deals are enumerated (only faces count).
  std::vector<card> deck;
  // How the deck was given, as options that give it again: empty for the
  // standard deck, "--ranks 4 --suits 4", or "--deck 'FILE'".
  std::string deck_options;
  std::uint64_t seed = 1;  // games only
  // The numbers of the run's first and last game or deal. A shard of the
  // run plays part of this range but belongs to the whole run.
  std::uint64_t first = 1;
  std::uint64_t last = 1;

  // Whether two setups are of the same run (the range aside): returns the
  // empty text, or what differs.
  std::string differs_from(const RunSetup& other) const;
  // The options that give these rules again ("" for the default rules).
  std::string rule_options() const;
};

// How a run of every deal is split into shards. ranges: shard I/N plays
// the I-th of N contiguous parts of the numbers (shard_of), and a deal
// whose mirror (the hands exchanged) lies in another shard is played in
// both. mirrors: contiguous parts name the shard's deals through the later
// deal of each mirror pair: a shard holds every deal whose pair's later
// deal (or itself, without a mirror in the run) lies in its part, so that
// it plays each pair once and N shards together cost about one run (of
// every deal of a deck the parts hold nearly equal numbers of later deals,
// Run::prepare). The two layouts hold the same deals when the part is the
// whole run.
enum class Layout { ranges, mirrors };
inline constexpr const char* kLayoutWords[] = {"ranges", "mirrors"};
inline const char* layout_word(Layout l) { return kLayoutWords[static_cast<int>(l)]; }

// The I-th (from 1) of n contiguous, nearly equal parts of [first, last]:
// the first (size mod n) parts hold one number more. Empty (first > last)
// when the part has no number.
struct Range {
  std::uint64_t first;
  std::uint64_t last;
};
Range shard_of(std::uint64_t first, std::uint64_t last, std::uint64_t i, std::uint64_t n);

}  // namespace warlab
