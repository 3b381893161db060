// Any bytes as a deck file: read_deck, checked against a plain tokeniser,
// then playwar with its log in a memory stream, replayed against the rules
// (war_log_check.h): the game must end with one closing line, no card may be
// made or lost, and the counts must agree with the statistics record.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "battlesim.h"
#include "engine.h"
#include "fuzz_check.h"
#include "pilekit.h"
#include "war_log_check.h"

namespace {

// Bounds on a deck. War games grow long quickly with the number of cards
// (a few hundred cards can take hundreds of thousands of battles and a log
// of hundreds of megabytes), so the search stays fast with at most 128
// cards, which still lets a hand of long card texts run past print_list's
// 1024-byte buffer. The byte bound leaves room for such a deck and for a
// word longer than the 1023 bytes read_deck keeps; run.sh passes it as
// -max_len.
constexpr size_t kMaxDeckBytes = 2048;
constexpr size_t kMaxCards = 128;
constexpr std::uint64_t kMaxLogBytes = std::uint64_t{64} << 20;

// The deck file lives in memory; read_deck opens it by its /proc name.
int deck_fd = -1;
char deck_path[64];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  deck_fd = memfd_create("deck", MFD_CLOEXEC);
  FUZZ_CHECK(deck_fd >= 0);
  std::snprintf(deck_path, sizeof deck_path, "/proc/self/fd/%d", deck_fd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxDeckBytes) return -1;  // -1: not added to the corpus
  const std::vector<card> want = reference_deck(reinterpret_cast<const char*>(data), size);
  if (want.size() > kMaxCards) return -1;
  FUZZ_CHECK(ftruncate(deck_fd, 0) == 0);
  FUZZ_CHECK(pwrite(deck_fd, data, size, 0) == static_cast<ssize_t>(size));

  queue* deck = new_queue();
  read_deck(deck_path, deck);
  std::vector<std::string> texts;
  node* cell = deck->front;
  for (const card& c : want) {
    FUZZ_CHECK(cell != nullptr);
    FUZZ_CHECK(cell->data.face == c.face && cell->data.suit == c.suit);
    char text[PILEKIT_CARD_TEXT_SIZE];
    texts.emplace_back(card2str(c, text));
    cell = cell->next;
  }
  FUZZ_CHECK(cell == nullptr);

  // A deck of a hundred cards can still play for hundreds of thousands of
  // battles (a never-ending game with a long period is watched for about two
  // periods), and its log would fill the memory: the compact engine, which
  // gives playwar's battles, tells the game's length first, and a deck whose
  // log would pass kMaxLogBytes is left out. Each battle writes both hands
  // and both stacks, which together hold every card at most twice.
  std::vector<fastwar::Face> faces;
  std::size_t text_bytes = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    faces.push_back(want[i].face);
    text_bytes += std::max<std::size_t>(texts[i].size(), 3) + 1;
  }
  fastwar::Engine engine;
  const std::uint64_t battles = engine.play(faces).battles;
  if (battles > kMaxLogBytes / (2 * text_bytes + 64)) {
    queue_free(deck);
    return -1;
  }

  char* log = nullptr;
  size_t log_size = 0;
  FILE* stream = open_memstream(&log, &log_size);
  FUZZ_CHECK(stream != nullptr);
  warstats stats = {{0, 0}, 0, 0};
  playwar(deck, &stats, stream);
  FUZZ_CHECK(std::fclose(stream) == 0);
  FUZZ_CHECK(queue_empty(deck));
  queue_free(deck);

  const WarGame game = replay_war_log(log, log_size, texts);
  std::free(log);
  FUZZ_CHECK(stats.battles == game.battles);
  FUZZ_CHECK(stats.wars == game.wars);
  FUZZ_CHECK(stats.winner[0] == (game.winner == 1 ? 1 : 0));
  FUZZ_CHECK(stats.winner[1] == (game.winner == 2 ? 1 : 0));
  return 0;
}
