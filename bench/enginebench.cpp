// The fastwar engine beside playwar, on the same shuffled 52-card decks in
// the same run: games a second of each, and of the engine with a shuffle of
// its own before each game; the engine alone under two other rule sets. And
// a run of consecutive deals of a small deck in lexicographic order, as an
// enumeration of every deal plays them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "battlesim.h"
#include "engine.h"
#include "random.h"
#include "war_model.h"
#include "workload.h"

namespace {

using fastwar::Face;

constexpr std::size_t kShuffledDecks = 1000;

// SplitMix64 and a Fisher-Yates shuffle by it (the bound's slight bias does
// not matter to a benchmark's decks).
struct SplitMix64 {
  std::uint64_t state;
  std::uint64_t operator()() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
};

void shuffle(std::vector<Face>& faces, SplitMix64& random) {
  for (std::size_t i = faces.size(); i-- > 1;) {
    const auto j = static_cast<std::size_t>(((random() >> 32) * (i + 1)) >> 32);
    std::swap(faces[i], faces[j]);
  }
}

std::vector<Face> standard_faces() {
  std::vector<Face> faces;
  for (int suit = 0; suit < 4; ++suit) {
    for (Face face = 2; face <= 14; ++face) faces.push_back(face);
  }
  return faces;
}

// kShuffledDecks shuffled standard decks from a fixed seed, every one kept
// (repeating games too, should one occur).
const std::vector<std::vector<Face>>& shuffled_decks() {
  static const std::vector<std::vector<Face>> decks = [] {
    SplitMix64 random{20261222};
    std::vector<std::vector<Face>> set;
    std::vector<Face> deck = standard_faces();
    for (std::size_t i = 0; i < kShuffledDecks; ++i) {
      shuffle(deck, random);
      set.push_back(deck);
    }
    return set;
  }();
  return decks;
}

// What the benchmarks rely on: the engine and playwar agree on the deck
// set (winners, battles and wars summed over it). Found once.
bool engine_agrees() {
  static const bool agrees = [] {
    fastwar::Engine engine;
    warstats want{{0, 0}, 0, 0};
    std::uint64_t wins[2] = {0, 0}, battles = 0, wars = 0;
    FILE* log = bench::open_null_stream();
    for (const auto& deck : shuffled_decks()) {
      queue* q = new_queue();
      for (Face f : deck) queue_add(q, card{f, 'x'});
      playwar(q, &want, log);
      queue_free(q);
      const fastwar::Result r = engine.play(deck);
      if (r.outcome == fastwar::Outcome::player1) ++wins[0];
      if (r.outcome == fastwar::Outcome::player2) ++wins[1];
      battles += r.battles;
      wars += r.wars;
    }
    std::fclose(log);
    return wins[0] == static_cast<unsigned>(want.winner[0]) &&
           wins[1] == static_cast<unsigned>(want.winner[1]) &&
           battles == static_cast<unsigned>(want.battles) &&
           wars == static_cast<unsigned>(want.wars);
  }();
  return agrees;
}

void count_games(benchmark::State& state, std::uint64_t battles) {
  const double games = static_cast<double>(state.iterations()) * kShuffledDecks;
  state.counters["games"] = benchmark::Counter(games, benchmark::Counter::kIsRate);
  state.counters["battles_a_game"] = static_cast<double>(battles) / games;
}

void fastwar_games(benchmark::State& state) {
  if (!engine_agrees()) {
    state.SkipWithError("the engine and playwar disagree on the decks");
    return;
  }
  const auto& decks = shuffled_decks();
  fastwar::Engine engine;
  std::uint64_t battles = 0;
  for (auto _ : state) {
    for (const auto& deck : decks) battles += engine.play(deck).battles;
  }
  benchmark::DoNotOptimize(battles);
  count_games(state, battles);
}

// Each game's deck shuffled anew from the previous one, as a batch of
// seeded games does.
void fastwar_shuffle_and_play(benchmark::State& state) {
  fastwar::Engine engine;
  SplitMix64 random{1};
  std::vector<Face> deck = standard_faces();
  std::uint64_t battles = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kShuffledDecks; ++i) {
      shuffle(deck, random);
      battles += engine.play(deck).battles;
    }
  }
  benchmark::DoNotOptimize(battles);
  count_games(state, battles);
}

