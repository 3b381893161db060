#include "outputs/outputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"
#include "results/outcomes.h"
#include "runs/run.h"
#include "runs/runs_test.h"

namespace {

using warlab::Destination;
using warlab::OutputFile;

// The names in a folder.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Sets the process's umask for the life of the object.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t old_;
};

// ---- Destination: the mode of what it makes, and appending --------------------

// A new file gets 0666 less the umask, as any program's output does; a file
// that is replaced keeps its permissions whatever the umask (never opened
// up, never narrowed), but not the set-user-ID and set-group-ID bits, which
// a write to the old file would have cleared too. The old content stays
// until close() renames the new one into place, and no temporary is left.
TEST(Destination, ANewFileHasTheUmasksModeAReplacedOneKeepsItsPermissions) {
  struct Row {
    const char* what;
    std::optional<mode_t> existing;  // the mode of the file there before, if any
    mode_t umask;
    mode_t mode;  // the written file's
  };
  // clang-format off
  const Row rows[] = {
      {"new, umask 022", std::nullopt, 022, 0644},
      {"new, umask 027", std::nullopt, 027, 0640},
      {"new, umask 077", std::nullopt, 077, 0600},
      {"new, umask 0", std::nullopt, 0, 0666},
      {"a private file", 0600, 022, 0600},
      {"a shared file, umask 077", 0664, 077, 0664},
      {"a read-only file", 0444, 022, 0444},
      {"an executable", 0755, 022, 0755},
      {"set-user-ID", 04755, 022, 0755},
      {"set-group-ID", 02750, 022, 0750},
  };
  // clang-format on
  const std::unique_ptr<OutputFile> standard = OutputFile::standard();
  ASSERT_TRUE(standard);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    testsupport::TempDir dir;
    const std::string path = dir.path("out.txt");
    if (r.existing) {
      dir.write("out.txt", "old\n");
      ASSERT_EQ(::chmod(path.c_str(), *r.existing), 0);
      ASSERT_EQ(mode_of(path), *r.existing);  // the fixture holds the bits it is meant to
    }
    const Umask mask(r.umask);
    Destination to(path, *standard);
    ASSERT_FALSE(to.open());
    to.out().put("new\n");
    if (r.existing) {
      EXPECT_EQ(testsupport::read_file(path), "old\n");
    }
    EXPECT_EQ(to.close(), 0);
    EXPECT_EQ(testsupport::read_file(path), "new\n");
    EXPECT_EQ(mode_of(path), r.mode) << std::oct << mode_of(path) << " not " << r.mode;
    EXPECT_EQ(names_in(dir.root()), std::vector<std::string>{"out.txt"});
  }
}

// Appending adds to the end of the file, in place (its mode and its other
// names stay), and refuses a missing file, naming it, without making it.
TEST(Destination, AppendAddsToAnExistingFileAndRefusesAMissingOne) {
  const std::unique_ptr<OutputFile> standard = OutputFile::standard();
  ASSERT_TRUE(standard);
  testsupport::TempDir dir;
  const std::string path = dir.write("records.csv", "head\n");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(::link(path.c_str(), dir.path("other-name").c_str()), 0);
  {
    const Umask mask(077);
    Destination to(path, *standard, true);
    ASSERT_FALSE(to.open());
    to.out().put("more\n");
    EXPECT_EQ(to.close(), 0);
  }
  EXPECT_EQ(testsupport::read_file(path), "head\nmore\n");
  EXPECT_EQ(testsupport::read_file(dir.path("other-name")), "head\nmore\n");
  EXPECT_EQ(mode_of(path), 0640u);

  const std::string missing = dir.path("missing.csv");
  Destination to(missing, *standard, true);
  const warlab::OutputError failure = to.open();
  EXPECT_EQ(failure.error, ENOENT);
  EXPECT_TRUE(failure.opening);
  EXPECT_EQ(failure.name, missing);
  EXPECT_EQ(to.close(), 0);
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(names_in(dir.root()).size(), 2u);
}

// ---- Records lines of any face ------------------------------------------------

// The records line of a game, formatted the plain way; faces, when given,
// are those of the game's deal.
std::string plain_line(const warlab::GameResult& g, const std::vector<fastwar::Face>* faces) {
  std::string line = std::to_string(g.number) + ",";
  if (faces != nullptr) {
    for (std::size_t k = 0; k < faces->size(); ++k)
      line += (k == 0 ? "" : " ") + std::to_string((*faces)[k]);
  } else {
    line += std::to_string(g.seed);
  }
  line += std::string(",") + warlab::words_of(g.outcome).word + "," + std::to_string(g.battles) +
          "," + std::to_string(g.wars) + ",";
  if (g.outcome == warlab::Outcome::never_ending) line += std::to_string(g.period);
  return line + "\n";
}

