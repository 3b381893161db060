/*
 * Converts cards to and from text with formatted stdio calls, which the list printer and deck
 * reader below build on.
 */
#include "baseline.h"

namespace bench {

char *plain_card2str(card c, char *buf) {
  std::snprintf(buf, PILEKIT_CARD_TEXT_SIZE, "%d%c", c.face, c.suit);
  return buf;
}

card plain_str2card(const char *buf) {
  card c{0, '\0'};
  std::sscanf(buf, "%d%c", &c.face, &c.suit);  // NOLINT(cert-err34-c): the plain way, on purpose
  return c;
}

void plain_print_list(node *l, FILE *f) {
  char buf[1024];
  for (; l != nullptr; l = l->next) {
    plain_card2str(l->data, buf);
    // Right-aligns to three characters, so "7h" prints as " 7h " and lines up with "10h ".
    std::fprintf(f, "%3s ", buf);
  }
  std::fputc('\n', f);
}

void plain_read_deck(const char *filename, queue *deck) {
  FILE *f = std::fopen(filename, "r");
  // An unopenable file leaves the deck unchanged, with no error reported.
  if (f == nullptr) return;
  char token[1024];
  while (std::fscanf(f, "%1023s", token) == 1) queue_add(deck, plain_str2card(token));
  std::fclose(f);
}

}  // namespace bench
