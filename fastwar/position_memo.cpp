#include "position_memo.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>

#include <sys/mman.h>

#include "random.h"

namespace fastwar {

namespace {

constexpr unsigned kSize2Shift = 6;
constexpr unsigned kOutcomeShift = 12;
constexpr unsigned kTieShift = 14;
constexpr unsigned kBattlesShift = 15;
constexpr unsigned kWarsShift = 40;
constexpr std::uint64_t kSizeMask = 63;
constexpr std::uint64_t kSizesMask = (std::uint64_t{1} << kOutcomeShift) - 1;

std::uint64_t sizes_of(const PositionMemo::Key& key) {
  return key.size1 | std::uint64_t{key.size2} << kSize2Shift;
}
constexpr std::uint64_t kBattlesMask = (std::uint64_t{1} << (kWarsShift - kBattlesShift)) - 1;
constexpr std::uint64_t kWarsMask = (std::uint64_t{1} << (64 - kWarsShift)) - 1;

std::uint64_t load(const std::uint64_t& x) {
  return std::atomic_ref(const_cast<std::uint64_t&>(x)).load(std::memory_order_relaxed);
}
void store(std::uint64_t& x, std::uint64_t v) {
  std::atomic_ref(x).store(v, std::memory_order_relaxed);
}

}  // namespace

// The positions known to lie on cycles: slots of a key's cards and a
// word, 0 for an empty slot, else bit 63 set, the key's sizes in bits 0-11,
// the entry's index in 12-35 and its mirror's in 36-59. Found by the key's
// hash, then the slots after it. The mutex guards the writes, which only
// fill empty slots, each its cards first and then its word (release), so
// that a reader that sees the word (acquire) sees the cards.
struct PositionMemo::CyclePoints {
  struct Slot {
    std::uint64_t cards;
    std::uint64_t word;
  };
  static constexpr std::size_t kSlots = std::size_t{1} << kLog2CyclePoints;
  static constexpr std::size_t kRoom = kSlots / 2;

  std::mutex mutex;
  std::unique_ptr<void, FreeLines> block;
  std::atomic<Slot*> slots{nullptr};
  std::size_t used = 0;