// Takes every game of a run and writes its records line the plain way.
class PlainRecords : public warlab::GameConsumer {
 public:
  explicit PlainRecords(const warlab::DealSpace* deals) : deals_(deals) {}
  int take(const warlab::GameResult& game, std::string_view) override {
    if (deals_ == nullptr) {
      text += plain_line(game, nullptr);
      return 0;
    }
    std::vector<fastwar::Face> faces(deals_->cards());
    deals_->deal(game.number, faces);
    text += plain_line(game, &faces);
    return 0;
  }
  std::string text;

 private:
  const warlab::DealSpace* deals_;
};

// Two cards of each face.
std::vector<fastwar::Face> twice(const std::vector<fastwar::Face>& faces) {
  std::vector<fastwar::Face> deck;
  for (const fastwar::Face f : faces) deck.insert(deck.end(), {f, f});
  return deck;
}

std::vector<card> cards_of(const std::vector<fastwar::Face>& faces) {
  std::vector<card> cards;
  for (const fastwar::Face f : faces) cards.push_back(card{f, 'H'});
  return cards;
}

// The records of runs over decks whose faces have three digits, four or
// more, a sign, or the extremes a deck file can give (a face beyond int
// saturates): the lines that the workers make are those of the plain
// formatting, for seeded games and for every deal (from a deal far in, on
// three threads, so that each worker's deals jump from block to block).
TEST(RecordsOutput, LinesOfFacesOfAnySizeAreThePlainText) {
  struct Row {
    const char* what;
    std::vector<fastwar::Face> faces;  // two cards of each (1000 four times in one deck)
  };
  const Row rows[] = {
      {"999 the greatest", {0, 2, 10, 998, 999}},
      {"negative faces and 999", {-999, -1, 0, 7, 999}},
      {"1000 the greatest", {2, 3, 999, 1000, 1000}},
      {"above 1000", {999, 1000, 1001, 9999, 12345, 99999}},
      {"the extremes", {INT_MIN, -1000, 0, 999, 1000, 1001, 12345, INT_MAX}},
  };
  testsupport::TempDir dir;
  const std::unique_ptr<OutputFile> standard = OutputFile::standard();
  ASSERT_TRUE(standard);
  for (const Row& r : rows) {
    for (const warlab::RunKind kind : {warlab::RunKind::games, warlab::RunKind::all_deals}) {
      const bool deals = kind == warlab::RunKind::all_deals;
      SCOPED_TRACE(std::string(r.what) + (deals ? ", every deal" : ", games"));
      warlab::Plan plan;
      plan.kind = kind;
      plan.deck = cards_of(twice(r.faces));
      plan.seed = 18446744073709551615u;
      plan.count = 600;
      plan.jobs = 3;
      if (deals) {
        std::string why;
        const std::optional<warlab::DealSpace> space = warlab::DealSpace::of(twice(r.faces), why);
        ASSERT_TRUE(space) << why;
        ASSERT_GT(space->count(), 2 * plan.count);
        plan.first = space->count() / 2;
      }
      const warlab::Run run = runs_test::prepared(plan);
      const std::string path = dir.path("records.csv");
      warlab::RecordsOutput records(Destination(path, *standard), run.deals());
      PlainRecords plain(run.deals());
      ASSERT_FALSE(records.start());
      warlab::GameConsumer* const outputs[] = {&records, &plain};
      const warlab::RunReport report = run.play(outputs);
      ASSERT_EQ(report.error, 0);
      ASSERT_EQ(records.close(), 0);
      const std::string header = deals ? "deal,faces,winner,battles,wars,period\n"
                                       : "game,seed,winner,battles,wars,period\n";
      ASSERT_EQ(std::count(plain.text.begin(), plain.text.end(), '\n'), 600);
      EXPECT_EQ(testsupport::read_file(path), header + plain.text);
    }
  }
}

// The longest line there is: every number at its greatest and every face
// at the most negative, in a line of the greatest deal, and faces on both
// sides of the table of texts in one line.
TEST(RecordLines, TheLongestLinesAreWrittenWhole) {
  warlab::GameResult game;
  game.number = 18446744073709551615u;
  game.seed = 18446744073709551615u;
  game.outcome = warlab::Outcome::never_ending;
  game.battles = game.wars = game.period = 18446744073709551615u;
  {
    warlab::RecordLines lines;
    std::string text = "kept\n";
    lines.append(game, text);
    EXPECT_EQ(text, "kept\n" + plain_line(game, nullptr));
  }
  for (const std::vector<fastwar::Face>& deck :
       {std::vector<fastwar::Face>(20, INT_MIN), std::vector<fastwar::Face>{INT_MIN, 0, 999}}) {
    std::string why;
    const std::optional<warlab::DealSpace> space = warlab::DealSpace::of(deck, why);
    ASSERT_TRUE(space) << why;
    warlab::RecordLines lines(&*space);
    for (const std::uint64_t number : {space->count(), std::uint64_t{1}}) {
      game.number = number;
      std::vector<fastwar::Face> faces(space->cards());
      space->deal(number, faces);
      std::string text;
      lines.append(game, text);
      EXPECT_EQ(text, plain_line(game, &faces));
    }
  }
}

}  // namespace
