// Test helpers for code that handles card lists: build containers from a
// line of card texts and read them back as one.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>

#include "pilekit.h"

namespace pilekit_testing {

// A new queue holding the cards of a blank-separated text, e.g. "2H 10S 3D".
inline queue* queue_of(const std::string& cards) {
  queue* q = new_queue();
  std::istringstream in(cards);
  for (std::string token; in >> token;) queue_add(q, str2card(token.c_str()));
  return q;
}

// The card texts of a list, blank-separated, in list order.
inline std::string text_of(const node* l) {
  std::string text;
  char buf[PILEKIT_CARD_TEXT_SIZE];
  for (; l != nullptr; l = l->next) {
    if (!text.empty()) text += ' ';
    text += card2str(l->data, buf);
  }
  return text;
}

// Releases the cells of a bare list, as its owner must.
inline void free_list(node* l) {
  while (l != nullptr) {
    node* next = l->next;
    std::free(l);
    l = next;
  }
}

}  // namespace pilekit_testing
