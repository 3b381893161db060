/*
 * Builds repeatable inputs for the benchmarks and captures what games write. Seeded generators
 * shuffle decks, and each is played once against a discarding stream to see whether it yields a
 * winner before it joins the set. The deck set and the big card file are function-local statics,
 * made at first use and shared by later callers.
 */
#include "workload.h"

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

namespace bench {

FILE *open_null_stream() {
  cookie_io_functions_t io{};
  // Claiming all n bytes were written keeps stdio from seeing a short write and setting the
  // stream's error flag.
  io.write = [](void *, const char *, size_t n) -> ssize_t { return static_cast<ssize_t>(n); };
  return fopencookie(nullptr, "w", io);
}

FILE *open_sink(Sink sink) {
  return sink == Sink::null_stream ? open_null_stream() : std::fopen("/dev/null", "w");
}

namespace {

Deck shuffled_deck(std::mt19937 &rng) {
  Deck deck;
  for (char suit : {'C', 'D', 'H', 'S'}) {
    for (int face = 2; face <= 14; ++face) deck.push_back(card{face, suit});
  }
  // Fisher-Yates with the generator's own output, the same on every library.
  for (size_t i = deck.size() - 1; i > 0; --i) std::swap(deck[i], deck[rng() % (i + 1)]);
  return deck;
}

bool game_ends(const Deck &deck) {
  FILE *null = open_null_stream();
  queue *q = queue_of(deck);
  warstats stats{{0, 0}, 0, 0};
  playwar(q, &stats, null);
  queue_free(q);
  std::fclose(null);
  // The stats start at zero for this one game, so the sum is 1 only when one player was credited
  // with a win.
  return stats.winner[0] + stats.winner[1] == 1;
}

}  // namespace

std::vector<Deck> ending_decks(unsigned seed, size_t count) {
  std::mt19937 rng(seed);
  std::vector<Deck> set;
  for (size_t drawn = 0; set.size() < count && drawn < 100 * count; ++drawn) {
    Deck deck = shuffled_deck(rng);
    if (game_ends(deck)) set.push_back(deck);
  }
  return set;
}

const std::vector<Deck> &war_decks() {
  static const std::vector<Deck> decks = ending_decks(kDeckSeed, kDeckCount);
  return decks;
}

queue *queue_of(const Deck &deck) {
  queue *q = new_queue();
  for (card c : deck) queue_add(q, c);
  return q;
}

std::string log_of(GameFn fn, const std::vector<Deck> &decks) {
  char *data = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&data, &size);
  // One warstats serves all the decks, so fn sees the totals of earlier games.
  warstats stats{{0, 0}, 0, 0};
  for (const Deck &deck : decks) {
    queue *q = queue_of(deck);
    fn(q, &stats, f);
    queue_free(q);
  }
  // Closing flushes the stream and settles data and size, which must not be read before; the
  // buffer is then the caller's to free.
  std::fclose(f);
  std::string text(data, size);
  std::free(data);
  return text;
}

namespace {

class TempDeckFile {
 public:
  explicit TempDeckFile(size_t tokens) {
    const char *dir = std::getenv("TMPDIR");
    name_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/warbench-XXXXXX";
    // mkstemp overwrites the X's in place, so name_ then holds the real path that the destructor
    // unlinks.
    const int fd = mkstemp(name_.data());
    if (fd < 0) {
      std::perror("warbench: cannot make a temporary deck file");
      std::exit(1);
    }
    FILE *f = fdopen(fd, "w");
    std::mt19937 rng(kDeckSeed);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same file every run
    const char suits[] = "CDHS";
    for (size_t i = 0; i < tokens; ++i) {
      const unsigned face = 2 + static_cast<unsigned>(rng() % 13);
      const char suit = suits[rng() % 4];
      // Thirteen cards a line: i = 12 ends the first, i = 25 the second.
      std::fprintf(f, "%u%c%c", face, suit, i % 13 == 12 ? '\n' : ' ');
    }
    if (std::fclose(f) != 0) {
      std::perror("warbench: cannot write the temporary deck file");
      std::exit(1);
    }
  }
  ~TempDeckFile() { unlink(name_.c_str()); }
  TempDeckFile(const TempDeckFile &) = delete;
  TempDeckFile &operator=(const TempDeckFile &) = delete;
  const char *name() const { return name_.c_str(); }

 private:
  std::string name_;
};

}  // namespace

const char *big_deck_file() {
  static const TempDeckFile file(kBigDeckTokens);
  return file.name();
}

}  // namespace bench