// What a rule-variant benchmark relies on: the engine plays the first
// decks of the set as the plain model of the rules (war_model.h) does, game
// by game, under the same seeds.
bool rules_agree(const fastwar::Rules& rules) {
  fastwar::Engine engine(rules);
  const auto& decks = shuffled_decks();
  for (std::size_t i = 0; i < 100; ++i) {
    const std::uint64_t seed = i + 1;
    const fastwar::Result got = engine.play(decks[i], seed);
    const war_model::Game want = war_model::play(rules, decks[i], seed);
    if (got.outcome != want.outcome || got.battles != want.battles || got.wars != want.wars ||
        got.period != want.period) {
      return false;
    }
  }
  return true;
}

// The same decks under other rules: two war cards and the pairs order, and
// the shuffled order, whose every battle draws from the game's generator;
// deck i is played with shuffle seed i + 1.
void fastwar_rule_games(benchmark::State& state, fastwar::Rules rules) {
  if (!rules_agree(rules)) {
    state.SkipWithError("the engine and the model of the rules disagree on the decks");
    return;
  }
  const auto& decks = shuffled_decks();
  fastwar::Engine engine(rules);
  std::uint64_t battles = 0;
  for (auto _ : state) {
    std::uint64_t seed = 0;
    for (const auto& deck : decks) battles += engine.play(deck, ++seed).battles;
  }
  benchmark::DoNotOptimize(battles);
  count_games(state, battles);
}

fastwar::Rules two_war_cards_pairs() {
  fastwar::Rules rules;
  rules.war_cards = 2;
  rules.order = fastwar::ReturnOrder::pairs;
  return rules;
}

fastwar::Rules shuffled_order() {
  fastwar::Rules rules;
  rules.order = fastwar::ReturnOrder::shuffled;
  return rules;
}

// playwar with its log on a stream that drops the bytes; making the deck
// queues is not timed.
void playwar_games(benchmark::State& state) {
  const auto& decks = shuffled_decks();
  FILE* log = bench::open_null_stream();
  std::vector<queue*> queues;
  std::uint64_t battles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& deck : decks) {
      queue* q = new_queue();
      for (Face f : deck) queue_add(q, card{f, 'x'});
      queues.push_back(q);
    }
    state.ResumeTiming();
    warstats stats{{0, 0}, 0, 0};
    for (queue* q : queues) playwar(q, &stats, log);
    battles += static_cast<unsigned>(stats.battles);
    state.PauseTiming();
    for (queue* q : queues) queue_free(q);
    queues.clear();
    state.ResumeTiming();
  }
  std::fclose(log);
  count_games(state, battles);
}

// The small deck: faces 1 to 4, four of each, 63,063,000 distinct deals.
constexpr int kRanks = 4, kSuits = 4;

// The deal of the given index in lexicographic order (0: the sorted deck).
std::vector<Face> deal_at(std::uint64_t index) {
  int left[kRanks + 1] = {0, kSuits, kSuits, kSuits, kSuits};
  const auto arrangements = [&left] {  // of the faces left: m! / prod(left[f]!)
    std::uint64_t n = 1;
    int m = 0;
    for (int f = 1; f <= kRanks; ++f) {
      for (int k = 1; k <= left[f]; ++k)
        n = n * static_cast<std::uint64_t>(++m) / static_cast<std::uint64_t>(k);
    }
    return n;
  };
  std::vector<Face> deal;
  for (int i = 0; i < kRanks * kSuits; ++i) {
    for (int f = 1; f <= kRanks; ++f) {
      if (left[f] == 0) continue;
      --left[f];
      const std::uint64_t after = arrangements();
      if (index < after) {
        deal.push_back(f);
        break;
      }
      index -= after;
      ++left[f];
    }
  }
  return deal;
}

// The range: deals_per_run deals from the middle of the order.
constexpr std::uint64_t kAllDeals = 63063000;
constexpr std::uint64_t kFirstDeal = kAllDeals / 2;

