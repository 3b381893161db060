// One decimal int read from a stream the way "%d" accepts it, saturating.
#include "number_reader.h"

#include <cstdio>

#include "text_scan.h"

extern "C" int read_int(std::FILE* in, int* value) {
  int c = std::getc(in);
  while (text_scan::is_space(c)) c = std::getc(in);
  text_scan::Decimal number;
  if (c == '-' || c == '+') {
    number.negative = c == '-';
    c = std::getc(in);
  }
  if (!text_scan::is_digit(c)) {
    if (c != EOF) std::ungetc(c, in);
    return 0;
  }
  for (; text_scan::is_digit(c); c = std::getc(in)) text_scan::add_digit(number, c);
  if (c != EOF) std::ungetc(c, in);
  *value = text_scan::value(number);
  return 1;
}
