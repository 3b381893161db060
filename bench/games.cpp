/*
 * Plays a War game to its end with one loop template and adds the result to the caller's totals.
 * How much is logged is a template argument, so the choice costs no run-time test inside the loop.
 * The public functions only pick an instantiation; the hands and stacks are made and freed within
 * each game.
 */
#include "games.h"

#include "baseline.h"

namespace bench {
namespace {

enum class Log { plain, library, none };

template <Log kLog>
void write_line(const char (&label)[10], node *cards, FILE *f) {
  if constexpr (kLog == Log::plain) {
    std::fputs(label, f);
    plain_print_list(cards, f);
  } else if constexpr (kLog == Log::library) {
    // The array holds 9 characters and the terminator, so sizeof label - 1 writes 9 bytes.
    std::fwrite(label, 1, sizeof label - 1, f);
    print_list(cards, f);
  }
}

template <Log kLog>
void game(queue *deck, warstats *stats, FILE *logfile) {
  queue *q1 = new_queue();
  queue *q2 = new_queue();
  stack *s1 = new_stack();
  stack *s2 = new_stack();
  deal2(deck, q1, q2);
  int battles = 0;
  int wars = 0;
  while (!queue_empty(q1) && !queue_empty(q2)) {
    ++battles;
    write_line<kLog>("Queue 1: ", q1->front, logfile);
    write_line<kLog>("Queue 2: ", q2->front, logfile);
    wars += start_battle(q1, q2, s1, s2, logfile);
    write_line<kLog>("Stack 1: ", s1->top, logfile);
    write_line<kLog>("Stack 2: ", s2->top, logfile);
    if constexpr (kLog != Log::none) std::fputc('\n', logfile);
    end_battle(q1, q2, s1, s2, logfile);
  }
  // The test of q1 comes first, so player 2 wins if both hands are empty.
  const int winner = queue_empty(q1) ? 2 : 1;
  queue_free(q1);
  queue_free(q2);
  stack_free(s1);
  stack_free(s2);
  if constexpr (kLog != Log::none) {
    std::fprintf(logfile, "P%d wins %d battles %d wars\n", winner, battles, wars);
  }
  ++stats->winner[winner - 1];
  stats->battles += battles;
  stats->wars += wars;
}

}  // namespace

void plain_game(queue *deck, warstats *stats, FILE *logfile) {
  game<Log::plain>(deck, stats, logfile);
}

void undetected_game(queue *deck, warstats *stats, FILE *logfile) {
  game<Log::library>(deck, stats, logfile);
}

void unlogged_game(queue *deck, warstats *stats, FILE *logfile) {
  game<Log::none>(deck, stats, logfile);
}

}  // namespace bench
