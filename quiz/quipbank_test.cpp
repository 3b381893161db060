// The choice table checked on its own data, and the lookups over the static
// list, over headers made here, and over a relinked chain.
#include "quipbank.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Written as a literal and not taken from max_size, so the array length, the header's size and the
// lookups are each compared with a number that none of them supplies.
constexpr int kEntries = 15;
constexpr char kRightAnswer[] =
    "C++ makes it harder, but when you do, it blows away your whole leg.";
constexpr char kOutOfBounds[] = "Out of bounds";
const std::string kRightQuote = "\xE2\x80\x99";  // U+2019 in UTF-8

// The text of nodes[i] up to its terminator; fails the test when the array
// holds no terminator at all.
std::string text_of(int i) {
  const char* text = nodes[i].text;
  // The search is limited to the array's 256 bytes. Measuring with strlen would run on into the
  // `next` pointer when an entry had no terminator.
  const void* nul = std::memchr(text, '\0', sizeof nodes[i].text);
  EXPECT_NE(nul, nullptr) << "entry " << i << " has no terminator";
  // EXPECT_NE records a failure but does not leave the function, so the null case still has to
  // return something.
  return nul ? std::string(text, static_cast<const char*>(nul)) : std::string();
}

// Counts occurrences that do not overlap, because each search resumes just after the previous
// match: "aa" occurs twice in "aaaa". `what` must not be empty, or the search would find the same
// position for ever.
int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size())) ++n;
  return n;
}

TEST(QuipbankTable, FifteenNodesLinkedInArrayOrder) {
  // Fatal on purpose: the loops in this file index nodes up to kEntries - 1, so a shorter array
  // would be read past its end.
  ASSERT_EQ(sizeof nodes / sizeof nodes[0], static_cast<size_t>(kEntries));
  EXPECT_EQ(choices, &choices_actual);
  EXPECT_EQ(choices_actual.first, &nodes[0]);
  EXPECT_EQ(choices_actual.size, kEntries);
  // Stops at element 13, whose successor is element 14. The last link is null and is checked
  // separately below.
  for (int i = 0; i + 1 < kEntries; ++i) EXPECT_EQ(nodes[i].next, &nodes[i + 1]) << "entry " << i;
  EXPECT_EQ(nodes[kEntries - 1].next, nullptr);
}

TEST(QuipbankTable, TextsAreTerminatedAndZeroPadded) {
  for (int i = 0; i < kEntries; ++i) {
    const std::string text = text_of(i);
    EXPECT_LT(text.size(), sizeof nodes[i].text) << "entry " << i;
    // Starts on the terminator itself, at index text.size(), and runs to byte 255. For an entry
    // without a terminator text_of gives an empty string, so the scan starts at byte 0 and fails
    // on the first byte that is not zero.
    for (size_t b = text.size(); b < sizeof nodes[i].text; ++b) {
      ASSERT_EQ(nodes[i].text[b], '\0') << "entry " << i << " byte " << b;
    }
  }
}

TEST(QuipbankTable, LineFeedsOnlyInsideEntries11_12_14) {
  for (int i = 0; i < kEntries; ++i) {
    const std::string text = text_of(i);
    const bool two_lines = i == 11 || i == 12 || i == 14;
    EXPECT_EQ(count(text, "\n"), two_lines ? 1 : 0) << "entry " << i;
    // Fatal because front() and back() below are undefined on an empty string.
    ASSERT_FALSE(text.empty()) << "entry " << i;
    EXPECT_NE(text.front(), '\n') << "entry " << i;
    EXPECT_NE(text.back(), '\n') << "entry " << i;
  }
}

TEST(QuipbankTable, OnlyNonAsciiCharacterIsTheApostropheOfEntry12) {
  for (int i = 0; i < kEntries; ++i) {
    std::string text = text_of(i);
    if (i == 12) {
      ASSERT_EQ(count(text, kRightQuote), 1);
      // Used as an apostrophe: inside a word, between two letters.
      const size_t at = text.find(kRightQuote);
      // Guards the index at - 1 below. The index after the apostrophe needs no guard: at the very
      // end of the text it reads the string's terminating null, which isalpha rejects.
      ASSERT_GT(at, 0u);
      EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(text[at - 1])));
      EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(text[at + kRightQuote.size()])));
      // With its three bytes removed, the rest of entry 12 has to pass the same ASCII check as the
      // other entries.
      text.erase(at, kRightQuote.size());
    }
    // Every byte of a multi-byte UTF-8 character is 0x80 or above, so testing single bytes is
    // enough to find one.
    for (unsigned char c : text) EXPECT_LT(c, 0x80u) << "entry " << i;
  }
}

