// The rule sets a run plays, and the words that the options, the summary
// and the JSON results use for them: one table for each kind of rule, read
// in both directions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine.h"

namespace warlab {

using fastwar::ReturnOrder;
using fastwar::Rules;
using fastwar::ShortRule;

// The most cards a rule set may have a player add in a war.
inline constexpr int kMaxWarCards = 1000000;

struct ReturnOrderWord {
  ReturnOrder order;
  const char* word;
};
// Every return order and its word, the default first.
inline constexpr ReturnOrderWord kReturnOrders[] = {{ReturnOrder::loser_first, "loser-first"},
                                                    {ReturnOrder::winner_first, "winner-first"},
                                                    {ReturnOrder::pairs, "pairs"},
                                                    {ReturnOrder::shuffled, "shuffled"}};

struct ShortRuleWord {
  ShortRule rule;
  const char* word;
};
// Every rule for a hand short of cards for a war and its word, the default
// first.
inline constexpr ShortRuleWord kShortRules[] = {{ShortRule::play_all, "play-all"},
                                                {ShortRule::discard, "discard"},
                                                {ShortRule::loses, "loses"}};

// The word of a rule value; "?" for a value that is none of the
// enumerators.
const char* order_word(ReturnOrder order);
const char* short_word(ShortRule rule);

// The rule value a word names, or nothing for a word that names none.
std::optional<ReturnOrder> order_of(std::string_view word);
std::optional<ShortRule> short_rule_of(std::string_view word);

// The options that give these rules again, each after a blank
// (" --war-cards 2 --return pairs"); empty for the default rules. The
// battle limit is not an option and is left out.
std::string rule_options(const Rules& rules);

}  // namespace warlab
