// Remembered positions of packed games: a bounded table from the position
// a game reaches after a fixed number of battles (the checkpoint) to the
// rest of that game, which depends on the position alone. An enumeration
// of the deals of a small deck brings many deals to one position after a
// few battles (of the 4 x 4 deck's deals still playing after 16 battles,
// about ten a position), so that Engine::play with a memo plays most games
// only up to the checkpoint.
//
// What a position's rest is: the battles and wars after the checkpoint, the
// outcome and whether it ended on the final tie; for a game that never
// ends, the least positions of its cycle and of the mirror cycle (kept once
// a cycle in a list). Not the battle at which a never-ending game is stopped:
// the watch of a packed game saves positions counted from the deal, so that
// two deals reaching one position are stopped at different battles; such a
// game is played again from its deal (see Engine::play).
//
// A position and its mirror (the hands exchanged) share an entry, since
// under rules that treat the players alike (every order but the shuffled)
// the game from the mirror is the same game with the players' roles
// exchanged: the same battles, wars and period, the winner mirrored but
// for the final tie, which player 2 wins both ways.
//
// Under the discard rule cards leave the game, so that a position holds
// the deck's cards or fewer: a key holds both hands' sizes.
//
// Costs. The table is allocated at the first lookup, zeroed by the system
// page by page as it is touched: 2^log2_entries entries of 16 bytes, four
// to a line of 64 bytes (a position's line, chosen by a hash, holds it in
// any of its four entries, three in a shared table; a new position
// replaces one of a full line).
// The list of cycles grows by one entry a distinct cycle. One memo serves
// one deck under one rule set: a game of other faces, another size or
// other rules empties it first.
//
// Shared. The memos of the threads of one run may share one table and one
// list of cycles (PositionMemo::share), so that a position remembered by
// one thread is found by all, and the table is allocated and zeroed once:
// each thread has a memo of its own (not safe for two threads at once)
// over the shared table. A line of a shared table holds three entries and
// the line's sequence count, in place of a fourth: even while no thread
// writes the line, odd while one does. A lookup copies the line between
// two reads of the same even count; a write takes the line's sequence lock
// (makes the count odd), writes, and makes it even. So a write touches
// only the line it writes. (With the locks on lines of their own, each
// write waited for its lock's line, which other threads had read: a
// seventh of the time of 8 jobs on a shard of 5 x 4, against under a
// hundredth on one job.) A new cycle, and the first serve, take a mutex.
// Two threads that miss one position at once may both write it (the same
// rest, in two entries of its line). Every memo of a table must serve the
// same deck and rules (a memo that serves another empties the table).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "engine.h"

namespace fastwar {

class PositionMemo {
 public:
  // Battles a game plays before its position is looked up.
  static constexpr unsigned kMinCheckpoint = 1;
  static constexpr unsigned kMaxCheckpoint = 126;  // below the packed watch's start
  static constexpr unsigned kMinLog2Entries = 3;   // two lines
  static constexpr unsigned kMaxLog2Entries = 32;

  // Throws std::invalid_argument when checkpoint or log2_entries is
  // outside the bounds above.
  PositionMemo(unsigned checkpoint, unsigned log2_entries);

  // A table of 2^log2_entries entries and a list of cycles for memos of
  // several threads to share (allocated at the first serve of any of
  // them); std::invalid_argument as above.
  struct Shared;
  static std::shared_ptr<Shared> share(unsigned log2_entries);
  // A memo of one thread over shared (not null), which it keeps alive.
  PositionMemo(unsigned checkpoint, std::shared_ptr<Shared> shared);
  bool shared() const { return shared_ != nullptr; }

  unsigned checkpoint() const { return checkpoint_; }
  std::size_t entries() const { return std::size_t{1} << log2_entries_; }

  // Games looked up at the checkpoint, those found, and positions written
  // over another's entry.
  std::uint64_t lookups() const { return lookups_; }
  std::uint64_t hits() const { return hits_; }
  std::uint64_t replaced() const { return replaced_; }

