// The ordered stream with a consumer whose text the workers make: over one
// thread or many, blocks of one game or of many, whole, stopped, or ended
// by a failed take, the text is that of exactly the games delivered, in
// order, and the count is theirs.
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "runs/game_stream.h"

namespace {

using warlab::GameResult;

// Game i: its numbers made from i, a never-ending game every eleventh; with a
// log "log i\n". Playing game stop_at raises the stop flag.
class NumberedGames : public warlab::GameSource {
 public:
  NumberedGames(std::atomic<int>& stop, std::uint64_t stop_at) : stop_(stop), stop_at_(stop_at) {}

  std::unique_ptr<warlab::GamePlayer> player() const override {
    return std::make_unique<Player>(*this);
  }

 private:
  class Player : public warlab::GamePlayer {
   public:
    explicit Player(const NumberedGames& games) : games_(games) {}
    int play(std::uint64_t number, GameResult& result, warlab::LogText* log) override {
      result.number = number;
      result.seed = number * 3;
      result.outcome = number % 11 == 0  ? warlab::Outcome::never_ending
                       : number % 2 == 0 ? warlab::Outcome::player1
                                         : warlab::Outcome::player2;
      result.battles = number % 97;
      result.wars = number % 5;
      result.period = result.outcome == warlab::Outcome::never_ending ? 4 : 0;
      if (log != nullptr) {
        const std::string text = "log " + std::to_string(number) + "\n";
        log->data = static_cast<char*>(std::malloc(text.size()));
        if (log->data == nullptr) return ENOMEM;
        std::memcpy(log->data, text.data(), text.size());
        log->size = text.size();
      }
      if (number == games_.stop_at_) games_.stop_.store(1);
      return 0;
    }

   private:
    const NumberedGames& games_;
  };

  std::atomic<int>& stop_;
  std::uint64_t stop_at_;
};

// A line a game.
class Lines : public warlab::GameWriter {
 public:
  void append(const GameResult& game, std::string& text) override {
    text += std::to_string(game.number) + "," + std::to_string(game.battles) + "\n";
  }
};

// Takes the text of the games; its take_text number fail_at fails.
class TextTaker : public warlab::GameConsumer {
 public:
  int take(const GameResult&, std::string_view) override {
    ++games_taken;
    return 0;
  }
  std::unique_ptr<warlab::GameWriter> writer() const override { return std::make_unique<Lines>(); }
  int take_text(std::string_view text) override {
    if (++texts_taken == fail_at) return ENOSPC;
    this->text += text;
    return 0;
  }

  std::string text;
  std::uint64_t games_taken = 0;
  std::uint64_t texts_taken = 0;
  std::uint64_t fail_at = 0;  // 0: none fails
};

// Takes the games one by one, with their logs; taking game fail_at fails.
class GameTaker : public warlab::GameConsumer {
 public:
  int take(const GameResult& game, std::string_view log) override {
    if (game.number == fail_at) return EIO;
    indices.push_back(game.number);
    logs += log;
    return 0;
  }

  std::vector<std::uint64_t> indices;
  std::string logs;
  std::uint64_t fail_at = 0;  // 0: none fails
};

TEST(StreamTexts, AreThoseOfTheGamesDeliveredInOrder) {
  struct Row {
    const char* what;
    unsigned jobs;
    std::uint64_t games;
    bool logs = false;
    std::uint64_t stop_at = 0;     // the game that raises the stop flag
    std::uint64_t game_fails = 0;  // the game whose take fails
    std::uint64_t text_fails = 0;  // the take_text that fails
  };
  const Row rows[] = {
      {"one thread", 1, 20000},
      {"many threads, blocks of one game", 16, 300},
      {"many threads, small blocks, stopped", 16, 5000, false, 2500},
      {"many threads, blocks of logs, stopped", 7, 501, true, 250},
      {"a game's take fails", 8, 4000, false, 0, 1234},
      {"a text's take fails", 8, 4000, false, 0, 0, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::atomic<int> stop{0};
    const NumberedGames source(stop, r.stop_at);
    TextTaker texts;
    texts.fail_at = r.text_fails;
    GameTaker games;
    games.fail_at = r.game_fails;
    warlab::GameConsumer* const consumers[] = {&games, &texts};
    warlab::StreamPlan plan;
    plan.first = 101;
    plan.games = r.games;
    plan.jobs = r.jobs;
    plan.keep_logs = r.logs;
    plan.stop = &stop;
    const warlab::StreamTally counted = warlab::run_games(plan, source, consumers);
    const warlab::StreamOutcome& outcome = counted.outcome;

    const bool fails = r.game_fails != 0 || r.text_fails != 0;
    EXPECT_EQ(outcome.error, r.game_fails != 0 ? EIO : r.text_fails != 0 ? ENOSPC : 0);
    EXPECT_EQ(outcome.stopped, r.stop_at != 0);
    if (fails || r.stop_at != 0) {
      EXPECT_LT(outcome.delivered, r.games);
    } else {
      EXPECT_EQ(outcome.delivered, r.games);
    }
    if (r.game_fails != 0) {
      EXPECT_LE(plan.first + outcome.delivered, r.game_fails);
    }

    // The text holds exactly the games delivered, made as one writer makes
    // them in order; the count is theirs; the games taken one by one are
    // those games (and, after a failed text, the rest of the block).
    Lines lines;
    std::string expected;
    std::string logs;
    std::uint64_t never_ending = 0;
    const std::unique_ptr<warlab::GamePlayer> player = source.player();
    for (std::uint64_t k = 0; k < outcome.delivered; ++k) {
      GameResult game;
      player->play(plan.first + k, game, nullptr);
      lines.append(game, expected);
      logs += "log " + std::to_string(plan.first + k) + "\n";
      if (game.outcome == warlab::Outcome::never_ending) ++never_ending;
    }
    EXPECT_EQ(texts.text, expected);
    EXPECT_EQ(texts.games_taken, 0u);
    EXPECT_EQ(counted.tally.games(), outcome.delivered);
    EXPECT_EQ(counted.tally.count(warlab::Outcome::never_ending), never_ending);
    ASSERT_GE(games.indices.size(), outcome.delivered);
    if (!fails) {
      EXPECT_EQ(games.indices.size(), outcome.delivered);
    }
    for (std::size_t k = 0; k < games.indices.size(); ++k)
      ASSERT_EQ(games.indices[k], plan.first + k) << k;
    if (r.logs) {
      EXPECT_EQ(games.logs, logs);
    }
  }
}

}  // namespace
