/*
 * Plays one game through playwar and turns the tallies it leaves into a GameResult; the seeded
 * variant builds its own queue first and frees it afterwards.
 */
#include "one_game.h"

#include "battlesim.h"
#include "shuffled_deck.h"

namespace warplay {

GameResult play_deck(queue* deck, FILE* log) {
  warstats stats{{0, 0}, 0, 0};
  playwar(deck, &stats, log);
  GameResult result;
  // Player 1's tally is looked at first; 0 means no winner.
  result.winner = stats.winner[0] != 0 ? 1 : stats.winner[1] != 0 ? 2 : 0;
  result.battles = stats.battles;
  result.wars = stats.wars;
  return result;
}

GameResult play_seed(std::uint64_t seed, FILE* log) {
  queue* deck = new_queue();
  append_cards(shuffled_deck(seed), deck);
  const GameResult result = play_deck(deck, log);
  queue_free(deck);
  return result;
}

}  // namespace warplay
