/*
 * pilekit: playing cards, their one-word text form, and singly linked lists,
 * stacks and queues of cards.
 *
 * Costs. Every container is a singly linked list of heap cells, one cell per
 * card, so a push, an add, a pop and a remove each take constant time and
 * exactly one allocation or release; a queue keeps its rear cell so that
 * adding never walks the list. Walking operations (length, reverse,
 * print_list, the copies, the two free operations) take one step per cell.
 * Reading a card allocates nothing.
 *
 * Ownership. Stacks and queues are made by new_stack/new_queue and released,
 * with every cell they still hold, by stack_free/queue_free. A bare list
 * returned by reverse or list_copy belongs to the caller, who releases its
 * cells one by one with free(). Cards are values: containers keep copies.
 *
 * Failure. Reading the card of an empty container is fatal misuse, and so is
 * running out of heap in any operation that allocates: the library writes
 * "pilekit: <message>" on standard error and ends the process with exit(1),
 * which writes out the caller's buffered streams. No operation tests a
 * container pointer: null or released containers are outside the contract.
 *
 * The library keeps no state of its own between calls.
 */
#ifndef PILEKIT_H
#define PILEKIT_H

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
#define PILEKIT_NORETURN [[noreturn]]
#define PILEKIT_STATIC_ASSERT(cond, why) static_assert(cond, why)
extern "C" {
#else
#define PILEKIT_NORETURN _Noreturn
#define PILEKIT_STATIC_ASSERT(cond, why) _Static_assert(cond, why)
#endif

/* A playing card. Any face and any suit character are allowed; only the
 * face takes part in comparisons, as a signed integer. */
typedef struct card {
  int face;  /* the rank as a number */
  char suit; /* one character, possibly a blank or the zero character */
} card;

/* The payload of a list cell and of every container. */
typedef card node_data;

/* One heap cell of a singly linked list. A list is a pointer to its first
 * cell; the empty list is NULL. */
typedef struct node {
  node_data data;    /* the card, stored inside the cell */
  struct node *next; /* the following cell; NULL in the last one */
} node;

/* Last in, first out. */
typedef struct stack {
  node *top; /* newest card first; NULL when empty. Read-only to callers. */
} stack;

/* First in, first out. */
typedef struct queue {
  node *front; /* oldest card first; NULL when empty. Read-only to callers. */
  node *rear;  /* newest cell, whose next is NULL; meaningful only while
                  front is not NULL (it dangles once the queue is drained) */
} queue;

PILEKIT_STATIC_ASSERT(sizeof(int) == 4 && sizeof(char) == 1, "32-bit int, 8-bit char");
PILEKIT_STATIC_ASSERT(offsetof(card, face) == 0 && offsetof(card, suit) == sizeof(int),
                      "card is face then suit");
PILEKIT_STATIC_ASSERT(offsetof(node, data) == 0 && offsetof(node, next) == sizeof(void *),
                      "node is data then next");
PILEKIT_STATIC_ASSERT(sizeof(stack) == sizeof(node *), "stack is its top pointer");
PILEKIT_STATIC_ASSERT(offsetof(queue, front) == 0 && offsetof(queue, rear) == sizeof(node *),
                      "queue is front then rear");

/* ---- Cards and lists ---------------------------------------------------- */

/* Writes "pilekit: <msg>" and a newline to standard error and ends the
 * process with exit status 1 through exit(), so that buffered output streams
 * are written out. Never returns. msg must be a valid text. */
PILEKIT_NORETURN void cardlist_error(const char *msg);

/* Reads a card from the text form "%d%c": optional white space, an optional
 * sign, decimal digits, then the suit, which is the one character right after
 * the digits whatever it is (a blank too); the rest is ignored. Never fails:
 * a field the text does not supply is 0 (no digits gives face 0 and suit 0;
 * digits at the end give suit 0), and a face beyond the range of int
 * saturates to INT_MAX or INT_MIN. buf must be a terminated text. */
card str2card(const char *buf);

/* The size of the buffer that card2str needs: the longest card text, an
 * 11-character face (INT_MIN) and the suit, plus the terminator. */
#define PILEKIT_CARD_TEXT_SIZE 13

/* Writes the text form of c into buf, the bytes that sprintf with "%d%c"
 * writes: the face in decimal (minus sign when negative, no plus sign, no
 * leading zeros), the suit, and a terminating zero. A zero suit is written
 * too, so the text then reads as the face alone, followed by two zero
 * characters. buf must hold PILEKIT_CARD_TEXT_SIZE characters; the longest
 * text fills them all. Returns buf. Allocates nothing. */
char *card2str(card c, char *buf);

/* Returns the number of cells in list l; 0 for the empty list. */
int length(node *l);

/* Returns a new list with the cards of l in the opposite order, all in new
 * cells that belong to the caller (free each with free()). l is unchanged;
 * the empty list gives the empty list and allocates nothing. */
node *reverse(node *l);

/* Writes the card line of l to f: each card's text right-aligned in a field
 * of at least three characters (never cut) and followed by one blank, then a
 * newline; the empty list writes the newline alone. The stream is not
 * flushed and write errors are not reported. Allocates nothing. */
void print_list(node *l, FILE *f);

/* ---- Stack --------------------------------------------------------------- */

/* Returns a new, empty stack, to be released with stack_free. */
stack *new_stack(void);

/* Releases every card still on s, top first, then s itself. */
void stack_free(stack *s);

/* Returns 1 when s holds no card, else 0. */
int stack_empty(stack *s);

/* Puts a copy of p on top of s. */
void stack_push(stack *s, node_data p);

/* Discards the top card of s; does nothing on an empty stack. */
void stack_pop(stack *s);

/* Returns a copy of the top card of s, leaving s unchanged. Fatal on an
 * empty stack: "stack_top called on empty stack". */
node_data stack_top(stack *s);

/* ---- Queue --------------------------------------------------------------- */

/* Returns a new, empty queue, to be released with queue_free. */
queue *new_queue(void);

/* Releases every card still in q, front first, then q itself. */
void queue_free(queue *q);

/* Returns 1 when q holds no card, else 0. */
int queue_empty(queue *q);

/* Adds a copy of p at the rear of q. */
void queue_add(queue *q, node_data p);

/* Discards the front card of q; does nothing on an empty queue. Only front
 * changes. */
void queue_remove(queue *q);

/* Returns a copy of the front card of q, leaving q unchanged. Fatal on an
 * empty queue: "queue_front called on empty queue". */
node_data queue_front(queue *q);

/* ---- Copies and rotation ------------------------------------------------- */

/* Returns a new list with the cards of l in the same order, in new cells
 * that belong to the caller (free each with free()). l is unchanged; the
 * copy of the empty list is the empty list. */
node *list_copy(node *l);

/* Returns a new queue, to be released with queue_free, holding the cards of
 * qq in the same order in new cells. qq is unchanged and its rear is not
 * read; an empty qq gives a new empty queue. */
queue *queue_copy(queue *qq);

/* Moves the front card of q to its rear: its old cell is released and a new
 * one allocated. Fatal on an empty queue, with the message of queue_front. */
void queue_rotate(queue *q);

#ifdef __cplusplus
}
#endif

#endif /* PILEKIT_H */
