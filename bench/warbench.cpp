// Benchmarks of the card text, the card line, deck reading and whole War
// games, each beside the plain one-formatted-call-per-card way of doing the
// same. ratios.py turns the JSON output into the ratios between them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "baseline.h"
#include "workload.h"

namespace {

using namespace bench;

// What the benchmarks rely on before they time anything: every way of
// playing the deck set writes the same log, and both deck readers read the
// same cards. Each is found once, when a benchmark first needs it.
struct LogCheck {
  bool same;
  size_t bytes;  // the whole deck set's log
};

const LogCheck &log_check() {
  static const LogCheck c = [] {
    const std::string log = log_of(playwar, war_decks());
    return LogCheck{
        log == log_of(plain_game, war_decks()) && log == log_of(undetected_game, war_decks()),
        log.size()};
  }();
  return c;
}

std::string deck_text(void (*read)(const char *, queue *)) {
  queue *q = new_queue();
  read(big_deck_file(), q);
  std::string text;
  char buf[PILEKIT_CARD_TEXT_SIZE];
  for (node *n = q->front; n != nullptr; n = n->next) (text += card2str(n->data, buf)) += ' ';
  queue_free(q);
  return text;
}

bool same_decks() {
  static const bool same = deck_text(read_deck) == deck_text(plain_read_deck);
  return same;
}

// Plays the whole deck set per iteration; making the deck queues is not timed.
void games(benchmark::State &state, GameFn play, Sink sink) {
  if (!log_check().same) {
    state.SkipWithError("the ways of playing disagree on the log");
    return;
  }
  FILE *log = open_sink(sink);
  if (log == nullptr) {
    state.SkipWithError("cannot open the log stream");
    return;
  }
  const std::vector<Deck> &decks = war_decks();
  std::vector<queue *> queues;
  warstats stats{{0, 0}, 0, 0};  // one iteration's, so that no count overflows
  double battles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (queue *q : queues) queue_free(q);
    queues.clear();
    for (const Deck &deck : decks) queues.push_back(queue_of(deck));
    battles += stats.battles;
    stats = warstats{{0, 0}, 0, 0};
    state.ResumeTiming();
    for (queue *q : queues) play(q, &stats, log);
  }
  battles += stats.battles;
  for (queue *q : queues) queue_free(q);
  std::fclose(log);
  benchmark::DoNotOptimize(stats);
  const auto runs = static_cast<double>(state.iterations());
  const double played = runs * static_cast<double>(decks.size());
  state.counters["games"] = benchmark::Counter(played, benchmark::Counter::kIsRate);
  state.counters["battles_a_game"] = battles / played;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(log_check().bytes));
}

// The cost of the repeat detection, measured closely: each deck is played
// by playwar and by the same loop without detection, one right after the
// other and in alternating order, so that both see the same machine. The
// counters give each one's time per game and the difference in percent.
void detection_cost(benchmark::State &state) {
  if (!log_check().same) {
    state.SkipWithError("the ways of playing disagree on the log");
    return;
  }
  using Clock = std::chrono::steady_clock;
  FILE *log = open_null_stream();
  const std::vector<Deck> &decks = war_decks();
  std::vector<queue *> queues;
  warstats stats{{0, 0}, 0, 0};
  Clock::duration spent[2] = {};  // with detection, without
  for (auto _ : state) {
    state.PauseTiming();
    for (queue *q : queues) queue_free(q);
    queues.clear();
    for (const Deck &deck : decks) {
      queues.push_back(queue_of(deck));
      queues.push_back(queue_of(deck));
    }
    stats = warstats{{0, 0}, 0, 0};  // one iteration's, so that no count overflows
    state.ResumeTiming();
    for (size_t i = 0; i < decks.size(); ++i) {
      const size_t first = i % 2;  // which of the two plays first
      for (size_t k = 0; k < 2; ++k) {
        const size_t which = first ^ k;
        const Clock::time_point start = Clock::now();
        (which == 0 ? playwar : undetected_game)(queues[2 * i + k], &stats, log);
        spent[which] += Clock::now() - start;
      }
    }
  }
  for (queue *q : queues) queue_free(q);
  std::fclose(log);
  benchmark::DoNotOptimize(stats);
  const double games = static_cast<double>(state.iterations() * decks.size());
  const double with = std::chrono::duration<double, std::micro>(spent[0]).count() / games;
  const double without = std::chrono::duration<double, std::micro>(spent[1]).count() / games;
  state.counters["playwar_us"] = with;
  state.counters["undetected_us"] = without;
  state.counters["cost_pct"] = 100 * (with - without) / without;
}