  // The least positions of a cycle: hand 1's faces then hand 2's, the
  // first hand1 of them hand 1's; the cycle's and the mirror cycle's.
  struct Cycle {
    std::vector<Face> faces;
    std::size_t hand1 = 0;
    std::vector<Face> mirror;
    std::size_t mirror_hand1 = 0;
    std::uint64_t period = 0;  // battles a turn
  };

  // What the engine reads and writes of the table.

  // A position as a key: the cards of hand 1 then hand 2, kBits bits each
  // from the lowest bits on, and both hands' sizes.
  struct Key {
    std::uint64_t cards;
    unsigned size1, size2;
  };

  // The rest of a game from a position.
  struct Rest {
    Outcome outcome;  // player1, player2, drawn or never_ending
    bool final_tie;
    std::uint64_t battles;  // after the checkpoint; of a never-ending game, 0
    std::uint64_t wars;     // after the checkpoint; of a never-ending game, 0
    std::uint32_t cycle;    // of a never-ending game, its index in the list
  };

  struct Line;  // four entries, defined below

  // Makes the memo serve games of `cards` cards packed `bits` bits a card
  // whose ranks stand for faces[0..count-1], played under rules, emptying
  // it if it served others (which ends every MemoTicket of the deck
  // before); allocates the table at the first call (std::bad_alloc).
  void serve(unsigned bits, std::size_t cards, const Face* faces, unsigned count,
             const Rules& rules);
  // The faces of the ranks of the deck served, and a count of the decks
  // served so far, which a ticket keeps.
  const std::vector<Face>& faces() const { return faces_; }
  // The same, then the greatest Face up to 16 entries: what a rank of up
  // to four bits stands for.
  const Face* rank_faces() const { return rank_faces_.data(); }
  std::uint64_t generation() const { return generation_; }

  // The line that key's entry is in, asked of memory ahead of its use.
  const Line* fetch(const Key& key) const;
  // Looks key up in its line; true with its rest in rest when found.
  // Otherwise the next remember() writes key's entry.
  bool find(const Line* line, const Key& key, Rest& rest);
  // Remembers the rest of the position last looked up and not found; a rest
  // whose counts do not fit an entry is not remembered.
  void remember(const Rest& rest);

  // The cycle list: the index of cycle c, added if new (std::bad_alloc),
  // and whether it was added in *added when not null.
  std::uint32_t cycle_index(Cycle&& c, bool* added = nullptr);
  // A cycle of the list, which stays where it is until the memo serves
  // another deck.
  const Cycle& cycle(std::uint32_t index) const;

  // Positions known to lie on a cycle of the list: a key's cycle is the
  // list's entry index (the position as the key holds it lies on that
  // entry's faces), and mirror_index is the entry of the mirror cycle (the
  // same entry for a cycle that is its own mirror). A game asked for its
  // cycle only (NeverEnding::cycle) is given up at such a position. A
  // table of 2^kLog2CyclePoints slots of 16 bytes, allocated (calloc) at
  // the first cycle told, shared as the memo's table is, and filled to
  // half at most; positions beyond are not kept.
  struct CyclePoint {
    std::uint32_t index, mirror_index;
  };
  struct PointOf {
    Key key;
    CyclePoint point;
  };
  static constexpr unsigned kLog2CyclePoints = 21;
  // The least period of a cycle whose positions the engine tells: Brent's
  // watch stops a game of a shorter cycle within a few hundred battles of
  // reaching it anyway, and a table without points costs no look (the 5 x 4
  // deck's 20,118 cycles under the default rules are of at most 100).
  static constexpr std::uint64_t kLeastPointedPeriod = 256;
  // Whether any position is known; then cycle_point looks key up. Either
  // may be called by the threads of a shared table while another adds.
  bool has_cycle_points() const;
  bool cycle_point(const Key& key, CyclePoint& point) const;
  // Keys cycle_point found.
  std::uint64_t cycle_points_found() const { return points_found_; }
  // How many positions more the table takes, and adds points (skipping
  // those beyond its room, and cycles of an index of 2^24 or more).
  std::size_t cycle_point_room() const;
  void add_cycle_points(std::span<const PointOf> points);