TEST(QuipbankTable, DistinctWithEntry1ShortestAndEntry14Longest) {
  std::set<std::string> seen;
  for (int i = 0; i < kEntries; ++i) {
    const std::string text = text_of(i);
    // insert reports false in `second` when an equal string is already in the set.
    EXPECT_TRUE(seen.insert(text).second) << "entry " << i << " repeats another";
    // The comparisons are strict, so a tie for shortest or longest fails too. Entries 1 and 14 are
    // skipped because neither can be shorter or longer than itself.
    if (i != 1) {
      EXPECT_GT(text.size(), text_of(1).size()) << "entry " << i;
    }
    if (i != 14) {
      EXPECT_LT(text.size(), text_of(14).size()) << "entry " << i;
    }
  }
}

TEST(QuipbankTable, Entry4AloneIsTheRightAnswer) {
  EXPECT_EQ(text_of(4), kRightAnswer);
  for (int i = 0; i < kEntries; ++i) {
    if (i != 4) {
      EXPECT_STRNE(nodes[i].text, kRightAnswer) << "entry " << i;
    }
    // An entry with this text would make a successful get_it look the same as a refused position.
    EXPECT_STRNE(nodes[i].text, kOutOfBounds) << "entry " << i;
  }
}

TEST(QuipbankTable, Entry1IsFourWordsAndEntry7QuotesItsTerm) {
  const std::string retort = text_of(1);
  int words = 0;
  for (size_t i = 0; i < retort.size(); ++i) {
    // A word starts at a character other than a space that is first or follows a space. "Then stop
    // using C." has starts at 0, 5, 10 and 16, giving 4.
    if (retort[i] != ' ' && (i == 0 || retort[i - 1] == ' ')) ++words;
  }
  EXPECT_EQ(words, 4) << retort;
  const std::string term = text_of(7);
  EXPECT_EQ(count(term, "\""), 2) << term;
  EXPECT_NE(term.find("\"object-oriented\""), std::string::npos) << term;
}

TEST(QuipbankLookup, MaxSizeIs15) { EXPECT_EQ(max_size(), kEntries); }

TEST(QuipbankLookup, GetItReturnsTheNodeTextInPlace) {
  // EXPECT_EQ on character pointers compares addresses, so this demands the node's own storage and
  // not merely equal text.
  for (int i = 0; i < kEntries; ++i) EXPECT_EQ(get_it(i), nodes[i].text) << "position " << i;
  EXPECT_NE(std::strchr(get_it(14), '\n'), nullptr);
}

TEST(QuipbankLookup, PositionsOutsideTheListGiveOutOfBounds) {
  // kEntries is the first position past the end and -1 the last before the start; the two extremes
  // of int would expose arithmetic on the position that overflows.
  for (int position : {kEntries, kEntries + 1, -1, INT_MIN, INT_MAX}) {
    const char* text = get_it(position);
    ASSERT_NE(text, nullptr) << "position " << position;
    EXPECT_STREQ(text, kOutOfBounds) << "position " << position;
    EXPECT_EQ(list_get(&choices_actual, position), nullptr) << "position " << position;
  }
}

TEST(QuipbankLookup, ListGetOnTheStaticList) {
  EXPECT_EQ(list_get(&choices_actual, 0), &nodes[0]);
  EXPECT_EQ(list_get(&choices_actual, 7), &nodes[7]);
  EXPECT_EQ(list_get(&choices_actual, 14), &nodes[14]);
}

TEST(QuipbankLookup, LookupsWriteNothing) {
  // A byte copy of the whole array, so a changed link is noticed as well as a changed text.
  std::vector<unsigned char> before(sizeof nodes);
  std::memcpy(before.data(), nodes, sizeof nodes);
  const choice_list header = choices_actual;
  // Runs from two below the first position to two past the last, so both refused and accepted
  // positions are exercised.
  for (int position = -2; position <= kEntries + 1; ++position) {
    (void)get_it(position);
    (void)list_get(choices, position);
  }
  (void)max_size();
  EXPECT_EQ(std::memcmp(before.data(), nodes, sizeof nodes), 0);
  EXPECT_EQ(choices_actual.first, header.first);
  EXPECT_EQ(choices_actual.size, header.size);
  EXPECT_EQ(choices, &choices_actual);
}

