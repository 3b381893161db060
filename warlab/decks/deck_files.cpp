/*
 * Loads decks by reading each named file, or standard input for "-", fully into memory, scanning
 * its tokens, and then handing the same bytes to the engine's own reader. Every name is read and
 * scanned before the first card goes to the queue, so a file that cannot be read leaves the deck
 * as it was. Read errors travel up as errno values and end the load, while malformed tokens only
 * add up to one warning.
 */
#include "decks/deck_files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "battlesim.h"
#include "text_scan.h"

namespace warlab {

namespace {

using text_scan::is_digit;
using text_scan::is_space;

// Reads the whole of fd into bytes; returns 0 or the errno of the failure,
// EFBIG past kMaxInputBytes.
int read_all(int fd, std::string& bytes) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    // Tested before the append, so a file of exactly kMaxInputBytes passes and one byte more gives
    // EFBIG without being stored.
    if (bytes.size() + static_cast<std::size_t>(n) > kMaxInputBytes) return EFBIG;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace

int read_whole_file(const std::string& name, std::string& bytes) {
  if (name == "-") return read_all(STDIN_FILENO, bytes);
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = read_all(fd, bytes);
  ::close(fd);
  return error;
}

namespace {

// Hands bytes to read_deck through an anonymous memory file, so that the
// engine's own reader makes the cards from what was read once.
int append_through_reader(const std::string& bytes, queue* deck) {
  const int fd = memfd_create("warplay-deck", MFD_CLOEXEC);
  if (fd < 0) return errno;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing sets no errno, so it is reported as EIO; going round again could
    // loop forever.
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      return error;
    }
    done += static_cast<std::size_t>(n);
  }
  // Opening the /proc path gives the reader its own file offset, at the start, although the writes
  // left fd's at the end. fd must stay open until read_deck returns, as the path names it.
  read_deck(("/proc/self/fd/" + std::to_string(fd)).c_str(), deck);
  ::close(fd);
  return 0;
}

// Counts the tokens of bytes that are not card texts, and notes the first.
struct TokenCheck {
  // Runs on across scan calls, so first comes from the earliest name with a bad token; line and
  // token numbers restart with each name.
  std::uint64_t bad = 0;
  std::string first;  // the first bad token, where it is
  void scan(const std::string& bytes, const std::string& name) {
    std::uint64_t line = 1;
    std::uint64_t token_on_line = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
      if (is_space(bytes[i])) {
        if (bytes[i] == '\n') {
          ++line;
          token_on_line = 0;
        }
        ++i;
        continue;
      }
      const std::size_t start = i;
      while (i < bytes.size() && !is_space(bytes[i])) ++i;
      ++token_on_line;
      const std::string token = bytes.substr(start, i - start);
      if (is_card_text(token)) continue;
      if (bad++ == 0) {
        const std::string shown = token.size() > 40 ? token.substr(0, 40) + "..." : token;
        first = "'" + shown + "' (" +
                (name == "-" ? std::string("standard input") : "'" + name + "'") + ", line " +
                std::to_string(line) + ", token " + std::to_string(token_on_line) + ")";
      }
    }
  }
};

}  // namespace

std::string read_problem(const std::string& name, int error) {
  if (error == EFBIG) {
    return "'" + name + "' is larger than " + std::to_string(kMaxInputBytes >> 20) +
           " MiB, more than any deck or result needs";
  }
  return "cannot read '" + name + "': " + std::strerror(error);
}

bool is_card_text(const std::string& token) {
  std::size_t i = token.empty() || (token[0] != '+' && token[0] != '-') ? 0 : 1;
  const std::size_t digits = i;
  while (i < token.size() && is_digit(token[i])) ++i;
  // At least one digit, then exactly one more character: "-1x" stops at i = 2 of 3 and passes,
  // "10" has no character left, and "H" has no digit.
  return i > digits && i + 1 == token.size();
}

LoadedDecks load_decks(const std::vector<std::string>& names, queue* deck) {
  LoadedDecks loaded;
  std::vector<std::string> contents(names.size());
  TokenCheck check;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (const int error = read_whole_file(names[k], contents[k]); error != 0) {
      loaded.problem = read_problem(names[k], error);
      loaded.error = error;
      return loaded;
    }
    check.scan(contents[k], names[k]);
  }
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (const int error = append_through_reader(contents[k], deck); error != 0) {
      loaded.problem = "cannot read '" + names[k] + "': " + std::strerror(error);
      loaded.error = error;
      return loaded;
    }
    // Swapping with an empty temporary releases the buffer, which clear() would keep, so
    // handed-over texts don't pile up in memory.
    std::string().swap(contents[k]);
  }
  if (check.bad != 0) {
    const bool one = check.bad == 1;
    loaded.warning = std::to_string(check.bad) +
                     (one ? " token is not a card text" : " tokens are not card texts") +
                     " (a face and a suit, such as 10H) and " + (one ? "is" : "are") +
                     " read as the engine reads " + (one ? "it" : "them") + "; the first is " +
                     check.first;
  }
  return loaded;
}

}  // namespace warlab
