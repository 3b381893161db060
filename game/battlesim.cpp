// The War game engine. Calls the card library and the C library only.
#include "battlesim.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "text_scan.h"

namespace {

constexpr size_t kTokenSize = 1024;  // a token's buffer, terminator included

// Sums and counters wrap around instead of overflowing.
int wrap_add(int a, int b) {
  return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
}

void write_text(const char *text, size_t n, FILE *f) { std::fwrite(text, 1, n, f); }

template <size_t N>
void write_label(const char (&label)[N], node *cards, FILE *f) {
  write_text(label, N - 1, f);
  print_list(cards, f);
}

void queue_to_stack(queue *q, stack *s) {
  stack_push(s, queue_front(q));
  queue_remove(q);
}

void stack_to_queue(stack *s, queue *q) {
  while (!stack_empty(s)) {
    queue_add(q, stack_top(s));
    stack_pop(s);
  }
}

// Brent's cycle finding over the positions between battles: one saved
// position, replaced each time the distance from it reaches a power of two.
// When the current position equals the saved one, the game repeats with the
// distance as its period. A position is the faces of both hands in order
// (suits never decide anything, so they are not kept). Between battles the
// hands hold every card of the game, so one array sized at the deal holds
// any saved position: watching a game allocates once, whatever its length.
class RepeatWatch {
 public:
  RepeatWatch(queue *q1, queue *q2)
      : cards_(static_cast<size_t>(length(q1->front)) + static_cast<size_t>(length(q2->front))),
        saved_(static_cast<int *>(std::malloc((cards_ > 0 ? cards_ : 1) * sizeof(int)))) {
    if (saved_ == nullptr) cardlist_error("out of memory");
    save(q1, q2);
  }
  ~RepeatWatch() { std::free(saved_); }
  RepeatWatch(const RepeatWatch &) = delete;
  RepeatWatch &operator=(const RepeatWatch &) = delete;

  // Called after each battle; returns the period once a repeat is seen, else 0.
  unsigned long long after_battle(queue *q1, queue *q2) {
    ++distance_;
    if (matches(q1->front, saved_, saved1_) && matches(q2->front, saved_ + saved1_, saved2_)) {
      return distance_;
    }
    if (distance_ == power_) {
      save(q1, q2);
      power_ *= 2;
      distance_ = 0;
    }
    return 0;
  }

 private:
  // Writes the faces of l to out, at most room of them; returns how many.
  static size_t store(const node *l, int *out, size_t room) {
    size_t n = 0;
    for (; l != nullptr && n < room; l = l->next) out[n++] = l->data.face;
    return n;
  }

  // Whether l holds exactly the n faces given, in order.
  static bool matches(const node *l, const int *faces, size_t n) {
    for (size_t i = 0; i < n; ++i, l = l->next) {
      if (l == nullptr || l->data.face != faces[i]) return false;
    }
    return l == nullptr;
  }

  void save(queue *q1, queue *q2) {
    saved1_ = store(q1->front, saved_, cards_);
    saved2_ = store(q2->front, saved_ + saved1_, cards_ - saved1_);
  }

  const size_t cards_;  // the game's cards, the room in saved_
  int *const saved_;    // hand 1's faces, then hand 2's
  size_t saved1_ = 0;   // how many of them are hand 1's
  size_t saved2_ = 0;
  unsigned long long power_ = 1;
  unsigned long long distance_ = 0;
};

}  // namespace

extern "C" {

void read_deck(const char *filename, queue *deck) {
  FILE *f = std::fopen(filename, "r");
  if (f == nullptr) {
    // Out of memory ends the process, as everywhere else in the library;
    // any other reason leaves the deck as it is.
    if (errno == ENOMEM) cardlist_error("out of memory");
    return;
  }
  char token[kTokenSize];
  int c = getc_unlocked(f);
  for (;;) {
    // Words end at the C locale's white space, as "%s" input does.
    while (text_scan::is_space(c)) c = getc_unlocked(f);
    if (c == EOF) break;
    size_t n = 0;
    for (; c != EOF && !text_scan::is_space(c); c = getc_unlocked(f)) {
      // Once the buffer is full, the rest of a long word is skipped.
      if (n < kTokenSize - 1) token[n++] = static_cast<char>(c);
    }
    token[n] = '\0';
    queue_add(deck, str2card(token));
  }
  std::fclose(f);
}

void deal2(queue *deck, queue *hand1, queue *hand2) {
  while (!queue_empty(deck)) {
    queue_add(hand1, queue_front(deck));
    queue_remove(deck);
    if (!queue_empty(deck)) {
      queue_add(hand2, queue_front(deck));
      queue_remove(deck);
    }
  }
}

int start_battle(queue *q1, queue *q2, stack *s1, stack *s2, FILE *logfile) {
  queue_to_stack(q1, s1);
  queue_to_stack(q2, s2);
  int wars = 0;
  while (stack_top(s1).face == stack_top(s2).face && !(queue_empty(q1) && queue_empty(q2))) {
    ++wars;
    std::fprintf(logfile, "War %d\n", wars);
    for (int i = 0; i < 3 && !queue_empty(q1); ++i) queue_to_stack(q1, s1);
    for (int i = 0; i < 3 && !queue_empty(q2); ++i) queue_to_stack(q2, s2);
  }
  return wars;
}

void end_battle(queue *q1, queue *q2, stack *s1, stack *s2, FILE *logfile) {
  if (stack_top(s1).face > stack_top(s2).face) {
    write_text("Player 1 wins\n", 14, logfile);
    stack_to_queue(s2, q1);
    stack_to_queue(s1, q1);
  } else {
    write_text("Player 2 wins\n", 14, logfile);
    stack_to_queue(s1, q2);
    stack_to_queue(s2, q2);
  }
}

void playwar(queue *deck, warstats *stats, FILE *logfile) {
  queue *q1 = new_queue();
  queue *q2 = new_queue();
  stack *s1 = new_stack();
  stack *s2 = new_stack();
  deal2(deck, q1, q2);

  int battles = 0;
  int wars = 0;
  unsigned long long period = 0;
  {
    RepeatWatch watch(q1, q2);
    while (!queue_empty(q1) && !queue_empty(q2)) {
      battles = wrap_add(battles, 1);
      write_label("Queue 1: ", q1->front, logfile);
      write_label("Queue 2: ", q2->front, logfile);
      wars = wrap_add(wars, start_battle(q1, q2, s1, s2, logfile));
      write_label("Stack 1: ", s1->top, logfile);
      write_label("Stack 2: ", s2->top, logfile);
      std::fputc('\n', logfile);
      end_battle(q1, q2, s1, s2, logfile);
      if (queue_empty(q1) || queue_empty(q2)) break;
      period = watch.after_battle(q1, q2);
      if (period != 0) break;
    }
  }
  const int winner = queue_empty(q1) ? 2 : 1;
  queue_free(q1);
  queue_free(q2);
  stack_free(s1);
  stack_free(s2);

  if (period != 0) {
    std::fprintf(logfile, "Draw after %d battles %d wars: the game repeats every %d battles\n",
                 battles, wars, static_cast<int>(period));
  } else {
    std::fprintf(logfile, "P%d wins %d battles %d wars\n", winner, battles, wars);
    stats->winner[winner - 1] = wrap_add(stats->winner[winner - 1], 1);
  }
  stats->battles = wrap_add(stats->battles, battles);
  stats->wars = wrap_add(stats->wars, wars);
}

}  // extern "C"
