#include "runs/all_deals.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "position_memo.h"
#include "random.h"

using fastwar::game_seed;
using fastwar::shuffle;
using fastwar::SplitMix64;

namespace warlab {

namespace {

// Decks of up to this many cards play games short enough, under an order
// that ends or repeats, to be counted kShortGamesBatch at a time.
constexpr std::size_t kShortGamesCards = 64;
constexpr std::uint64_t kShortGamesBatch = 16;

// The deals of a block follow each other, which the walker makes cheap.
class alignas(64) DealPlayer : public GamePlayer {
 public:
  DealPlayer(const DealSpace& space, const fastwar::Rules& rules)
      : walker_(space), engine_(rules), batch_(count_batch_for(space.cards(), rules)) {}

  int play(std::uint64_t number, GameResult& result, LogText*) override {
    result.number = number;
    result.seed = 0;
    return play_faces(engine_, walker_.deal(number), number, result);
  }
  std::uint64_t count_batch() const override { return batch_; }
  void stop_when(const std::atomic<bool>* halted) override {
    if (batch_ == 1) engine_.stop_when(halted);
  }

 private:
  DealWalker walker_;
  fastwar::Engine engine_;
  std::uint64_t batch_;
};

// What a mirror player needs of its source, copied into the player, so
// that no worker reads lines of memory that another writes to.
struct MirrorPlan {
  const DealSpace& space;
  std::optional<DealRanker> ranker;
  std::vector<fastwar::Face> first, last;
  std::uint64_t last_number;  // the number of deal last
  bool paired;                // whether the deals pair with mirrors (an even number of cards)
  bool owes;                  // whether a deal counted for nothing waits for its mirror
  unsigned memo_bits;         // log2 of the entries of each player's memo
  // The table that the players' memos share, or null for a memo each.
  std::shared_ptr<fastwar::PositionMemo::Shared> table;
};

// The first place at which two face sequences of one length differ, or
// their length when they are equal.
std::size_t first_difference(std::span<const fastwar::Face> x, std::span<const fastwar::Face> y) {
  std::size_t k = 0;
  while (k < x.size() && x[k] == y[k]) ++k;
  return k;
}

// Compares two face sequences of one length lexicographically.
int compare(std::span<const fastwar::Face> x, std::span<const fastwar::Face> y) {
  for (std::size_t k = 0; k < x.size(); ++k) {
    if (x[k] != y[k]) return x[k] < y[k] ? -1 : 1;
  }
  return 0;
}

// The battles a game plays before its position is looked up in the memo:
// of 4 to 16, 6 to 10 were the fastest over every deal of 4 x 4, and 8 of
// 8 to 24 over a shard of 5 x 4 (bench/README.md).
constexpr unsigned kMemoCheckpoint = 8;

// A memo of at most 2^22 positions (64 MiB), not much more than the deals
// to play; players: the memos of its own each would have, so that they
// stay within 2^26 positions (1 GiB) together (one is shared when a run
// has several players).
unsigned default_memo_bits(Range pairs, unsigned players) {
  const std::uint64_t deals = pairs.last - pairs.first + 1;
  const std::uint64_t room = (std::uint64_t{1} << 26) / std::max(players, 1u);
  unsigned bits = fastwar::PositionMemo::kMinLog2Entries;
  while (bits < 22 && (std::uint64_t{1} << bits) < deals &&
         (std::uint64_t{1} << (bits + 1)) <= room) {
    ++bits;
  }
  return bits;
}

class alignas(64) MirrorPlayer : public GamePlayer {
 public:
  MirrorPlayer(const MirrorPlan& plan, const fastwar::Rules& rules)
      : plan_(plan),
        batch_(count_batch_for(plan.space.cards(), rules)),
        walker_(plan.space),
        engine_(rules),
        memo_(plan.table ? fastwar::PositionMemo(kMemoCheckpoint, plan.table)
                         : fastwar::PositionMemo(kMemoCheckpoint, plan.memo_bits)) {
    mirror_faces_.reserve(plan.space.cards() + DealWalker::kSpare);  // a line apart, as the walker
    mirror_faces_.resize(plan.space.cards());
    if (PackedDealWalker::bits_for(plan.space) != 0) {
      // A deck the engine's memo serves packed: the deals are walked packed.
      packed_.emplace(plan.space);
      words_ = Words{packed_->word_of(plan.first), packed_->word_of(plan.last)};
    } else {
      for (Started& s : started_) s.mirror.resize(plan.space.cards());
      owed_faces_.resize(plan.space.cards());
    }
  }

