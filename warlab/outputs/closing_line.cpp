/*
 * Turns the result of one finished or cut-off game into a single line of text, with the wording
 * chosen by the outcome and the counts taken from the result; nothing is written out or kept here.
 */
#include "outputs/closing_line.h"

#include <cstdio>

namespace warlab {

std::string closing_line(const fastwar::Result& r) {
  using ull = unsigned long long;
  // Even with three counts of 20 digits, the most a 64-bit count can have, the longest line (a
  // repeating game) takes 119 characters and the closing null, so snprintf cuts none.
  char line[160];
  switch (r.outcome) {
    case fastwar::Outcome::player1:
    case fastwar::Outcome::player2:
      std::snprintf(line, sizeof line, "P%d wins %llu battles %llu wars\n",
                    r.outcome == fastwar::Outcome::player1 ? 1 : 2, static_cast<ull>(r.battles),
                    static_cast<ull>(r.wars));
      break;
    case fastwar::Outcome::never_ending:
      std::snprintf(line, sizeof line,
                    "Draw after %llu battles %llu wars: the game repeats every %llu battles\n",
                    static_cast<ull>(r.battles), static_cast<ull>(r.wars),
                    static_cast<ull>(r.period));
      break;
    case fastwar::Outcome::drawn:
      std::snprintf(line, sizeof line, "Draw after %llu battles %llu wars: both hands are empty\n",
                    static_cast<ull>(r.battles), static_cast<ull>(r.wars));
      break;
    case fastwar::Outcome::unfinished:
      std::snprintf(line, sizeof line,
                    "Unfinished after %llu battles %llu wars: the battle limit was reached\n",
                    static_cast<ull>(r.battles), static_cast<ull>(r.wars));
      break;
  }
  return line;
}

}  // namespace warlab