// Two nodes of its own, for headers that do not cover the static list.
class QuipbankOwnList : public ::testing::Test {
 protected:
  // Google Test builds a new fixture object for each test, so both nodes start afresh every time.
  choice_node second_{"second", nullptr};
  choice_node first_{"first", &second_};
};

TEST_F(QuipbankOwnList, HeaderOfSizeZeroHasNoPositions) {
  // `first` points at a real node, so a null result for position 0 can come only from the size
  // test.
  const choice_list empty{&nodes[0], 0};
  for (int position : {-1, 0, 1, 14, INT_MAX}) {
    EXPECT_EQ(list_get(&empty, position), nullptr) << "position " << position;
  }
  const choice_list own_empty{&first_, 0};
  EXPECT_EQ(list_get(&own_empty, 0), nullptr);
}

TEST_F(QuipbankOwnList, SizeBeyondTheChainStopsAtItsEnd) {
  // Size 3 over two nodes separates the two ways to get null: position 2 passes the bounds test
  // and walks off the chain, while 3 and -1 are refused before any walk.
  const choice_list header{&first_, 3};
  EXPECT_EQ(list_get(&header, 0), &first_);
  EXPECT_EQ(list_get(&header, 1), &second_);
  EXPECT_EQ(list_get(&header, 2), nullptr);
  EXPECT_EQ(list_get(&header, 3), nullptr);
  EXPECT_EQ(list_get(&header, -1), nullptr);
}

// Points `choices` at a header of its own for one test, and back afterwards.
class QuipbankOtherHeader : public QuipbankOwnList {
 protected:
  void SetUp() override { choices = &header_; }
  // Needed because header_ dies with the fixture; `choices` would otherwise dangle in later tests.
  void TearDown() override { choices = saved_; }
  // Initialised during construction, which comes before SetUp, so it holds the pointer as it was
  // before the change.
  choice_list* const saved_ = choices;
  choice_list header_{&first_, 3};
};

TEST_F(QuipbankOtherHeader, LookupsFollowChoices) {
  EXPECT_EQ(max_size(), 3);
  EXPECT_EQ(get_it(0), first_.text);
  EXPECT_EQ(get_it(1), second_.text);
  EXPECT_STREQ(get_it(2), kOutOfBounds);  // within size, past the chain
  EXPECT_STREQ(get_it(4), kOutOfBounds);  // a position the static list has
  // The chain still has its second node, so the refusal of position 1 below shows that size alone
  // can cut a list short.
  header_.size = 1;
  EXPECT_EQ(max_size(), 1);  // read afresh at every call
  EXPECT_STREQ(get_it(1), kOutOfBounds);
}

// Relinks the static nodes for one test and restores every link afterwards.
class QuipbankRelinked : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < kEntries; ++i) saved_[i] = nodes[i].next;
  }
  void TearDown() override {
    for (int i = 0; i < kEntries; ++i) nodes[i].next = saved_[i];
  }
  choice_node* saved_[kEntries] = {};
};

TEST_F(QuipbankRelinked, PositionsFollowTheLinksNotTheArray) {
  // From position 1 on, position p is now element p + 8: 5 gives 13 and 6 gives 14, the last one.
  nodes[0].next = &nodes[9];  // 0, 9, 10, ..., 14
  EXPECT_EQ(list_get(&choices_actual, 1), &nodes[9]);
  EXPECT_EQ(list_get(&choices_actual, 5), &nodes[13]);
  EXPECT_EQ(get_it(1), nodes[9].text);
  EXPECT_EQ(get_it(6), nodes[14].text);
  EXPECT_STREQ(get_it(7), kOutOfBounds);  // the chain now ends before size
  EXPECT_STREQ(get_it(14), kOutOfBounds);
}

TEST_F(QuipbankRelinked, ReversedChainIsWalkedBackwards) {
  // Each new link is computed from the array index and not from the old links, so the order of
  // rewriting does not matter.
  for (int i = 1; i < kEntries; ++i) nodes[i].next = &nodes[i - 1];
  nodes[0].next = nullptr;
  // Needs a header of its own, because choices_actual still starts at nodes[0], which is now the
  // tail with a null link.
  const choice_list reversed{&nodes[14], kEntries};
  for (int position = 0; position < kEntries; ++position) {
    EXPECT_EQ(list_get(&reversed, position), &nodes[14 - position]) << "position " << position;
  }
  EXPECT_STREQ(get_it(0), nodes[0].text);  // choices still starts at nodes[0]
  EXPECT_STREQ(get_it(1), kOutOfBounds);
}

}  // namespace