  // Runs of short games are started together (count_run).
  std::uint64_t count_batch() const override { return batch_; }

  // The number of the greatest mirror of the deals counted for nothing
  // since the last call.
  std::uint64_t take_owed() override {
    if (!owes_) return 0;
    owes_ = false;
    if (!packed_) return owed_number();
    packed_->faces_of(owed_word_, mirror_faces_);
    return plan_.ranker ? plan_.ranker->rank(mirror_faces_) : plan_.space.rank(mirror_faces_);
  }

  int play(std::uint64_t number, GameResult& result, LogText*) override {
    result.number = number;
    result.seed = 0;
    return play_faces(engine_, walker_.deal(number), number, result);
  }

  // Only a player that counts one deal a call may give a game up, before
  // it has counted anything of the call.
  void stop_when(const std::atomic<bool>* halted) override {
    if (batch_ == 1) engine_.stop_when(halted);
  }

  int count(std::uint64_t number, GameResult& game, GameTally& tally) override {
    return count_run(number, 1, game, tally);
  }

  // Each deal that counts is started through the memo up to its checkpoint
  // (or played at once when the memo does not serve it); the started ones
  // are finished after the run's last is started, so that each entry has
  // come from memory meanwhile.
  int count_run(std::uint64_t first, std::uint64_t n, GameResult& game, GameTally& tally) override {
    if (packed_) return count_packed(first, n, game, tally);
    for (std::uint64_t done = 0; done < n;) {
      const std::uint64_t part = std::min<std::uint64_t>(n - done, kStarted);
      std::size_t started = 0;
      for (std::uint64_t k = 0; k < part; ++k) {
        const std::uint64_t number = first + done + k;
        const std::span<const fastwar::Face> faces = walker_.deal(number);
        const Counts counts = plan_.paired ? counts_for(faces) : Counts::itself;
        if (counts == Counts::nothing) continue;
        Started& s = started_[started];
        s.number = number;
        s.pair = counts == Counts::pair;
        if (s.pair) std::copy(mirror_faces_.begin(), mirror_faces_.end(), s.mirror.begin());
        if (engine_.start(faces, memo_, s.ticket)) {
          ++started;
        } else {
          const fastwar::Result r = engine_.play(faces, return_order_seed(number));
          if (r.stopped) return ECANCELED;  // one deal a call: nothing counted
          add(s, r, game, tally);
        }
      }
      for (std::size_t k = 0; k < started; ++k)
        add(started_[k], engine_.finish(started_[k].ticket, memo_, kNeverEnding), game, tally);
      done += part;
    }
    return 0;
  }

  // count_run with the deals walked packed: each started from its hands
  // as the walker keeps them.
  int count_packed(std::uint64_t first, std::uint64_t n, GameResult& game, GameTally& tally) {
    const std::size_t cards = plan_.space.cards();
    for (std::uint64_t done = 0; done < n;) {
      const std::uint64_t part = std::min<std::uint64_t>(n - done, kStarted);
      std::size_t started = 0;
      for (std::uint64_t k = 0; k < part; ++k) {
        const std::uint64_t number = first + done + k;
        packed_->go(number);
        const std::uint64_t word = packed_->word();
        const std::uint64_t mirror = plan_.paired ? packed_->mirror(word) : 0;
        const Counts counts = plan_.paired ? counts_for(word, mirror) : Counts::itself;
        if (counts == Counts::nothing) continue;
        Started& s = started_[started];
        s.number = number;
        s.pair = counts == Counts::pair;
        s.mirror_word = mirror;
        const fastwar::PackedDeal deal{packed_->bits(),
                                       packed_->hand1(),
                                       packed_->hand2(),
                                       static_cast<unsigned>((cards + 1) / 2),
                                       static_cast<unsigned>(cards / 2),
                                       plan_.space.distinct()};
        if (engine_.start(deal, memo_, s.ticket)) {
          ++started;
        } else {
          packed_->faces_of(word, mirror_faces_);
          add(s, engine_.play(mirror_faces_, return_order_seed(number)), game, tally);
        }
      }
      for (std::size_t k = 0; k < started; ++k)
        add(started_[k], engine_.finish(started_[k].ticket, memo_, kNeverEnding), game, tally);
      done += part;
    }
    return 0;
  }

 private:
  enum class Counts { nothing, itself, pair };

