/*
 * Translates rule values to words and back by searching the same tables in both directions, and
 * writes out as options the rules that differ from the defaults.
 */
#include "rules/rules.h"

namespace warlab {

const char* order_word(ReturnOrder order) {
  for (const ReturnOrderWord& o : kReturnOrders) {
    if (o.order == order) return o.word;
  }
  return "?";
}

const char* short_word(ShortRule rule) {
  for (const ShortRuleWord& s : kShortRules) {
    if (s.rule == rule) return s.word;
  }
  return "?";
}

std::optional<ReturnOrder> order_of(std::string_view word) {
  for (const ReturnOrderWord& o : kReturnOrders) {
    if (word == o.word) return o.order;
  }
  // The match is exact, case included, and "?" is in no table, so it does not convert back.
  return std::nullopt;
}

std::optional<ShortRule> short_rule_of(std::string_view word) {
  for (const ShortRuleWord& s : kShortRules) {
    if (word == s.word) return s.rule;
  }
  return std::nullopt;
}

std::string rule_options(const Rules& rules) {
  // Compared with a default-constructed Rules, so the engine's own defaults decide what is left
  // out.
  const Rules defaults;
  std::string text;
  if (rules.war_cards != defaults.war_cards)
    text += " --war-cards " + std::to_string(rules.war_cards);
  if (rules.order != defaults.order) text += std::string(" --return ") + order_word(rules.order);
  if (rules.when_short != defaults.when_short)
    text += std::string(" --short ") + short_word(rules.when_short);
  return text;
}

}  // namespace warlab
