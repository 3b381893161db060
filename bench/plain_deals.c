/* The yardstick of every-deal runs: every distinct deal of a deck of R
 * ranks x S suits, walked in lexicographic order by the textbook next
 * permutation and played by the plainest engine that is still fair to time:
 * each hand a ring buffer, each battle's stacks two arrays, and a repeated
 * position found by Brent's method over the positions between battles
 * (the position after the deal saved, then those after battles 1, 3, 7, ...,
 * each later one compared with the saved one face by face). No memo, no
 * packing, no sharing of work between deals.
 *
 *   plain_deals [--ranks R] [--suits S] [--war-cards W]
 *               [--return loser-first|winner-first|pairs]
 *               [--short play-all|discard|loses]
 *
 * Prints one line of totals, "deals D player1 A player2 B drawn C
 * never_ending N battles T wars U longest L periods P" (battles, wars and
 * the longest game of the deals that end; the sum of the periods of those
 * that never end), which bench/plain_side_by_side.sh holds
 * against warplay's JSON result of the same deck and rules. Exits 2 on a
 * bad argument, 1 when standard output cannot be written. */
#include <errno.h>
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum order { LOSER_FIRST, WINNER_FIRST, PAIRS };
enum short_rule { PLAY_ALL, DISCARD, LOSES };
enum outcome { PLAYER1, PLAYER2, DRAWN, NEVER_ENDING, GOES_ON };

#define MAX_CARDS 64 /* a power of two: ring positions are masked */

struct hand {
  int card[MAX_CARDS];
  unsigned head; /* the front card's slot */
  unsigned size;
};

struct rules {
  unsigned war_cards;
  enum order order;
  enum short_rule when_short;
};

struct totals {
  uint64_t deals, outcomes[4];
  uint64_t battles, wars, longest; /* of the deals that end */
  uint64_t periods;                /* the sum of the periods of those that never end */
};

static int take(struct hand *h) {
  const int c = h->card[h->head];
  h->head = (h->head + 1) & (MAX_CARDS - 1);
  --h->size;
  return c;
}

static void put(struct hand *h, int c) {
  h->card[(h->head + h->size) & (MAX_CARDS - 1)] = c;
  ++h->size;
}

static int same_hand(const struct hand *a, const struct hand *b) {
  if (a->size != b->size) return 0;
  for (unsigned i = 0; i < a->size; ++i) {
    if (a->card[(a->head + i) & (MAX_CARDS - 1)] != b->card[(b->head + i) & (MAX_CARDS - 1)])
      return 0;
  }
  return 1;
}

/* Puts the battle's stacks (top at the end) under the winner's hand. */
static void collect(const struct rules *r, struct hand *to, const int *s1, unsigned n1,
                    const int *s2, unsigned n2, int first_won) {
  const int *win = first_won ? s1 : s2, *lose = first_won ? s2 : s1;
  const unsigned nw = first_won ? n1 : n2, nl = first_won ? n2 : n1;
  switch (r->order) {
    case LOSER_FIRST:
      for (unsigned i = nl; i-- > 0;) put(to, lose[i]);
      for (unsigned i = nw; i-- > 0;) put(to, win[i]);
      break;
    case WINNER_FIRST:
      for (unsigned i = nw; i-- > 0;) put(to, win[i]);
      for (unsigned i = nl; i-- > 0;) put(to, lose[i]);
      break;
    case PAIRS:
      while (n1 > 0 && n2 > 0) {
        const int x = s1[--n1], y = s2[--n2];
        put(to, x > y ? x : y);
        put(to, x > y ? y : x);
      }
      while (n1 > 0) put(to, s1[--n1]);
      while (n2 > 0) put(to, s2[--n2]);
      break;
  }
}

/* One battle; returns GOES_ON or how the game ended within it. */
static enum outcome battle(const struct rules *r, struct hand *h1, struct hand *h2,
                           uint64_t *wars) {
  int s1[MAX_CARDS], s2[MAX_CARDS];
  unsigned n1 = 0, n2 = 0;
  const unsigned w = r->war_cards;
  s1[n1++] = take(h1);
  s2[n2++] = take(h2);
  while (s1[n1 - 1] == s2[n2 - 1]) {
    if (r->when_short == PLAY_ALL) {
      if (h1->size == 0 && h2->size == 0) break; /* the tie goes to player 2 */
    } else if (h1->size < w || h2->size < w) {
      if (r->when_short == DISCARD) return GOES_ON; /* the table leaves the game */
      if (h1->size < w && h2->size < w) return DRAWN;
      return h1->size < w ? PLAYER2 : PLAYER1;
    }
    ++*wars;
    for (unsigned i = 0; i < w && h1->size > 0; ++i) s1[n1++] = take(h1);
    for (unsigned i = 0; i < w && h2->size > 0; ++i) s2[n2++] = take(h2);
  }
  const int first_won = s1[n1 - 1] > s2[n2 - 1];
  collect(r, first_won ? h1 : h2, s1, n1, s2, n2, first_won);
  return GOES_ON;
}