  // counts_for of a packed deal's word and its mirror's.
  Counts counts_for(std::uint64_t word, std::uint64_t mirror) {
    if (mirror > word) {
      if (mirror > words_.last) return Counts::itself;
      if (!plan_.owes) return Counts::nothing;
      if (!owes_ || mirror > owed_word_) owed_word_ = mirror;
      owes_ = true;
      return Counts::nothing;
    }
    if (mirror == word || mirror < words_.first) return Counts::itself;
    return Counts::pair;
  }

  // What the deal of faces counts for (leaving its mirror in mirror_faces_).
  Counts counts_for(std::span<const fastwar::Face> faces) {
    for (std::size_t k = 0; k + 1 < faces.size(); k += 2) {
      mirror_faces_[k] = faces[k + 1];
      mirror_faces_[k + 1] = faces[k];
    }
    const std::size_t at = first_difference(mirror_faces_, faces);
    const int order = at == faces.size() ? 0 : mirror_faces_[at] < faces[at] ? -1 : 1;
    if (order > 0) {
      // The mirror counts for it, if within the numbers: it is owed till
      // then, or (cheaper to follow) till the last deal that starts as the
      // mirror does up to the pair in which it differs from the deal.
      if (compare(mirror_faces_, plan_.last) > 0) return Counts::itself;
      if (plan_.owes) note_owed(at + 2);
      return Counts::nothing;
    }
    if (order == 0 || compare(mirror_faces_, plan_.first) < 0) return Counts::itself;
    return Counts::pair;  // the later of a pair: itself and its mirror
  }

  // Notes the last deal that starts with the first `length` faces of
  // mirror_faces_ as owed, if it is after the one noted: a shorter start
  // of the same faces ends later.
  void note_owed(std::size_t length) {
    if (owes_) {
      const std::size_t common = std::min(length, owed_length_);
      const std::size_t k = first_difference(std::span(mirror_faces_).first(common),
                                             std::span(owed_faces_).first(common));
      const bool later = k < common ? mirror_faces_[k] > owed_faces_[k] : length < owed_length_;
      if (!later) return;
    }
    std::copy_n(mirror_faces_.begin(), length, owed_faces_.begin());
    owed_length_ = length;
    owes_ = true;
  }

  // The number of the owed deal noted (walked as faces), at most the last.
  std::uint64_t owed_number() {
    // Its start, then the deck's other faces from the highest down.
    std::vector<std::uint32_t> left(plan_.space.counts().begin(), plan_.space.counts().end());
    const std::span<const fastwar::Face> distinct = plan_.space.distinct();
    for (std::size_t k = 0; k < owed_length_; ++k)
      --left[std::find(distinct.begin(), distinct.end(), owed_faces_[k]) - distinct.begin()];
    std::size_t at = owed_length_;
    for (std::size_t f = distinct.size(); f-- > 0;) {
      for (std::uint32_t n = 0; n < left[f]; ++n) owed_faces_[at++] = distinct[f];
    }
    if (compare(owed_faces_, plan_.last) > 0) return plan_.last_number;
    return plan_.ranker ? plan_.ranker->rank(owed_faces_) : plan_.space.rank(owed_faces_);
  }

  // A deal that counts, started or played.
  struct Started {
    std::uint64_t number = 0;
    // Its mirror's faces (walked as faces) or word (walked packed), when pair.
    std::vector<fastwar::Face> mirror;
    std::uint64_t mirror_word = 0;
    bool pair = false;
    fastwar::MemoTicket ticket{};
  };

  // The number of s's mirror.
  std::uint64_t mirror_number(const Started& s) {
    std::span<const fastwar::Face> faces = s.mirror;
    if (packed_) {
      packed_->faces_of(s.mirror_word, mirror_faces_);
      faces = mirror_faces_;
    }
    return plan_.ranker ? plan_.ranker->rank(faces) : plan_.space.rank(faces);
  }
  static constexpr std::size_t kStarted = 16;
  // A count needs of a never-ending game only its cycle and period (the
  // tally counts the battles and wars of the games that end).
  static constexpr fastwar::NeverEnding kNeverEnding = fastwar::NeverEnding::cycle;
  static_assert(kStarted >= kShortGamesBatch);

