#include "runs/one_game.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "battlesim.h"
#include "decks/deck.h"
#include "rules/decimal.h"
#include "runs/all_deals.h"

namespace warlab {

namespace {

// The period named by the closing line of a game stopped because it
// repeats, "Draw after B battles W wars: the game repeats every P battles";
// 0 when log does not end with such a line.
std::uint64_t period_of(std::string_view log) {
  constexpr std::string_view kTail = " battles\n";
  constexpr std::string_view kEvery = ": the game repeats every ";
  if (!log.ends_with(kTail)) return 0;
  log.remove_suffix(kTail.size());
  const std::size_t at = log.rfind(kEvery);
  if (at == std::string_view::npos) return 0;
  std::uint64_t period = 0;
  if (!parse_count(log.substr(at + kEvery.size()), 0, UINT64_MAX, period).empty()) return 0;
  return period;
}

GameResult result_of(const warstats& stats) {
  GameResult result;
  result.outcome = stats.winner[0] != 0   ? Outcome::player1
                   : stats.winner[1] != 0 ? Outcome::player2
                                          : Outcome::never_ending;
  // The engine's counters are ints that wrap; read them back as the
  // unsigned counts they wrap from.
  result.battles = static_cast<unsigned>(stats.battles);
  result.wars = static_cast<unsigned>(stats.wars);
  return result;
}

}  // namespace

fastwar::Result play_result(std::span<const fastwar::Face> faces, const fastwar::Rules& rules,
                            std::uint64_t seed) {
  fastwar::Engine engine(rules);
  return engine.play(faces, return_order_seed(seed));
}

GameResult play_deck(queue* deck, FILE* log) {
  warstats stats{{0, 0}, 0, 0};
  playwar(deck, &stats, log);
  return result_of(stats);
}

int play_cards_logged(const std::vector<card>& cards, GameResult& result, LogText& log) {
  FILE* stream = open_memstream(&log.data, &log.size);
  if (stream == nullptr) return ENOMEM;
  queue* deck = new_queue();
  append_cards(cards, deck);
  result = play_deck(deck, stream);
  queue_free(deck);
  if (std::fclose(stream) != 0) {
    std::free(log.data);
    log = LogText{};
    return ENOMEM;
  }
  if (result.outcome == Outcome::never_ending)
    result.period = period_of(std::string_view(log.data, log.size));
  return 0;
}

}  // namespace warlab