 private:
  struct Entry {
    std::uint64_t cards;
    // Bits 0-5 hand 1's size (0: an empty entry), 6-11 hand 2's, 12-13 the
    // outcome (0 player 1, 1 player 2, 2 never ending, 3 drawn), 14 the
    // final tie, 15-39 the battles after the checkpoint (of a never-ending
    // game, the cycle's index), 40-63 the wars.
    std::uint64_t rest;
  };
  static constexpr unsigned kBucket = 4;  // entries a line

 public:
  struct alignas(64) Line {
    Entry entry[kBucket];
  };

 private:
  struct FreeLines {
    void operator()(void* p) const;
  };
  struct CyclePoints;  // the table of cycle points

  // The sequence count of a line of a shared table: its last entry's cards.
  static std::atomic_ref<std::uint64_t> sequence_of(Line& line);
  // The entries a line holds: all of them in an own table, all but the
  // sequence count in a shared one.
  unsigned entries_a_line() const { return shared_ ? kBucket - 1 : kBucket; }
  // Makes the table's block and its lines (std::bad_alloc).
  static void allocate(std::unique_ptr<void, FreeLines>& block, Line*& lines, std::size_t count);

  unsigned checkpoint_;
  unsigned log2_entries_;
  std::unique_ptr<void, FreeLines> block_;  // the allocation, lines_ aligned within it (own table)
  Line* lines_ = nullptr;                   // the own table's, or the shared one's once served
  std::shared_ptr<Shared> shared_;          // null: the table and cycles are this memo's own
  // The deck served: bits a card, cards, its faces.
  unsigned bits_ = 0;
  std::size_t cards_ = 0;
  std::vector<Face> faces_;
  Rules rules_;
  std::array<Face, 16> rank_faces_{};
  std::uint64_t generation_ = 0;
  // The position last looked up and not found.
  Key pending_{0, 0, 0};
  Entry* pending_entry_ = nullptr;  // where it goes
  Line* pending_line_ = nullptr;    // its line
  std::uint64_t lookups_ = 0;
  std::uint64_t hits_ = 0;
  std::uint64_t replaced_ = 0;
  mutable std::uint64_t points_found_ = 0;
  std::deque<Cycle> cycles_;
  // A cycle's index by its hand 1's size and its faces.
  std::map<std::pair<std::size_t, std::vector<Face>>, std::uint32_t> cycle_of_;
  // The shared list's cycles this memo has looked at, by index (null: not
  // yet), so that cycle() takes the shared mutex once a cycle.
  mutable std::vector<const Cycle*> seen_;
  // The table of cycle points, this memo's own or the shared one's.
  std::shared_ptr<CyclePoints> points_;
};

// A deal already packed as the engine packs a small deck (packed.h): each
// face replaced by its rank among the deck's distinct faces (faces, in
// increasing order, rank k standing for faces[k]), hand 1's size1 ranks
// and hand 2's size2, bits bits each from the lowest bits on, the bits
// above them 0.
struct PackedDeal {
  unsigned bits;
  std::uint64_t hand1, hand2;
  unsigned size1, size2;
  std::span<const Face> faces;
};

// A game started through the memo (Engine::start), up to the checkpoint,
// and not yet finished (Engine::finish).
struct MemoTicket {
  unsigned bits;                 // a card's
  std::uint64_t dealt1, dealt2;  // the dealt hands, packed
  unsigned dealt_size1, dealt_size2;
  std::uint64_t hand1, hand2;  // the hands at the checkpoint
  unsigned size1, size2;
  Result first;           // of the battles up to the checkpoint; the whole game's when it ended
  PositionMemo::Key key;  // of the position at the checkpoint, when the game goes on
  bool mirrored;          // key is the mirror's
  const PositionMemo::Line* line;  // key's line, fetched ahead
  std::uint64_t generation;        // the memo's deck when it started
};

}  // namespace fastwar
