// The whole result of a run, or of a shard of one: what was run, which
// numbers were played, and everything the summary needs, kept exactly so
// that the results of the shards of a run merge into the result of the
// whole run. Saved and read back as JSON (the format is in warplay(1)).
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "results/run_setup.h"
#include "results/tally.h"

namespace warlab {

// A cycle of positions that a game that never ends goes through, named by
// its least position: hand 1's faces then hand 2's, the first hand1 of them
// hand 1's, compared hand 1 first, then hand 2, each as a sequence.
struct CycleKey {
  std::vector<fastwar::Face> hand1;
  std::vector<fastwar::Face> hand2;
  auto operator<=>(const CycleKey&) const = default;
};

struct CycleEntry {
  std::uint64_t period = 0;  // battles per turn of the cycle
  std::uint64_t games = 0;   // games or deals that fall into it
};

class CycleCatalogue {
 public:
  void add(const GameResult& game);
  void add(const CycleKey& key, const CycleEntry& entry);
  void merge(const CycleCatalogue& other);
  const std::map<CycleKey, CycleEntry>& cycles() const { return cycles_; }

 private:
  std::map<CycleKey, CycleEntry> cycles_;
};

// The version of the JSON results that to_json writes. Version 2 writes
// seeds as decimal strings; version 1 wrote them as numbers. from_json
// reads both.
inline constexpr int kResultFormatVersion = 2;

// How a run was stopped, if it was.
struct Stop {
  bool interrupted = false;         // the stop flag ended it after the covered numbers
  std::uint64_t planned_first = 1;  // the first number it was to play
  std::uint64_t planned_last = 0;   // the last number it was to play
  // The whole command that finishes an interrupted run, as the summary
  // shows it; empty: the summary names the numbers left instead.
  std::string resume;
};

struct RunResult {
  RunSetup setup;
  // The numbers played, in increasing order, disjoint and not adjacent.
  // Under the mirrors layout, the numbers of the later deals of the mirror
  // pairs played (and of the deals without a mirror in the run): a deal is
  // covered when its pair's later deal is.
  std::vector<Range> covered;
  // How the run was split (Layout), and under mirrors the shard I/N that
  // played it (0/0 for a merge of shards). The JSON names the layout only
  // under mirrors, and then only for a shard or an incomplete merge: a
  // complete merge is the same result as the whole run played at once.
  Layout layout = Layout::ranges;
  std::uint64_t shard = 0;
  std::uint64_t shards = 0;
  Tally tally;
  CycleCatalogue cycles;
  // Of a merge of the parts that were there (merge_results with partial):
  // some numbers of the run's range are missing from covered.
  bool partial = false;
  // The JSON format version of a result read back (from_json); a result
  // made here has the current one, in which to_json writes.
  int format_version = kResultFormatVersion;

  // Whether every number of the run's range was played.
  bool complete() const;
};

// The result as a JSON document (ends with a newline); the same result
// always gives the same bytes. program names what wrote it ("warplay
// 0.1.0"): the document's "program", which a reader does not read.
std::string to_json(const RunResult& result, std::string_view program);

// Reads a result written by to_json. On failure returns nothing and sets
// why.
std::optional<RunResult> from_json(const std::string& text, std::string& why);

// Merges results of parts of one run: every part must be of the same run
// and layout (the merge has no shard, and is of the ranges layout when
// whole),
// the parts may not overlap, and together they must cover the run's whole
// range (or, for a run resumed with --first, the union of the ranges).
// names name the parts in messages. On failure returns nothing and sets
// why, naming what differs.
// With missing given, numbers that no part covers are allowed: they are
// listed in missing, and the result is marked partial when there are any.
// Parts of different format versions are refused.
std::optional<RunResult> merge_results(const std::vector<RunResult>& parts,
                                       const std::vector<std::string>& names, std::string& why,
                                       std::vector<Range>* missing = nullptr);

}  // namespace warlab
