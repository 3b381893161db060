#include "deck_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "battlesim.h"

namespace warplay {

std::string check_readable(const std::string& name) {
  errno = 0;
  FILE* f = std::fopen(name.c_str(), "r");
  int error = errno;
  if (f != nullptr) {
    // Opening a directory for reading succeeds; reading it fails (EISDIR).
    // One buffer's worth is enough to find that out.
    char buf[4096];
    errno = 0;
    const std::size_t n = std::fread(buf, 1, sizeof buf, f);
    error = (n < sizeof buf && std::ferror(f)) ? errno : 0;
    std::fclose(f);
    if (error == 0) return "";
  }
  return "warplay: cannot read '" + name + "': " + std::strerror(error != 0 ? error : EIO);
}

void read_decks(const std::vector<std::string>& names, queue* deck) {
  for (const std::string& name : names) read_deck(name.c_str(), deck);
}

}  // namespace warplay
