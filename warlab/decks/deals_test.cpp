// Every deal of a deck, against a brute-force model: all orders of the
// cards, suits and all, reduced to their distinct face sequences.
#include "decks/deals.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "battlesim.h"
#include "results/tally.h"
#include "runs/all_deals.h"
#include "runs/game_stream.h"

namespace {

using Faces = std::vector<fastwar::Face>;

// The distinct face sequences of every order of the cards, in lexicographic
// order: each card is told apart (by its position in faces) while ordering.
std::vector<Faces> brute_force_deals(const Faces& faces) {
  std::vector<std::size_t> order(faces.size());
  // Ascending positions are the first permutation in order, so the loop runs through all n! orders
  // before next_permutation wraps round and returns false.
  std::iota(order.begin(), order.end(), 0);
  std::set<Faces> deals;
  do {
    Faces deal;
    for (std::size_t i : order) deal.push_back(faces[i]);
    // The set keeps one copy of each sequence and sorts them: for {2, 2, 3, 3} the 24 orders
    // shrink to 4! / (2! 2!) = 6 deals.
    deals.insert(deal);
  } while (std::next_permutation(order.begin(), order.end()));
  return {deals.begin(), deals.end()};
}

// Kept small because the model visits n! orders; the largest deck here has 7 cards, 5040 orders
// and 7! / (3! 3! 1!) = 140 deals. Some decks are listed out of order, so DealSpace::of has to
// cope with unsorted faces.
const std::vector<Faces> kDecks = {
    {2, 2, 3, 3},           // 2 ranks x 2 suits
    {6, 5, 4, 3, 2},        // 5 distinct ranks
    {3, 1, 3, 1, 2, 1, 3},  // uneven counts
    {7},                    // one card
    {4, 4, 4, 4, 4, 4},     // one rank
};

TEST(DealSpace, NumbersTheDistinctFaceSequencesInLexicographicOrder) {
  for (const Faces& deck : kDecks) {
    std::string why;
    const std::optional<warlab::DealSpace> space = warlab::DealSpace::of(deck, why);
    ASSERT_TRUE(space) << why;
    const std::vector<Faces> deals = brute_force_deals(deck);
    // Fatal on a mismatch, since the loop below indexes deals by numbers up to count().
    ASSERT_EQ(space->count(), deals.size()) << deck.size();
    Faces faces(deck.size());
    for (std::uint64_t i = 1; i <= space->count(); ++i) {
      space->deal(i, faces);
      // Deals are numbered from 1 and the model's vector from 0, hence i - 1.
      EXPECT_EQ(faces, deals[i - 1]) << "deal " << i << " of a " << deck.size() << "-card deck";
    }
  }
}

// The later deals of mirror pairs up to each number, counted one deal at a
// time: a deal counts when its mirror (each pair of places exchanged) is
// not after it.
TEST(DealSpace, CountsTheLaterDealsOfMirrorPairsUpToEachNumber) {
  const std::vector<Faces> decks = {
      {2, 2, 3, 3},       {2, 2, 2, 2, 3, 3, 3, 3}, {2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5},
      {2, 3, 4, 5, 6, 7}, {2, 2, 2, 2, 2, 2},       {2, 2, 3, 4, 4, 4, 5, 5},
  };
  for (const Faces& deck : decks) {
    std::string why;
    const std::optional<warlab::DealSpace> space = warlab::DealSpace::of(deck, why);
    ASSERT_TRUE(space) << why;
    // Walked in order by next_permutation; the count asked at every number
    // of the small decks, and at every 37th and the last of the others.
    Faces faces = deck, mirror(deck.size());
    std::sort(faces.begin(), faces.end());
    const std::uint64_t every = space->count() > 5000 ? 37 : 1;
    std::uint64_t later = 0, n = 0;
    do {
      ++n;
      for (std::size_t k = 0; k + 1 < faces.size(); k += 2) {
        mirror[k] = faces[k + 1];
        mirror[k + 1] = faces[k];
      }
      later += mirror <= faces;
      if (n % every == 0 || n == space->count()) {
        ASSERT_EQ(space->later_of_pairs_up_to(n), later) << "deal " << n << " of " << deck.size();
      }
    } while (std::next_permutation(faces.begin(), faces.end()));
    EXPECT_EQ(n, space->count());
  }
}

TEST(DealSpace, CountsAreMultinomialsAndTooManyAreRefused) {
  struct Row {
    std::vector<std::uint32_t> counts;
    std::optional<std::uint64_t> deals;
  };
  // Four faces of four cards give 16! / (4!)^4 = 63,063,000. The last row is the empty product: no
  // cards have exactly one deal.
  const Row rows[] = {
      {{4, 4, 4, 4}, 63'063'000u},
      {{4, 4, 4, 4, 4}, 305'540'235'000u},
      {{4, 4, 4, 4, 4, 4}, 3'246'670'537'110'000u},
      {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
       2'432'902'008'176'640'000u},                       // 20!
      {std::vector<std::uint32_t>(21, 1), std::nullopt},  // 21! > 2^64
      {std::vector<std::uint32_t>(13, 4), std::nullopt},  // the standard deck
      {{}, 1u},
  };
  for (const Row& r : rows) EXPECT_EQ(warlab::multinomial(r.counts), r.deals) << r.counts.size();
  Faces thirty;  // ten faces three times: 30! / 6^10, about 4.4e24 deals
  for (int i = 0; i < 30; ++i) thirty.push_back(i % 10);
  std::string why;
  EXPECT_FALSE(warlab::DealSpace::of(thirty, why));
  EXPECT_EQ(why, "the deck has more than 2^64 - 1 distinct deals");
}

// Every deal played through the ordered stream adds up to the tally of the
// brute-force deals played one by one by playwar, for every --jobs.
class Collect : public warlab::GameConsumer {
 public:
  // Keeps the games in the order they arrive, so that games[i] can be matched with deal i + 1, and
  // adds the same game to the tally so that the two can be compared.
  int take(const warlab::GameResult& game, std::string_view) override {
    games.push_back(game);
    tally.add(game);
    return 0;
  }
  std::vector<warlab::GameResult> games;
  warlab::Tally tally;
};

warlab::GameResult playwar_result(const Faces& faces) {
  queue* deck = new_queue();
  for (fastwar::Face f : faces) queue_add(deck, card{f, 'X'});
  warstats stats{{0, 0}, 0, 0};
  FILE* null = std::fopen("/dev/null", "w");
  playwar(deck, &stats, null);
  std::fclose(null);
  queue_free(deck);
  warlab::GameResult g;
  g.outcome = stats.winner[0]   ? fastwar::Outcome::player1
              : stats.winner[1] ? fastwar::Outcome::player2
                                : fastwar::Outcome::never_ending;
  g.battles = static_cast<unsigned>(stats.battles);
  g.wars = static_cast<unsigned>(stats.wars);
  return g;
}

TEST(AllDeals, EveryDealInOrderAsPlaywarPlaysIt) {
  for (const Faces& deck : kDecks) {
    std::string why;
    const warlab::DealSpace space = *warlab::DealSpace::of(deck, why);
    const std::vector<Faces> deals = brute_force_deals(deck);
    for (unsigned jobs : {1u, 3u}) {
      const warlab::AllDeals source(space, fastwar::Rules{});
      Collect collect;
      warlab::GameConsumer* consumers[] = {&collect};
      warlab::StreamPlan plan;
      plan.games = space.count();
      plan.jobs = jobs;
      const warlab::StreamOutcome outcome = warlab::run_games(plan, source, consumers).outcome;
      EXPECT_EQ(outcome.delivered, space.count());
      ASSERT_EQ(collect.games.size(), deals.size());
      std::uint64_t outcomes = 0;
      for (std::size_t i = 0; i < deals.size(); ++i) {
        const warlab::GameResult expected = playwar_result(deals[i]);
        const warlab::GameResult& got = collect.games[i];
        EXPECT_EQ(got.number, i + 1);
        EXPECT_EQ(got.outcome, expected.outcome) << i;
        EXPECT_EQ(got.battles, expected.battles) << i;
        EXPECT_EQ(got.wars, expected.wars) << i;
        EXPECT_EQ(got.outcome == fastwar::Outcome::never_ending, !got.cycle.empty()) << i;
      }
      for (int k = 0; k < 5; ++k) outcomes += collect.tally.count(static_cast<fastwar::Outcome>(k));
      EXPECT_EQ(outcomes, space.count());
    }
  }
}

}  // namespace

namespace {

// rank undoes deal, on every deal of small decks and on deals spread over
// the numbers of large ones, and the table gives the same numbers.
TEST(DealSpace, RankIsTheNumberOfADeal) {
  struct Row {
    Faces deck;
    std::uint64_t step;  // numbers tried: 1, 1 + step, ... and the last
  };
  std::vector<Row> rows;
  for (const Faces& deck : kDecks) rows.push_back({deck, 1});
  // The names give faces by copies: three_by_four holds 0, 1 and 2 four times each, 12! / (4!)^3 =
  // 34,650 deals, few enough to try them all. five_by_four comes interleaved and six_by_four
  // starts at face -3, so neither sorted input nor positive faces are assumed.
  Faces three_by_four, four_by_three, five_by_four, six_by_four;
  for (int f = 0; f < 12; ++f) three_by_four.push_back(f / 4);
  for (int f = 0; f < 12; ++f) four_by_three.push_back(10 + f / 3);
  for (int f = 0; f < 20; ++f) five_by_four.push_back(f % 5);
  for (int f = 0; f < 24; ++f) six_by_four.push_back(-3 + f / 4);
  rows.push_back({three_by_four, 1});
  rows.push_back({four_by_three, 1});
  // The step is the number of deals over a prime-sized divisor, here 15,268,614, so about 20,000
  // numbers spread over the whole range are tried.
  rows.push_back({five_by_four, 305'540'235'000u / 20011});
  rows.push_back({six_by_four, 3'246'670'537'110'000u / 30011});
  for (const Row& r : rows) {
    std::string why;
    const std::optional<warlab::DealSpace> space = warlab::DealSpace::of(r.deck, why);
    ASSERT_TRUE(space) << why;
    const std::optional<warlab::DealRanker> ranker = warlab::DealRanker::of(*space);
    ASSERT_TRUE(ranker) << r.deck.size();
    Faces faces(r.deck.size());
    std::uint64_t tried = 0;
    // Compares with count() - step instead of adding first, so i can't run past the end and the
    // last deal is always tried. This needs step <= count(), or the unsigned difference would
    // wrap. With 6 deals and step 1, i goes 1 to 6 and then breaks.
    for (std::uint64_t i = 1;; i = i > space->count() - r.step ? space->count() : i + r.step) {
      space->deal(i, faces);
      ASSERT_EQ(space->rank(faces), i) << "deal " << i << " of a " << r.deck.size() << "-card deck";
      ASSERT_EQ(ranker->rank(faces), i)
          << "deal " << i << " of a " << r.deck.size() << "-card deck";
      ++tried;
      if (i == space->count()) break;
    }
    // Guards against a loop that ends early: a small deck must have had every deal tried, a large
    // one at least 20,000.
    EXPECT_GE(tried, std::min<std::uint64_t>(space->count(), 20000));
  }
}

// The packed walker against the walker of faces: the same deals, packed
// as the engine packs them, stepping on and jumping, on decks at the edges
// of two and three bits a card.
TEST(PackedDealWalker, WalksTheDealsPacked) {
  struct Row {
    const char* what;
    Faces deck;
    unsigned bits;
    std::uint64_t first;  // the first number walked on from, then jumps
  };
  // Builds an ascending deck of ranks faces from low, each suits times: deck_of(3, 4, 2) is 2, 2,
  // 2, 2, 3, 3, 3, 3, 4, 4, 4, 4.
  const auto deck_of = [](int ranks, int suits, int low) {
    Faces deck;
    for (int f = 0; f < ranks * suits; ++f) deck.push_back(low + f / suits);
    return deck;
  };
  // Two bits hold up to four distinct faces and three bits up to eight. 4 x 8 fills the word
  // exactly, 32 cards of 2 bits, and 7 x 3 takes 21 cards of 3 bits.
  const std::vector<Row> rows = {
      {"3 x 4", deck_of(3, 4, 2), 2, 1},
      {"4 x 8, 64 bits", deck_of(4, 8, -1), 2, 1'000'000'000'000},
      {"uneven counts", {3, 1, 3, 1, 2, 1, 3}, 2, 1},
      {"5 x 4", deck_of(5, 4, 2), 3, 100'000'000'000},
      {"7 x 3, 63 bits", deck_of(7, 3, 10), 3, 2'000'000'000'000},
      {"two cards", {5, 9}, 2, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::string why;
    const std::optional<warlab::DealSpace> space = warlab::DealSpace::of(r.deck, why);
    ASSERT_TRUE(space) << why;
    ASSERT_EQ(warlab::PackedDealWalker::bits_for(*space), r.bits);
    warlab::PackedDealWalker packed(*space);
    warlab::DealWalker walker(*space);
    const std::span<const fastwar::Face> distinct = space->distinct();
    const std::size_t n = r.deck.size();
    std::vector<std::uint64_t> numbers;
    // A run of consecutive numbers exercises stepping from one deal to the next; it is cut at
    // count(), so the two-card deck gives only 1 and 2.
    for (std::uint64_t i = r.first; i < r.first + 3000 && i <= space->count(); ++i)
      numbers.push_back(i);
    for (std::uint64_t i : {space->count(), std::uint64_t{1}, r.first + 77, space->count() / 3})
      numbers.push_back(i);
    std::uint64_t last_word = 0;
    for (std::size_t k = 0; k < numbers.size(); ++k) {
      const std::uint64_t i = numbers[k];
      packed.go(i);
      const std::span<const fastwar::Face> faces = walker.deal(i);
      // The expected values are rebuilt card by card. The word has the first card in its highest
      // bits, while each hand has its first card in the lowest. Ranks 0, 1, 1, 0 at 2 bits give
      // word 00010100 = 20, hand 1 (cards 0 and 2) 0100 = 4 and hand 2 (cards 1 and 3) 0001 = 1.
      std::uint64_t word = 0, hands[2] = {0, 0};
      for (std::size_t c = 0; c < n; ++c) {
        // A card is packed as the index of its face among the distinct ones, so negative or large
        // faces take no more bits; the binary search relies on distinct being ascending.
        const auto rank = static_cast<std::uint64_t>(
            std::lower_bound(distinct.begin(), distinct.end(), faces[c]) - distinct.begin());
        word = word << r.bits | rank;
        hands[c % 2] |= rank << (r.bits * (c / 2));
      }
      ASSERT_EQ(packed.word(), word) << "deal " << i;
      ASSERT_EQ(packed.hand1(), hands[0]) << "deal " << i;
      ASSERT_EQ(packed.hand2(), hands[1]) << "deal " << i;
      ASSERT_EQ(packed.word_of(faces), word);
      Faces back(n);
      packed.faces_of(word, back);
      ASSERT_TRUE(std::equal(back.begin(), back.end(), faces.begin())) << "deal " << i;
      // The mirror swaps the two cards of each pair, which exchanges the players' hands. An odd
      // deck leaves its last card without a partner, so it is left out.
      if (n % 2 == 0) {
        Faces mirror(faces.begin(), faces.end());
        for (std::size_t c = 0; c + 1 < n; c += 2) std::swap(mirror[c], mirror[c + 1]);
        ASSERT_EQ(packed.mirror(word), packed.word_of(mirror)) << "deal " << i;
      }
      // With the first card in the highest bits, packed words sort as the face sequences do, so
      // the next deal has a greater word. This holds only between neighbours, not across jumps.
      if (k > 0 && i == numbers[k - 1] + 1) {
        ASSERT_GT(word, last_word) << "deal " << i;
      }
      last_word = word;
    }
  }
  std::string why;
  // None of these fits 64 bits: 18 cards of 4 bits take 72, 25 of 3 bits take 75, and 33 of 2 bits
  // take 66. bits_for then answers 0.
  for (const Faces& deck : {deck_of(9, 2, 2), deck_of(5, 5, 2), deck_of(3, 11, 2)}) {
    const std::optional<warlab::DealSpace> space = warlab::DealSpace::of(deck, why);
    ASSERT_TRUE(space) << why;
    EXPECT_EQ(warlab::PackedDealWalker::bits_for(*space), 0u) << deck.size();
  }
}

TEST(DealRanker, RefusesATableTooLarge) {
  Faces many;  // 20 distinct faces: 2^20 states of 20 entries
  for (int f = 0; f < 20; ++f) many.push_back(f);
  std::string why;
  // The 20! deals still fit 64 bits, so the space itself is made and the refusal below comes from
  // the ranker alone.
  const std::optional<warlab::DealSpace> space = warlab::DealSpace::of(many, why);
  ASSERT_TRUE(space) << why;
  EXPECT_FALSE(warlab::DealRanker::of(*space));
  Faces few(many.begin(), many.begin() + 15);  // 2^15 states of 15 entries
  const std::optional<warlab::DealSpace> smaller = warlab::DealSpace::of(few, why);
  ASSERT_TRUE(smaller) << why;
  EXPECT_TRUE(warlab::DealRanker::of(*smaller));
}

}  // namespace