  // Not while another thread looks up.
  void clear() {
    const std::lock_guard lock(mutex);
    slots.store(nullptr, std::memory_order_relaxed);
    block.reset();
    used = 0;
  }
};

namespace {

constexpr unsigned kPointIndexShift = 12;
constexpr unsigned kPointMirrorShift = 36;
constexpr std::uint64_t kPointIndexMask = (std::uint64_t{1} << 24) - 1;
constexpr std::uint64_t kPointUsed = std::uint64_t{1} << 63;

// A point's first slot: the high bits of the key times another odd
// constant than the memo's lines.
std::size_t point_slot(const PositionMemo::Key& key) {
  constexpr std::uint64_t kOdd = 0xD6E8FEB86659FD93u;
  return static_cast<std::size_t>(((key.cards ^ sizes_of(key) << 52) * kOdd) >>
                                  (64 - PositionMemo::kLog2CyclePoints));
}

}  // namespace

// The table and the cycles that the memos of several threads share. The
// mutex guards the block, the deck served and the cycles; each line is
// read and written under its own sequence lock (sequence_of), its words
// as atomics.
struct PositionMemo::Shared {
  explicit Shared(unsigned log2) : log2_entries(log2) {}
  const unsigned log2_entries;
  std::mutex mutex;
  std::unique_ptr<void, FreeLines> block;
  Line* lines = nullptr;  // null until the first serve
  unsigned bits = 0;
  std::size_t cards = 0;
  std::vector<Face> faces;
  Rules rules;
  std::uint64_t generation = 0;
  std::deque<Cycle> cycles;
  std::map<std::pair<std::size_t, std::vector<Face>>, std::uint32_t> cycle_of;
  std::shared_ptr<CyclePoints> points = std::make_shared<CyclePoints>();
};

void PositionMemo::FreeLines::operator()(void* p) const { std::free(p); }

PositionMemo::PositionMemo(unsigned checkpoint, unsigned log2_entries)
    : checkpoint_(checkpoint),
      log2_entries_(log2_entries),
      points_(std::make_shared<CyclePoints>()) {
  if (checkpoint < kMinCheckpoint || checkpoint > kMaxCheckpoint)
    throw std::invalid_argument("fastwar: memo checkpoint out of range");
  if (log2_entries < kMinLog2Entries || log2_entries > kMaxLog2Entries)
    throw std::invalid_argument("fastwar: memo size out of range");
}

std::shared_ptr<PositionMemo::Shared> PositionMemo::share(unsigned log2_entries) {
  if (log2_entries < kMinLog2Entries || log2_entries > kMaxLog2Entries)
    throw std::invalid_argument("fastwar: memo size out of range");
  return std::make_shared<Shared>(log2_entries);
}

PositionMemo::PositionMemo(unsigned checkpoint, std::shared_ptr<Shared> shared)
    : checkpoint_(checkpoint),
      log2_entries_(shared ? shared->log2_entries : 0),
      shared_(std::move(shared)) {
  if (checkpoint < kMinCheckpoint || checkpoint > kMaxCheckpoint)
    throw std::invalid_argument("fastwar: memo checkpoint out of range");
  if (!shared_) throw std::invalid_argument("fastwar: no shared memo");
  points_ = shared_->points;
}

void PositionMemo::allocate(std::unique_ptr<void, FreeLines>& block, Line*& lines,
                            std::size_t count) {
  // calloc leaves a large block to the system's zero pages, touched only
  // where entries are written; room for the alignment to a huge page,
  // which the table asks for, since its lines are reached at random.
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  const std::size_t bytes = count * sizeof(Line);
  const std::size_t align = bytes >= kHugePage ? kHugePage : alignof(Line);
  void* const p = std::calloc(1, bytes + align);
  if (p == nullptr) throw std::bad_alloc();
  block.reset(p);
  const auto address = reinterpret_cast<std::uintptr_t>(p);
  lines = reinterpret_cast<Line*>((address + align - 1) & ~std::uintptr_t{align - 1});
#ifdef MADV_HUGEPAGE
  if (align == kHugePage) madvise(lines, bytes - bytes % kHugePage, MADV_HUGEPAGE);
#endif
}

void PositionMemo::serve(unsigned bits, std::size_t cards, const Face* faces, unsigned count,
                         const Rules& rules) {
  if (bits == bits_ && cards == cards_ && rules == rules_ &&
      std::equal(faces, faces + count, faces_.begin(), faces_.end()))
    return;
  const std::size_t lines = entries() / kBucket;
  if (shared_) {
    // The table serves the deck already when another thread's memo served
    // it first; else it is made, or emptied, for it.
    Shared& t = *shared_;
    std::lock_guard lock(t.mutex);
    if (t.lines == nullptr || bits != t.bits || cards != t.cards || !(rules == t.rules) ||
        !std::equal(faces, faces + count, t.faces.begin(), t.faces.end())) {
      if (t.lines == nullptr) {
        allocate(t.block, t.lines, lines);
      } else {
        std::fill(t.lines, t.lines + lines, Line{});
      }
      t.bits = bits;
      t.cards = cards;
      t.faces.assign(faces, faces + count);
      t.rules = rules;
      ++t.generation;
      t.cycles.clear();
      t.cycle_of.clear();
      t.points->clear();
    }
    lines_ = t.lines;
    generation_ = t.generation;
  } else {
    if (!block_) {
      allocate(block_, lines_, lines);
    } else {
      std::fill(lines_, lines_ + lines, Line{});
    }
    points_->clear();
  }
  seen_.clear();
  faces_.assign(faces, faces + count);
  rank_faces_.fill(std::numeric_limits<Face>::max());
  std::copy(faces, faces + std::min<std::size_t>(count, rank_faces_.size()), rank_faces_.begin());
  if (!shared_) ++generation_;
  bits_ = bits;
  cards_ = cards;
  rules_ = rules;
  cycles_.clear();
  cycle_of_.clear();
  pending_entry_ = nullptr;
}

// The line is chosen by the high bits of the key times an odd constant, in
// which every bit of the key counts (the sizes may overlap the cards: an
// entry holds the whole key).
const PositionMemo::Line* PositionMemo::fetch(const Key& key) const {
  const std::uint64_t h = (key.cards ^ sizes_of(key) << 52) * SplitMix64::kGamma;
  const Line* const line = &lines_[h >> (64 - (log2_entries_ - 2))];
  // A shared line is fetched to be written: a miss takes its lock.
  if (shared_) {
    __builtin_prefetch(line, 1);
  } else {
    __builtin_prefetch(line);
  }
  return line;
}

bool PositionMemo::find(const Line* at, const Key& key, Rest& rest) {
  ++lookups_;
  // The line is written through the table, the memo's own or shared; a
  // shared one is looked at in a copy, taken whole between two writes.
  Line& line = lines_[at - lines_];
  Line copy;
  const Line* scan = &line;
  const unsigned bucket = entries_a_line();
  if (shared_) {
    const std::atomic_ref<std::uint64_t> sequence = sequence_of(line);
    scan = &copy;
    for (;;) {
      const std::uint64_t before = sequence.load(std::memory_order_acquire);
      for (unsigned k = 0; k < bucket; ++k) {
        copy.entry[k].cards = load(line.entry[k].cards);
        copy.entry[k].rest = load(line.entry[k].rest);
      }
      std::atomic_thread_fence(std::memory_order_acquire);
      if ((before & 1) == 0 && sequence.load(std::memory_order_relaxed) == before) break;
      __builtin_ia32_pause();
    }
  }
  for (unsigned k = 0; k < bucket; ++k) {
    const Entry& e = scan->entry[k];
    if (e.cards == key.cards && (e.rest & kSizesMask) == sizes_of(key)) {
      ++hits_;
      const auto outcome = static_cast<unsigned>(e.rest >> kOutcomeShift & 3);
      rest.outcome = outcome == 0   ? Outcome::player1
                     : outcome == 1 ? Outcome::player2
                     : outcome == 2 ? Outcome::never_ending
                                    : Outcome::drawn;
      rest.final_tie = (e.rest >> kTieShift & 1) != 0;
      const std::uint64_t battles = e.rest >> kBattlesShift & kBattlesMask;
      const std::uint64_t wars = e.rest >> kWarsShift & kWarsMask;
      rest.battles = rest.outcome == Outcome::never_ending ? 0 : battles;
      rest.wars = wars;
      rest.cycle = rest.outcome == Outcome::never_ending ? static_cast<std::uint32_t>(battles) : 0;
      pending_entry_ = nullptr;
      return true;
    }
  }
  pending_ = key;
  pending_line_ = &line;
  // A full line: any of its entries, by bits of the key that chose no line.
  pending_entry_ = &line.entry[(key.cards ^ key.cards >> 17 ^ sizes_of(key)) % bucket];
  for (unsigned k = 0; k < bucket; ++k) {
    if ((scan->entry[k].rest & kSizeMask) == 0) {
      pending_entry_ = &line.entry[k];
      break;
    }
  }
  return false;
}

void PositionMemo::remember(const Rest& rest) {
  if (pending_entry_ == nullptr) return;
  Entry& e = *pending_entry_;
  pending_entry_ = nullptr;
  const std::uint64_t battles = rest.outcome == Outcome::never_ending ? rest.cycle : rest.battles;
  if (battles > kBattlesMask || rest.wars > kWarsMask || pending_.size1 > kSizeMask ||
      pending_.size2 > kSizeMask)
    return;
  const std::uint64_t outcome = rest.outcome == Outcome::player1        ? 0
                                : rest.outcome == Outcome::player2      ? 1
                                : rest.outcome == Outcome::never_ending ? 2
                                                                        : 3;
  const std::uint64_t word = sizes_of(pending_) | outcome << kOutcomeShift |
                             std::uint64_t{rest.final_tie} << kTieShift | battles << kBattlesShift |
                             rest.wars << kWarsShift;
  if (!shared_) {
    if ((e.rest & kSizeMask) != 0) ++replaced_;
    e.cards = pending_.cards;
    e.rest = word;
    return;
  }
  const std::atomic_ref<std::uint64_t> sequence = sequence_of(*pending_line_);
  std::uint64_t count = sequence.load(std::memory_order_relaxed);
  for (;;) {
    if ((count & 1) == 0 &&
        sequence.compare_exchange_weak(count, count + 1, std::memory_order_acquire))
      break;
    __builtin_ia32_pause();
    count = sequence.load(std::memory_order_relaxed);
  }
  std::atomic_thread_fence(std::memory_order_release);
  if ((load(e.rest) & kSizeMask) != 0) ++replaced_;
  store(e.cards, pending_.cards);
  store(e.rest, word);
  sequence.store(count + 2, std::memory_order_release);
}

std::uint32_t PositionMemo::cycle_index(Cycle&& c, bool* added) {
  std::unique_lock<std::mutex> lock;
  if (shared_) lock = std::unique_lock(shared_->mutex);
  auto& cycles = shared_ ? shared_->cycles : cycles_;
  auto& cycle_of = shared_ ? shared_->cycle_of : cycle_of_;
  if (added) *added = false;
  std::pair<std::size_t, std::vector<Face>> key{c.hand1, c.faces};
  if (const auto at = cycle_of.find(key); at != cycle_of.end()) return at->second;
  const auto index = static_cast<std::uint32_t>(cycles.size());
  cycles.push_back(std::move(c));
  try {
    cycle_of.emplace(std::move(key), index);
  } catch (...) {
    cycles.pop_back();
    throw;
  }
  if (added) *added = true;
  return index;
}

const PositionMemo::Cycle& PositionMemo::cycle(std::uint32_t index) const {
  if (!shared_) return cycles_[index];
  if (index < seen_.size() && seen_[index] != nullptr) return *seen_[index];
  // A deque's elements stay where they are as it grows.
  const std::lock_guard lock(shared_->mutex);
  const Cycle* const c = &shared_->cycles[index];
  if (index >= seen_.size()) seen_.resize(std::size_t{index} + 1, nullptr);
  seen_[index] = c;
  return *c;
}

bool PositionMemo::has_cycle_points() const {
  return points_->slots.load(std::memory_order_acquire) != nullptr;
}

bool PositionMemo::cycle_point(const Key& key, CyclePoint& point) const {
  CyclePoints::Slot* const slots = points_->slots.load(std::memory_order_acquire);
  if (slots == nullptr) return false;
  const std::uint64_t sizes = sizes_of(key);
  std::size_t at = point_slot(key);
  for (std::size_t probe = 0; probe < CyclePoints::kSlots; ++probe) {
    const std::uint64_t word = std::atomic_ref(slots[at].word).load(std::memory_order_acquire);
    if (word == 0) return false;
    if ((word & kSizesMask) == sizes && load(slots[at].cards) == key.cards) {
      point.index = static_cast<std::uint32_t>(word >> kPointIndexShift & kPointIndexMask);
      point.mirror_index = static_cast<std::uint32_t>(word >> kPointMirrorShift & kPointIndexMask);
      ++points_found_;
      return true;
    }
    at = (at + 1) & (CyclePoints::kSlots - 1);
  }
  return false;
}

std::size_t PositionMemo::cycle_point_room() const {
  const std::lock_guard lock(points_->mutex);
  return CyclePoints::kRoom - points_->used;
}

void PositionMemo::add_cycle_points(std::span<const PointOf> points) {
  CyclePoints& t = *points_;
  const std::lock_guard lock(t.mutex);
  CyclePoints::Slot* slots = t.slots.load(std::memory_order_relaxed);
  if (slots == nullptr && !points.empty()) {
    // As the memo's table, left to the system's zero pages until written.
    void* const p = std::calloc(CyclePoints::kSlots, sizeof(CyclePoints::Slot));
    if (p == nullptr) throw std::bad_alloc();
    t.block.reset(p);
    slots = static_cast<CyclePoints::Slot*>(p);
    t.slots.store(slots, std::memory_order_release);
  }
  for (const PointOf& p : points) {
    if (t.used == CyclePoints::kRoom) break;
    if (p.point.index > kPointIndexMask || p.point.mirror_index > kPointIndexMask ||
        p.key.size1 > kSizeMask || p.key.size2 > kSizeMask)
      continue;
    const std::uint64_t word = kPointUsed | sizes_of(p.key) |
                               std::uint64_t{p.point.index} << kPointIndexShift |
                               std::uint64_t{p.point.mirror_index} << kPointMirrorShift;
    // Below half full, an empty slot comes within the table.
    std::size_t at = point_slot(p.key);
    for (;;) {
      const std::uint64_t there = load(slots[at].word);
      if (there == 0) {
        store(slots[at].cards, p.key.cards);
        std::atomic_ref(slots[at].word).store(word, std::memory_order_release);
        ++t.used;
        break;
      }
      if ((there & kSizesMask) == sizes_of(p.key) && load(slots[at].cards) == p.key.cards) break;
      at = (at + 1) & (CyclePoints::kSlots - 1);
    }
  }
}

std::atomic_ref<std::uint64_t> PositionMemo::sequence_of(Line& line) {
  return std::atomic_ref<std::uint64_t>(line.entry[kBucket - 1].cards);
}

}  // namespace fastwar
