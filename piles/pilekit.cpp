// Cards, card lists, stacks and queues. Calls nothing but the C library.
#include "pilekit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "text_scan.h"

namespace {

// Longest card text, without its terminator.
constexpr size_t kMaxCardText = PILEKIT_CARD_TEXT_SIZE - 1;
// Longest piece of a card line: the text and its trailing blank.
constexpr size_t kMaxCardField = kMaxCardText + 1;
// Text fields narrower than this are padded with blanks on the left.
constexpr size_t kFieldWidth = 3;

void *take(size_t size) {
  void *p = std::malloc(size);
  if (p == nullptr) cardlist_error("out of memory");
  return p;
}

node *new_cell(node_data data, node *next) {
  node *cell = static_cast<node *>(take(sizeof(node)));
  cell->data = data;
  cell->next = next;
  return cell;
}

// Writes the face of c in decimal and then its suit to out, as "%d%c" does,
// without a terminator; returns how many characters that is, the suit
// included even when it is the zero character.
size_t format_card(card c, char *out) {
  unsigned magnitude = static_cast<unsigned>(c.face);
  size_t n = 0;
  if (c.face < 0) {
    out[n++] = '-';
    magnitude = 0u - magnitude;
  }
  char digits[10];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (count > 0) out[n++] = digits[--count];
  out[n] = c.suit;
  return n + 1;
}

// The length of the card text that format_card wrote as a C string: a zero
// suit ends it there.
size_t text_length(card c, size_t written) { return c.suit == '\0' ? written - 1 : written; }

// The common field of a card line, four characters: a face of 0 to 99 and a
// suit that is not zero. Its first two characters come from a table: such
// faces come in random order, and a test of their width would often be
// mispredicted.
bool has_short_field(card c) { return static_cast<unsigned>(c.face) < 100 && c.suit != '\0'; }

struct ShortFaces {
  char text[200];  // two characters a face, the number right-aligned
};

constexpr ShortFaces make_short_faces() {
  ShortFaces t{};
  for (int face = 0; face < 100; ++face) {
    const size_t at = 2 * static_cast<size_t>(face);
    t.text[at] = face < 10 ? ' ' : static_cast<char>('0' + face / 10);
    t.text[at + 1] = static_cast<char>('0' + face % 10);
  }
  return t;
}

constexpr ShortFaces kShortFaces = make_short_faces();

// Writes the short field of c at out; returns its length.
size_t put_short_field(card c, char *out) {
  std::memcpy(out, kShortFaces.text + 2 * static_cast<size_t>(c.face), 2);
  out[2] = c.suit;
  out[3] = ' ';
  return 4;
}

}  // namespace

extern "C" {

void cardlist_error(const char *msg) {
  std::fprintf(stderr, "pilekit: %s\n", msg);
  std::exit(1);
}

card str2card(const char *buf) {
  int face = 0;
  const char *after = text_scan::scan_int(buf, &face);
  if (after == nullptr) return card{0, '\0'};
  return card{face, *after};
}

char *card2str(card c, char *buf) {
  buf[format_card(c, buf)] = '\0';
  return buf;
}

int length(node *l) {
  int n = 0;
  for (; l != nullptr; l = l->next) ++n;
  return n;
}

node *reverse(node *l) {
  node *result = nullptr;
  for (; l != nullptr; l = l->next) result = new_cell(l->data, result);
  return result;
}

// Assembles the line in a local buffer and hands it to the stream in as few
// writes as the buffer allows: the same bytes as "%3s " per card text, which
// for a zero suit is the face alone.
void print_list(node *l, FILE *f) {
  char line[1024];
  size_t used = 0;
  for (; l != nullptr; l = l->next) {
    if (sizeof line - used < kMaxCardField + 1) {  // keep room for the newline
      std::fwrite(line, 1, used, f);
      used = 0;
    }
    if (has_short_field(l->data)) {
      used += put_short_field(l->data, line + used);
      continue;
    }
    char text[PILEKIT_CARD_TEXT_SIZE];
    size_t n = text_length(l->data, format_card(l->data, text));
    for (size_t pad = n; pad < kFieldWidth; ++pad) line[used++] = ' ';
    std::memcpy(line + used, text, n);
    used += n;
    line[used++] = ' ';
  }
  line[used++] = '\n';
  std::fwrite(line, 1, used, f);
}

stack *new_stack(void) {
  stack *s = static_cast<stack *>(take(sizeof(stack)));
  s->top = nullptr;
  return s;
}

void stack_free(stack *s) {
  while (!stack_empty(s)) stack_pop(s);
  std::free(s);
}

int stack_empty(stack *s) { return s->top == nullptr ? 1 : 0; }

void stack_push(stack *s, node_data p) { s->top = new_cell(p, s->top); }

void stack_pop(stack *s) {
  node *old = s->top;
  if (old == nullptr) return;
  s->top = old->next;
  std::free(old);
}

node_data stack_top(stack *s) {
  if (stack_empty(s)) cardlist_error("stack_top called on empty stack");
  return s->top->data;
}

queue *new_queue(void) {
  queue *q = static_cast<queue *>(take(sizeof(queue)));
  q->front = nullptr;
  q->rear = nullptr;
  return q;
}

void queue_free(queue *q) {
  while (!queue_empty(q)) queue_remove(q);
  std::free(q);
}

int queue_empty(queue *q) { return q->front == nullptr ? 1 : 0; }

void queue_add(queue *q, node_data p) {
  node *cell = new_cell(p, nullptr);
  if (queue_empty(q)) {
    q->front = cell;
  } else {
    q->rear->next = cell;
  }
  q->rear = cell;
}

void queue_remove(queue *q) {
  node *old = q->front;
  if (old == nullptr) return;
  q->front = old->next;
  std::free(old);
}

node_data queue_front(queue *q) {
  if (queue_empty(q)) cardlist_error("queue_front called on empty queue");
  return q->front->data;
}

node *list_copy(node *l) {
  queue *q = new_queue();
  for (; l != nullptr; l = l->next) queue_add(q, l->data);
  node *copy = q->front;
  std::free(q);  // the record only: the cells now belong to the caller
  return copy;
}

queue *queue_copy(queue *qq) {
  queue *q = new_queue();
  for (node *cell = qq->front; cell != nullptr; cell = cell->next) queue_add(q, cell->data);
  return q;
}

void queue_rotate(queue *q) {
  node_data front = queue_front(q);
  queue_remove(q);
  queue_add(q, front);
}

}  // extern "C"
