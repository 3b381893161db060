#include "position_memo.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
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

}  // namespace

void PositionMemo::FreeLines::operator()(void* p) const { std::free(p); }

PositionMemo::PositionMemo(unsigned checkpoint, unsigned log2_entries)
    : checkpoint_(checkpoint), log2_entries_(log2_entries) {
  if (checkpoint < kMinCheckpoint || checkpoint > kMaxCheckpoint)
    throw std::invalid_argument("fastwar: memo checkpoint out of range");
  if (log2_entries < kMinLog2Entries || log2_entries > kMaxLog2Entries)
    throw std::invalid_argument("fastwar: memo size out of range");
}

void PositionMemo::serve(unsigned bits, std::size_t cards, const Face* faces, unsigned count,
                         const Rules& rules) {
  if (bits == bits_ && cards == cards_ && rules == rules_ &&
      std::equal(faces, faces + count, faces_.begin(), faces_.end()))
    return;
  const std::size_t lines = entries() / kBucket;
  if (!block_) {
    // calloc leaves a large block to the system's zero pages, touched only
    // where entries are written; room for the alignment to a huge page,
    // which the table asks for, since its lines are reached at random.
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    const std::size_t bytes = lines * sizeof(Line);
    const std::size_t align = bytes >= kHugePage ? kHugePage : alignof(Line);
    void* const p = std::calloc(1, bytes + align);
    if (p == nullptr) throw std::bad_alloc();
    block_.reset(p);
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    lines_ = reinterpret_cast<Line*>((address + align - 1) & ~std::uintptr_t{align - 1});
#ifdef MADV_HUGEPAGE
    if (align == kHugePage) madvise(lines_, bytes - bytes % kHugePage, MADV_HUGEPAGE);
#endif
  } else {
    std::fill(lines_, lines_ + lines, Line{});
  }
  faces_.assign(faces, faces + count);
  rank_faces_.fill(std::numeric_limits<Face>::max());
  std::copy(faces, faces + std::min<std::size_t>(count, rank_faces_.size()), rank_faces_.begin());
  ++generation_;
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
  __builtin_prefetch(line);
  return line;
}

bool PositionMemo::find(const Line* at, const Key& key, Rest& rest) {
  ++lookups_;
  // The table is this memo's own: the line is written through it.
  Line& line = lines_[at - lines_];
  for (Entry& e : line.entry) {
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
  // A full line: any of the four, by bits of the key that chose no line.
  pending_entry_ = &line.entry[(key.cards ^ key.cards >> 17 ^ sizes_of(key)) & (kBucket - 1)];
  for (Entry& e : line.entry) {
    if ((e.rest & kSizeMask) == 0) {
      pending_entry_ = &e;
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
  if ((e.rest & kSizeMask) != 0) ++replaced_;
  e.cards = pending_.cards;
  e.rest = sizes_of(pending_) | outcome << kOutcomeShift |
           std::uint64_t{rest.final_tie} << kTieShift | battles << kBattlesShift |
           rest.wars << kWarsShift;
}

std::uint32_t PositionMemo::cycle_index(Cycle&& c) {
  std::pair<std::size_t, std::vector<Face>> key{c.hand1, c.faces};
  if (const auto at = cycle_of_.find(key); at != cycle_of_.end()) return at->second;
  const auto index = static_cast<std::uint32_t>(cycles_.size());
  cycles_.push_back(std::move(c));
  try {
    cycle_of_.emplace(std::move(key), index);
  } catch (...) {
    cycles_.pop_back();
    throw;
  }
  return index;
}

}  // namespace fastwar