  // Adds the deal s, whose game the engine has just played with result r
  // (and its mirror, for a pair), using game as room.
  void add(const Started& s, const fastwar::Result& r, GameResult& game, GameTally& tally) {
    game.number = s.number;
    game.seed = 0;
    game.outcome = r.outcome;
    game.battles = r.battles;
    game.wars = r.wars;
    game.period = r.period;
    if (!s.pair) {
      if (r.outcome == Outcome::never_ending || !game.cycle.empty())
        engine_.least_cycle_position(game.cycle, game.cycle_hand1);
      tally.add(game);
      return;
    }
    mirror_.seed = 0;
    mirror_.outcome = r.final_tie                     ? Outcome::player2
                      : r.outcome == Outcome::player1 ? Outcome::player2
                      : r.outcome == Outcome::player2 ? Outcome::player1
                                                      : r.outcome;
    // The mirror's number, ranked only when the tally keeps it.
    mirror_.number = tally.needs_number(mirror_.outcome, r.battles) ? mirror_number(s) : 0;
    mirror_.battles = r.battles;
    mirror_.wars = r.wars;
    mirror_.period = r.period;
    if (r.outcome == Outcome::never_ending || !game.cycle.empty() || !mirror_.cycle.empty()) {
      engine_.least_cycle_positions(game.cycle, game.cycle_hand1, mirror_.cycle,
                                    mirror_.cycle_hand1);
    }
    tally.add_mirrored(game, mirror_);
  }

  const MirrorPlan plan_;
  const std::uint64_t batch_;
  DealWalker walker_;
  fastwar::Engine engine_;
  fastwar::PositionMemo memo_;
  // When the deals are walked packed: the walker, and the words of the
  // plan's first and last deals.
  std::optional<PackedDealWalker> packed_;
  struct Words {
    std::uint64_t first, last;
  } words_{};
  // What the deals counted for nothing since take_owed wait for, when
  // owes_: the greatest of their mirrors' words (walked packed), or the
  // start, owed_length_ faces, of the last deal they may wait for.
  bool owes_ = false;
  std::uint64_t owed_word_ = 0;
  std::vector<fastwar::Face> owed_faces_;
  std::size_t owed_length_ = 0;
  std::vector<fastwar::Face> mirror_faces_;
  GameResult mirror_;
  Started started_[kStarted];
};

}  // namespace

bool MirroredDeals::applies(const DealSpace& space, const fastwar::Rules& rules) {
  return serves(space, rules) && space.cards() % 2 == 0;
}

bool MirroredDeals::serves(const DealSpace&, const fastwar::Rules& rules) {
  return rules.order != fastwar::ReturnOrder::shuffled;
}

MirroredDeals::MirroredDeals(const DealSpace& space, const fastwar::Rules& rules, Range pairs,
                             unsigned memo_bits, unsigned players, Range walked)
    : space_(space),
      rules_(rules),
      ranker_(DealRanker::of(space)),
      first_(space.cards()),
      last_(space.cards()),
      last_number_(pairs.last),
      owes_(space.cards() % 2 == 0 && walked.first > walked.last),
      memo_bits_(memo_bits != 0
                     ? memo_bits
                     : default_memo_bits(walked.first <= walked.last ? walked : pairs, 1)) {
  space.deal(pairs.first, first_);
  space.deal(pairs.last, last_);
  // Several players share one table: each finds what any has remembered,
  // and the table is zeroed once.
  if (players > 1) table_ = fastwar::PositionMemo::share(memo_bits_);
}

std::unique_ptr<GamePlayer> MirroredDeals::player() const {
  return std::make_unique<MirrorPlayer>(
      MirrorPlan{space_, ranker_, first_, last_, last_number_, space_.cards() % 2 == 0, owes_,
                 memo_bits_, table_},
      rules_);
}

std::unique_ptr<GamePlayer> AllDeals::player() const {
  return std::make_unique<DealPlayer>(space_, rules_);
}

std::uint64_t count_batch_for(std::size_t cards, const fastwar::Rules& rules) {
  return cards <= kShortGamesCards && rules.order != fastwar::ReturnOrder::shuffled
             ? kShortGamesBatch
             : 1;
}

std::uint64_t return_order_seed(std::uint64_t seed) { return SplitMix64::mix(~seed); }

int play_faces(fastwar::Engine& engine, std::span<const fastwar::Face> faces, std::uint64_t seed,
               GameResult& result) {
  const fastwar::Result r = engine.play(faces, return_order_seed(seed));
  if (r.stopped) return ECANCELED;
  result.outcome = r.outcome;
  result.battles = r.battles;
  result.wars = r.wars;
  result.period = r.period;
  if (r.outcome == fastwar::Outcome::never_ending) {
    engine.least_cycle_position(result.cycle, result.cycle_hand1);
  } else {
    result.cycle.clear();
    result.cycle_hand1 = 0;
  }
  return 0;
}

}  // namespace warlab
