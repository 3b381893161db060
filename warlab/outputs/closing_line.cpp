#include "outputs/closing_line.h"

#include <cstdio>

namespace warlab {

std::string closing_line(const fastwar::Result& r) {
  const auto as_int = [](std::uint64_t n) { return static_cast<int>(static_cast<unsigned>(n)); };
  char line[160];
  switch (r.outcome) {
    case fastwar::Outcome::player1:
    case fastwar::Outcome::player2:
      std::snprintf(line, sizeof line, "P%d wins %d battles %d wars\n",
                    r.outcome == fastwar::Outcome::player1 ? 1 : 2, as_int(r.battles),
                    as_int(r.wars));
      break;
    case fastwar::Outcome::endless:
      std::snprintf(line, sizeof line,
                    "Draw after %d battles %d wars: the game repeats every %d battles\n",
                    as_int(r.battles), as_int(r.wars), as_int(r.period));
      break;
    case fastwar::Outcome::drawn:
      std::snprintf(line, sizeof line, "Draw after %d battles %d wars: both hands are empty\n",
                    as_int(r.battles), as_int(r.wars));
      break;
    case fastwar::Outcome::unfinished:
      std::snprintf(line, sizeof line,
                    "Unfinished after %d battles %d wars: the battle limit was reached\n",
                    as_int(r.battles), as_int(r.wars));
      break;
  }
  return line;
}

}  // namespace warlab
