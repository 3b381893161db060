/*
 * Gathers the results of a run into parallel columns in memory, and turns such columns back into
 * records written through warlab's own output. The collector reserves its columns from the run's
 * count and deck, then take() appends one entry to each column in use, so entry i of each belongs
 * to the same game. A run of every deal stores faces where other runs store a seed, and both the
 * size estimate and the collector choose the face width with the same test. Writing checks the
 * rows first and only then starts the output.
 */
#include "records.h"

#include <cerrno>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>

#include "outputs/output_file.h"
#include "results/outcomes.h"

namespace warplay_py {

namespace {

constexpr std::size_t kFixedRowBytes = 5 * sizeof(std::uint64_t) + sizeof(std::uint8_t);

// a * b, or the largest size_t when it does not fit.
std::size_t saturating_product(std::size_t a, std::size_t b) {
  std::size_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) return std::numeric_limits<std::size_t>::max();
  return product;
}

// For 52 cards whose faces fit a byte this gives 41 + 52 = 93; with wider faces, 41 + 208 = 249.
std::size_t row_bytes(const warlab::Run& run) {
  if (run.deals() == nullptr) return kFixedRowBytes;
  const std::size_t face = faces_fit_a_byte(run.setup().deck) ? 1 : sizeof(std::int32_t);
  const std::size_t faces = saturating_product(run.deals()->cards(), face);
  // Compares by subtracting from the maximum, because adding first could wrap round to a small
  // size.
  return faces > std::numeric_limits<std::size_t>::max() - kFixedRowBytes
             ? std::numeric_limits<std::size_t>::max()
             : kFixedRowBytes + faces;
}

}  // namespace

// An empty deck passes. take() relies on this answer when it casts faces to a byte without
// checking them.
bool faces_fit_a_byte(const std::vector<card>& deck) {
  for (const card& c : deck) {
    if (c.face < 0 || c.face > 255) return false;
  }
  return true;
}

std::size_t record_bytes(const warlab::Run& run) {
  return saturating_product(static_cast<std::size_t>(run.count()), row_bytes(run));
}

RecordsCollector::RecordsCollector(const warlab::Run& run) {
  const auto games = static_cast<std::size_t>(run.count());
  RecordColumns& c = columns_;
  c.number.reserve(games);
  c.winner.reserve(games);
  c.battles.reserve(games);
  c.wars.reserve(games);
  c.period.reserve(games);
  if (const warlab::DealSpace* space = run.deals()) {
    deals_.emplace(*space);
    c.deals = true;
    c.narrow = faces_fit_a_byte(run.setup().deck);
    c.cards = space->cards();
    const std::size_t faces = saturating_product(games, c.cards);
    // A saturated product means the true count does not fit a size_t, so it is reported as memory
    // that cannot be had.
    if (faces == std::numeric_limits<std::size_t>::max()) throw std::bad_alloc();
    if (c.narrow) {
      c.faces8.reserve(faces);
    } else {
      c.faces32.reserve(faces);
    }
  } else {
    c.seed.reserve(games);
  }
}

int RecordsCollector::take(const warlab::GameResult& game, std::string_view) {
  RecordColumns& c = columns_;
  c.number.push_back(game.index);
  if (deals_) {
    // The faces are laid end to end with no separator: with 52 cards, the row at index 2 starts at
    // element 104.
    const std::span<const fastwar::Face> faces = deals_->deal(game.index);
    if (c.narrow) {
      for (fastwar::Face f : faces) c.faces8.push_back(static_cast<std::uint8_t>(f));
    } else {
      c.faces32.insert(c.faces32.end(), faces.begin(), faces.end());
    }
  } else {
    c.seed.push_back(game.seed);
  }
  c.winner.push_back(static_cast<std::uint8_t>(game.outcome));
  c.battles.push_back(game.battles);
  c.wars.push_back(game.wars);
  // As the records' period field: only a game that never ends has one.
  c.period.push_back(game.outcome == warlab::Outcome::endless ? game.period : 0);
  return 0;
}

warlab::OutputError write_records(const std::string& name, const warlab::RunSetup& setup,
                                  const RecordRows& rows) {
  // The codes are cast to Outcome further down, so they are checked here, before any output is
  // started.
  for (std::size_t i = 0; i < rows.rows; ++i) {
    if (rows.winner[i] >= warlab::kOutcomeCount)
      throw std::invalid_argument("record " + std::to_string(i) + " has the winner code " +
                                  std::to_string(rows.winner[i]) + ", which is no outcome's");
  }
  std::optional<warlab::DealSpace> space;
  if (setup.kind == warlab::RunKind::all_deals) {
    std::vector<fastwar::Face> faces;
    for (const card& c : setup.deck) faces.push_back(c.face);
    std::string why;
    space = warlab::DealSpace::of(faces, why);
    if (!space) throw std::invalid_argument(why);
    for (std::size_t i = 0; i < rows.rows; ++i) {
      // Deal numbers count from 1, so 0 is refused as well as a number above the count.
      if (rows.number[i] < 1 || rows.number[i] > space->count())
        throw std::invalid_argument("record " + std::to_string(i) + " has the deal number " +
                                    std::to_string(rows.number[i]) + ", which the deck has not");
    }
  }
  const std::unique_ptr<warlab::OutputFile> standard = warlab::OutputFile::standard();
  if (!standard) return warlab::OutputError{ENOMEM, false, {}};
  // The output gets a pointer to the local space, or null for a run of games, so space is declared
  // before it and outlives it.
  warlab::RecordsOutput out(warlab::Destination(name, *standard), space ? &*space : nullptr);
  if (warlab::OutputError failure = out.start()) return failure;
  warlab::GameResult game;
  for (std::size_t i = 0; i < rows.rows; ++i) {
    game.index = rows.number[i];
    game.seed = rows.seed != nullptr ? rows.seed[i] : 0;
    game.outcome = static_cast<warlab::Outcome>(rows.winner[i]);
    game.battles = rows.battles[i];
    game.wars = rows.wars[i];
    game.period = rows.period[i];
    if (const int error = out.take(game, {}); error != 0) {
      // The result of closing is dropped, so that the caller gets the error that stopped the
      // writing.
      out.close();
      return warlab::OutputError{error, false, {}};
    }
  }
  int error = out.close();
  // Standard output is finished even when closing failed, but its error is kept only if closing
  // gave none.
  if (const int flushed = standard->finish(); error == 0) error = flushed;
  return warlab::OutputError{error, false, {}};
}

}  // namespace warplay_py
