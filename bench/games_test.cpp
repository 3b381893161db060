// The benchmark's own game loops (games.h) copy playwar's loop, so that
// warbench can time playwar against them: each must still play playwar's
// games, with the same winner, battles and wars, and the logged ones must
// write playwar's log byte for byte.
#include "games.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "workload.h"

namespace {

using bench::Deck;

struct Played {
  warstats stats{{0, 0}, 0, 0};
  std::string log;
};

Played play(bench::GameFn fn, const Deck &deck) {
  Played p;
  char *data = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&data, &size);
  if (f == nullptr) {
    ADD_FAILURE() << "open_memstream failed";
    return p;
  }
  queue *q = bench::queue_of(deck);
  fn(q, &p.stats, f);
  queue_free(q);
  std::fclose(f);
  p.log.assign(data, size);
  std::free(data);
  return p;
}

TEST(BenchGames, EachLoopPlaysPlaywarsGames) {
  struct Loop {
    const char *name;
    bench::GameFn fn;
    bool writes_playwars_log;
  };
  const Loop loops[] = {
      {"plain", bench::plain_game, true},
      {"undetected", bench::undetected_game, true},
      {"unlogged", bench::unlogged_game, false},
  };
  for (unsigned seed : {1u, 2u, 3u}) {
    const std::vector<Deck> decks = bench::ending_decks(seed, 3);
    ASSERT_EQ(decks.size(), 3u) << "seed " << seed;
    for (size_t i = 0; i < decks.size(); ++i) {
      const Played want = play(playwar, decks[i]);
      ASSERT_GT(want.stats.battles, 0) << "seed " << seed << " deck " << i;
      for (const Loop &loop : loops) {
        SCOPED_TRACE(std::string(loop.name) + ", seed " + std::to_string(seed) + ", deck " +
                     std::to_string(i));
        const Played got = play(loop.fn, decks[i]);
        EXPECT_EQ(got.stats.winner[0], want.stats.winner[0]);
        EXPECT_EQ(got.stats.winner[1], want.stats.winner[1]);
        EXPECT_EQ(got.stats.battles, want.stats.battles);
        EXPECT_EQ(got.stats.wars, want.stats.wars);
        if (loop.writes_playwars_log) {
          EXPECT_EQ(got.log, want.log);
        }
      }
    }
  }
}

}  // namespace