// What the deal benchmark relies on: its first deal is the sorted deck's
// successor kFirstDeal times over, and the engine agrees with playwar on the
// first deals of the range.
bool deals_agree() {
  static const bool agrees = [] {
    std::vector<Face> sorted = deal_at(0), next = deal_at(1);
    std::next_permutation(sorted.begin(), sorted.end());
    if (sorted != next) return false;
    fastwar::Engine engine;
    FILE* log = bench::open_null_stream();
    std::vector<Face> deal = deal_at(kFirstDeal);
    bool same = true;
    for (int i = 0; i < 2000 && same; ++i) {
      queue* q = new_queue();
      for (Face f : deal) queue_add(q, card{f, 'x'});
      warstats want{{0, 0}, 0, 0};
      playwar(q, &want, log);
      queue_free(q);
      const fastwar::Result r = engine.play(deal);
      same = r.battles == static_cast<unsigned>(want.battles) &&
             r.wars == static_cast<unsigned>(want.wars) &&
             (r.outcome == fastwar::Outcome::player1) == (want.winner[0] == 1) &&
             (r.outcome == fastwar::Outcome::player2) == (want.winner[1] == 1);
      std::next_permutation(deal.begin(), deal.end());
    }
    std::fclose(log);
    return same;
  }();
  return agrees;
}

// Plays state.range(0) consecutive deals from first, each found by
// next_permutation, a run; the counters are deals a second and battles a
// deal.
void play_consecutive_deals(benchmark::State& state, const std::vector<Face>& first) {
  const auto count = static_cast<std::uint64_t>(state.range(0));
  fastwar::Engine engine;
  std::uint64_t battles = 0;
  for (auto _ : state) {
    std::vector<Face> deal = first;
    for (std::uint64_t i = 0; i < count; ++i) {
      battles += engine.play(deal).battles;
      std::next_permutation(deal.begin(), deal.end());
    }
  }
  benchmark::DoNotOptimize(battles);
  const double deals = static_cast<double>(state.iterations()) * static_cast<double>(count);
  state.counters["deals"] = benchmark::Counter(deals, benchmark::Counter::kIsRate);
  state.counters["battles_a_deal"] = static_cast<double>(battles) / deals;
}

// state.range(0) consecutive deals a run, each found by next_permutation
// and played; the counter is deals a second.
void fastwar_deals(benchmark::State& state) {
  if (!deals_agree()) {
    state.SkipWithError("the deals or the engine's results are wrong");
    return;
  }
  const std::vector<Face> first = deal_at(kFirstDeal);
  play_consecutive_deals(state, first);
}

// state.range(0) consecutive deals of 5 faces x 4 suits a run, from a deal
// drawn with a fixed seed, each found by next_permutation and played (three
// bits a card in the packed engine); the counter is deals a second.
void fastwar_deals_5x4(benchmark::State& state) {
  std::vector<Face> first;
  for (Face f = 1; f <= 5; ++f) first.insert(first.end(), 4, f);
  fastwar::shuffle(std::span<Face>(first), 54);
  play_consecutive_deals(state, first);
}

// The same deals through playwar with a dropped log, for scale.
void playwar_deals(benchmark::State& state) {
  const std::vector<Face> first = deal_at(kFirstDeal);
  const auto count = static_cast<std::uint64_t>(state.range(0));
  FILE* log = bench::open_null_stream();
  warstats stats{{0, 0}, 0, 0};
  for (auto _ : state) {
    std::vector<Face> deal = first;
    for (std::uint64_t i = 0; i < count; ++i) {
      queue* q = new_queue();
      for (Face f : deal) queue_add(q, card{f, 'x'});
      playwar(q, &stats, log);
      queue_free(q);
      std::next_permutation(deal.begin(), deal.end());
    }
  }
  std::fclose(log);
  benchmark::DoNotOptimize(stats);
  const double deals = static_cast<double>(state.iterations()) * static_cast<double>(count);
  state.counters["deals"] = benchmark::Counter(deals, benchmark::Counter::kIsRate);
}

BENCHMARK(fastwar_games)->Name("engine/fastwar/shuffled52")->Unit(benchmark::kMillisecond);
BENCHMARK(fastwar_shuffle_and_play)
    ->Name("engine/fastwar_with_shuffle/shuffled52")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(playwar_games)
    ->Name("engine/playwar/null_stream/shuffled52")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(fastwar_rule_games, war2_pairs, two_war_cards_pairs())
    ->Name("engine/fastwar/war2_pairs/shuffled52")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fastwar_rule_games, shuffled_order, shuffled_order())
    ->Name("engine/fastwar/shuffled_order/shuffled52")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(fastwar_deals)
    ->Name("engine/fastwar/deals_4x4")
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(fastwar_deals_5x4)
    ->Name("engine/fastwar/deals_5x4")
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(playwar_deals)
    ->Name("engine/playwar/null_stream/deals_4x4")
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