// The first 26 cards of the first deck: a hand at the deal.
void card_line(benchmark::State &state, void (*print)(node *, FILE *)) {
  const Deck &deck = war_decks().front();
  queue *hand = queue_of(Deck(deck.begin(), deck.begin() + 26));
  FILE *f = open_null_stream();
  for (auto _ : state) print(hand->front, f);
  std::fclose(f);
  queue_free(hand);
  state.SetItemsProcessed(state.iterations() * 26);
}

void card_texts(benchmark::State &state, char *(*to_text)(card, char *)) {
  const Deck &deck = war_decks().front();
  char buf[PILEKIT_CARD_TEXT_SIZE];
  for (auto _ : state) {
    for (card c : deck) {
      benchmark::DoNotOptimize(to_text(c, buf));
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(deck.size()));
}

void card_reads(benchmark::State &state, card (*from_text)(const char *)) {
  std::vector<std::string> texts;
  char buf[PILEKIT_CARD_TEXT_SIZE];
  for (card c : war_decks().front()) texts.emplace_back(card2str(c, buf));
  for (auto _ : state) {
    for (const std::string &t : texts) benchmark::DoNotOptimize(from_text(t.c_str()));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

// Reads the big deck file per iteration; releasing its cards is not timed.
void deck_reads(benchmark::State &state, void (*read)(const char *, queue *)) {
  if (!same_decks()) {
    state.SkipWithError("the deck readers disagree");
    return;
  }
  for (auto _ : state) {
    queue *deck = new_queue();
    read(big_deck_file(), deck);
    state.PauseTiming();
    queue_free(deck);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kBigDeckTokens));
}

char *library_card2str(card c, char *buf) { return card2str(c, buf); }
card library_str2card(const char *buf) { return str2card(buf); }
void library_print_list(node *l, FILE *f) { print_list(l, f); }
void library_read_deck(const char *name, queue *deck) { read_deck(name, deck); }

void register_all() {
  using benchmark::RegisterBenchmark;
  const struct {
    const char *name;
    GameFn play;
    Sink sink;
  } game_runs[] = {
      {"game/playwar/null_stream", playwar, Sink::null_stream},
      {"game/playwar/dev_null", playwar, Sink::dev_null},
      {"game/plain/null_stream", plain_game, Sink::null_stream},
      {"game/plain/dev_null", plain_game, Sink::dev_null},
      {"game/undetected/null_stream", undetected_game, Sink::null_stream},
      {"game/unlogged/null_stream", unlogged_game, Sink::null_stream},
  };
  for (const auto &r : game_runs) {
    RegisterBenchmark(r.name, games, r.play, r.sink)->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  RegisterBenchmark("game/detection_cost", detection_cost)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  RegisterBenchmark("print_list/library", card_line, library_print_list);
  RegisterBenchmark("print_list/plain", card_line, plain_print_list);
  RegisterBenchmark("card2str/library", card_texts, library_card2str);
  RegisterBenchmark("card2str/plain", card_texts, plain_card2str);
  RegisterBenchmark("str2card/library", card_reads, library_str2card);
  RegisterBenchmark("str2card/plain", card_reads, plain_str2card);
  RegisterBenchmark("read_deck/library", deck_reads, library_read_deck)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  RegisterBenchmark("read_deck/plain", deck_reads, plain_read_deck)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace

int main(int argc, char **argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
