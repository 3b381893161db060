// The int at the front of a text, read like atoi, saturating at the ends of int.
#include "amount.h"

#include "text_scan.h"

extern "C" int parse_amount(const char* text) {
  int amount = 0;  // stays 0 when the text has no digits there
  text_scan::scan_int(text, &amount);
  return amount;
}
