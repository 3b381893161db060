// The card text, card line and deck reading written the plain way, one
// formatted standard I/O call per card or token: the yardstick the library
// is measured against. Same bytes and cards as the library for well-formed
// input; not meant for anything but these benchmarks.
#pragma once

#include <cstdio>

#include "pilekit.h"

namespace bench {

// snprintf("%d%c") into buf, which holds PILEKIT_CARD_TEXT_SIZE characters; returns buf.
char *plain_card2str(card c, char *buf);

// sscanf("%d%c"); fields it cannot read stay 0.
card plain_str2card(const char *buf);

// One fprintf("%3s ") per card, then the newline.
void plain_print_list(node *l, FILE *f);

// fscanf("%1023s") per token, each converted with plain_str2card.
void plain_read_deck(const char *filename, queue *deck);

}  // namespace bench
