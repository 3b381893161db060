// The per-game records of a run held in memory, one column a CSV field, so
// that Python sees them as arrays: no object per game, and no copy when they
// are handed over (the arrays take the columns' storage). Written back as
// CSV through warlab's own RecordsOutput, so the bytes are warplay's.
//
// Costs. The collector reserves every column for the run's count() games
// before the first one, so that taking a game never allocates: 41 bytes a
// game (five 8-byte columns and a 1-byte winner), plus the cards of a deal
// (1 byte a card, 4 for faces outside 0..255) for a run of every deal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decks/deals.h"
#include "outputs/outputs.h"
#include "results/run_setup.h"
#include "runs/run.h"

namespace warplay_py {

// The columns of the records: game (or deal) number, its seed (games) or
// faces (deals), winner (the outcome's enumerator value, which is its row in
// warlab::kOutcomes), battles, wars, and the period of a game that never
// ends (0 for any other).
struct RecordColumns {
  bool deals = false;  // a run of every deal: faces instead of seed
  bool narrow = true;  // deals: faces in faces8, else in faces32
  std::vector<std::uint64_t> number;
  std::vector<std::uint64_t> seed;    // games only
  std::vector<std::uint8_t> faces8;   // deals whose faces are all in 0..255: cards a row
  std::vector<std::int32_t> faces32;  // deals of other faces: cards a row
  std::size_t cards = 0;              // faces a row (deals)
  std::vector<std::uint8_t> winner;
  std::vector<std::uint64_t> battles;
  std::vector<std::uint64_t> wars;
  std::vector<std::uint64_t> period;
};

// Whether a run of every deal of these cards keeps its faces one byte each.
bool faces_fit_a_byte(const std::vector<card>& deck);

// The bytes the records of count games of a run of this kind take (for a
// refusal that says so), saturating at the largest size_t.
std::size_t record_bytes(const warlab::Run& run);

// Takes every game of a run into the columns. Runs on the run's calling
// thread, without Python.
class RecordsCollector : public warlab::RunOutput {
 public:
  // Reserves every column for run.count() games; throws std::bad_alloc when
  // that cannot be had. The run must outlive the collector.
  explicit RecordsCollector(const warlab::Run& run);

  bool takes_games() const override { return true; }
  int take(const warlab::GameResult& game, std::string_view log) override;

  // The columns, moved out: the collector is left empty.
  RecordColumns release() { return std::move(columns_); }

 private:
  RecordColumns columns_;
  std::optional<warlab::DealWalker> deals_;  // for a run of every deal
};

// Read-only views of columns as the arrays hold them (a row per game).
struct RecordRows {
  std::size_t rows = 0;
  const std::uint64_t* number = nullptr;
  const std::uint64_t* seed = nullptr;  // null for deals
  const std::uint8_t* winner = nullptr;
  const std::uint64_t* battles = nullptr;
  const std::uint64_t* wars = nullptr;
  const std::uint64_t* period = nullptr;
};

// Writes the rows as warplay --records writes them for a run of this setup
// (the faces of a deal come from its number), to the file name ("-" is
// standard output). Returns what failed, if anything. Throws
// std::invalid_argument for a winner code that is no outcome's.
warlab::OutputError write_records(const std::string& name, const warlab::RunSetup& setup,
                                  const RecordRows& rows);

}  // namespace warplay_py