static void play(const struct rules *r, const int *deck, unsigned cards, struct totals *t) {
  struct hand h1 = {.head = 0, .size = 0}, h2 = {.head = 0, .size = 0};
  for (unsigned i = 0; i < cards; ++i) put(i % 2 == 0 ? &h1 : &h2, deck[i]);
  enum outcome o = GOES_ON;
  uint64_t battles = 0, wars = 0;
  if (h1.size == 0 || h2.size == 0) o = h1.size == 0 ? PLAYER2 : PLAYER1;
  /* Brent: the saved position, the distance from it, the next power. */
  struct hand saved1 = h1, saved2 = h2;
  uint64_t distance = 0, power = 1, period = 0;
  while (o == GOES_ON) {
    ++battles;
    o = battle(r, &h1, &h2, &wars);
    if (o != GOES_ON) break;
    if (h1.size == 0 || h2.size == 0) {
      o = h1.size == 0 && h2.size == 0 ? DRAWN : h1.size == 0 ? PLAYER2 : PLAYER1;
      break;
    }
    ++distance;
    if (same_hand(&h1, &saved1) && same_hand(&h2, &saved2)) {
      o = NEVER_ENDING;
      period = distance;
      break;
    }
    if (distance == power) {
      saved1 = h1;
      saved2 = h2;
      power *= 2;
      distance = 0;
    }
  }
  ++t->deals;
  ++t->outcomes[o];
  if (o == NEVER_ENDING) {
    t->periods += period;
    return;
  }
  t->battles += battles;
  t->wars += wars;
  if (battles > t->longest) t->longest = battles;
}

/* The next arrangement in lexicographic order; 0 after the last. */
static int next_deal(int *a, unsigned n) {
  if (n < 2) return 0;
  unsigned i = n - 1;
  while (i > 0 && a[i - 1] >= a[i]) --i;
  if (i == 0) return 0;
  unsigned j = n - 1;
  while (a[j] <= a[i - 1]) --j;
  const int x = a[i - 1];
  a[i - 1] = a[j];
  a[j] = x;
  for (unsigned lo = i, hi = n - 1; lo < hi; ++lo, --hi) {
    const int y = a[lo];
    a[lo] = a[hi];
    a[hi] = y;
  }
  return 1;
}

static int usage(const char *why) {
  fprintf(stderr, "plain_deals: %s\n", why);
  fprintf(stderr,
          "usage: plain_deals [--ranks R] [--suits S] [--war-cards W] "
          "[--return loser-first|winner-first|pairs] [--short play-all|discard|loses]\n");
  return 2;
}

/* The place of word among count words (in the order of their enum), or -1. */
static int word_index(const char *word, const char *const *words, int count) {
  for (int k = 0; k < count; ++k) {
    if (strcmp(word, words[k]) == 0) return k;
  }
  return -1;
}

static int number(const char *text, unsigned long low, unsigned long high, unsigned *out) {
  char *end;
  errno = 0;
  const unsigned long v = strtoul(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || v < low || v > high) return 0;
  *out = (unsigned)v;
  return 1;
}

int main(int argc, char **argv) {
  unsigned ranks = 4, suits = 4;
  struct rules r = {3, LOSER_FIRST, PLAY_ALL};
  for (int i = 1; i < argc; i += 2) {
    const char *opt = argv[i], *val = i + 1 < argc ? argv[i + 1] : NULL;
    if (val == NULL) return usage("an option lacks its value");
    if (strcmp(opt, "--ranks") == 0) {
      if (!number(val, 1, MAX_CARDS, &ranks)) return usage("bad --ranks");
    } else if (strcmp(opt, "--suits") == 0) {
      if (!number(val, 1, MAX_CARDS, &suits)) return usage("bad --suits");
    } else if (strcmp(opt, "--war-cards") == 0) {
      if (!number(val, 1, MAX_CARDS, &r.war_cards)) return usage("bad --war-cards");
    } else if (strcmp(opt, "--return") == 0) {
      static const char *const orders[] = {"loser-first", "winner-first", "pairs"};
      const int k = word_index(val, orders, 3);
      if (k < 0) return usage("bad --return");
      r.order = (enum order)k;
    } else if (strcmp(opt, "--short") == 0) {
      static const char *const shorts[] = {"play-all", "discard", "loses"};
      const int k = word_index(val, shorts, 3);
      if (k < 0) return usage("bad --short");
      r.when_short = (enum short_rule)k;
    } else {
      return usage("unknown option");
    }
  }
  if (ranks * suits > MAX_CARDS) return usage("at most 64 cards");
  const unsigned cards = ranks * suits;
  int deck[MAX_CARDS];
  for (unsigned i = 0; i < cards; ++i) deck[i] = (int)(i / suits);
  struct totals t;
  memset(&t, 0, sizeof t);
  do {
    play(&r, deck, cards, &t);
  } while (next_deal(deck, cards));
  if (printf("deals %" PRIu64 " player1 %" PRIu64 " player2 %" PRIu64 " drawn %" PRIu64
             " never_ending %" PRIu64 " battles %" PRIu64 " wars %" PRIu64 " longest %" PRIu64
             " periods %" PRIu64 "\n",
             t.deals, t.outcomes[PLAYER1], t.outcomes[PLAYER2], t.outcomes[DRAWN],
             t.outcomes[NEVER_ENDING], t.battles, t.wars, t.longest, t.periods) < 0 ||
      fflush(stdout) != 0) {
    fprintf(stderr, "plain_deals: cannot write standard output: %s\n", strerror(errno));
    return 1;
  }
  return 0;
}
