/* quipbank: the quote quiz's fifteen candidate endings, held as a static,
 * singly linked list, and the lookups over it.
 *
 * The list is complete when the program starts: every object below is
 * constant-initialised data, with no start-up, registration or clean-up code,
 * and nothing in the module ever writes it. The module allocates nothing and
 * calls nothing, not even the C library.
 *
 * Costs: max_size is constant time; list_get and get_it walk the `next` links
 * from the first node, one step per position passed (at most 14 for the
 * static list). A linked list rather than a plain array lets a caller point
 * `choices` at another header, or relink nodes, and have the lookups follow.
 *
 * Compiles as C17 and as C++; every name is a plain C symbol. */
#ifndef QUIPBANK_H
#define QUIPBANK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One entry of the list. */
typedef struct choice_node {
  /* The entry's UTF-8 text, NUL-terminated; every byte after the terminator
   * is zero, so at most 255 bytes of text. */
  char text[256];
  /* The following node; null in the last node of a list. */
  struct choice_node* next;
} choice_node;

/* A list header. */
typedef struct choice_list {
  /* The first node; null for an empty chain. */
  choice_node* first;
  /* The number of positions the lookups accept. It is trusted for the
   * bounds test only: a chain of `next` links shorter than `size` makes the
   * missing positions read as absent, never as out-of-range memory. */
  int32_t size;
} choice_list;

/* The fifteen entries in list order: element i links to element i+1 and
 * element 14's `next` is null, so position i is element i until someone
 * relinks them. Position 4 is the right answer of the quiz. Writable, but
 * the module itself never writes it. */
extern choice_node nodes[15];

/* The static list's header: `first` is &nodes[0], `size` is 15. */
extern choice_list choices_actual;

/* The header that max_size and get_it read, initialised to &choices_actual.
 * It must always point to a valid header; it is never tested for null. A
 * caller that repoints it makes both functions report the other list. */
extern choice_list* choices;

/* Returns the `size` of the header that `choices` points to, read afresh at
 * every call (15 for the static list). Cannot fail. */
int max_size(void);

/* Returns the node at `position` (counting from 0) in the list that `list`
 * heads, found by following `next` links from `first`; null when the
 * position is negative, not less than `list->size`, or past the end of a
 * chain shorter than `size`. `list` must not be null. The node belongs to
 * the list's owner; this function changes nothing. */
choice_node* list_get(const choice_list* list, int position);

/* Returns the text of the node that list_get finds at `position` in the list
 * that `choices` points to, or the constant text "Out of bounds" when there
 * is none. Never returns null. The text is static storage: read it, never
 * modify or free it. */
const char* get_it(int position);

#ifdef __cplusplus
}
#endif

#endif /* QUIPBANK_H */
