#include "pilekit.h"

#include <sys/resource.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture.h"
#include "files.h"
#include "pilekit_testing.h"
#include "process.h"

using pilekit_testing::free_list;
using pilekit_testing::queue_of;
using pilekit_testing::text_of;
using testsupport::captured;
using testsupport::run_forked;

namespace {

// What print_list writes, as a string.
std::string card_line(node* l) {
  return captured([&](FILE* f) { print_list(l, f); });
}

// The card line as one formatted write per card gives it.
std::string reference_line(node* l) {
  return captured([&](FILE* f) {
    char text[PILEKIT_CARD_TEXT_SIZE];
    for (const node* n = l; n != nullptr; n = n->next) {
      std::snprintf(text, sizeof text, "%d%c", n->data.face, n->data.suit);
      std::fprintf(f, "%3s ", text);
    }
    std::fputc('\n', f);
  });
}

std::string with_nul(const char* bytes, size_t n) { return std::string(bytes, n); }

TEST(Str2card, ReadsFaceAndTheCharacterRightAfterIt) {
  struct Row {
    std::string text;
    int face;
    char suit;
  };
  const std::vector<Row> rows = {
      {"10H", 10, 'H'},
      {"7S", 7, 'S'},
      {"-2x", -2, 'x'},
      {"10HX", 10, 'H'},            // the rest is ignored
      {"  \t\n\v\f\r5 D", 5, ' '},  // white space skipped; the suit may be a blank
      {"+07H", 7, 'H'},
      {"0000000000000000000042C", 42, 'C'},
      {"7", 7, '\0'},  // no suit: the zero character
      {"", 0, '\0'},   // no face either
      {"abc", 0, '\0'},
      {"-", 0, '\0'},
      {"+x", 0, '\0'},
      {"- 5H", 0, '\0'},  // a sign must touch its digits
      {"2147483647A", INT_MAX, 'A'},
      {"-2147483648B", INT_MIN, 'B'},
      {"2147483648C", INT_MAX, 'C'},  // saturates
      {"-2147483649D", INT_MIN, 'D'},
      {"99999999999999999999999E", INT_MAX, 'E'},
      {"-99999999999999999999999F", INT_MIN, 'F'},
      {"12\xff", 12, '\xff'},
      {with_nul("7\0H", 3), 7, '\0'},  // the text ends at the zero byte
  };
  for (const Row& row : rows) {
    card c = str2card(row.text.c_str());
    EXPECT_EQ(c.face, row.face) << '"' << row.text << '"';
    EXPECT_EQ(c.suit, row.suit) << '"' << row.text << '"';
  }
}

TEST(Str2card, SaturatesVeryLongDigitStrings) {
  std::string digits(5000, '9');
  EXPECT_EQ(str2card((digits + "H").c_str()).face, INT_MAX);
  EXPECT_EQ(str2card(("-" + digits + "H").c_str()).face, INT_MIN);
  EXPECT_EQ(str2card((std::string(5000, '0') + "3S").c_str()).face, 3);
}

// Faces of every length from one character to eleven: each power of ten and
// the number just below it, both signs, and the ends of int.
std::vector<int> faces_of_every_length() {
  std::vector<int> faces = {0, INT_MAX, INT_MIN, INT_MIN + 1};
  for (long long p = 1; p <= 1000000000; p *= 10) {
    for (long long f : {p, p - 1, -p, 1 - p}) faces.push_back(static_cast<int>(f));
  }
  return faces;
}

const std::vector<int> kFaces = faces_of_every_length();
const std::vector<char> kSuits = {'H', 'S', ' ', '\0',   '\t',   '\n',  '0',
                                  '9', '-', '~', '\x7f', '\x80', '\xff'};

TEST(Card2str, WritesTheBytesOfFormattedOutputForEveryFaceLengthAndSuitClass) {
  // Byte for byte, with what lies beyond: a zero suit gives the face, the
  // zero suit character and the terminator, and nothing is written past
  // the bytes that snprintf writes.
  for (int face : kFaces) {
    for (char suit : kSuits) {
      char want[PILEKIT_CARD_TEXT_SIZE + 1], got[PILEKIT_CARD_TEXT_SIZE + 1];
      std::memset(want, '#', sizeof want);
      std::memset(got, '#', sizeof got);
      const int n = std::snprintf(want, PILEKIT_CARD_TEXT_SIZE, "%d%c", face, suit);
      ASSERT_LT(n, PILEKIT_CARD_TEXT_SIZE);
      EXPECT_EQ(card2str(card{face, suit}, got), got);
      EXPECT_EQ(std::string(got, sizeof got), std::string(want, sizeof want))
          << "face " << face << " suit " << int(suit);
    }
  }
}

TEST(Card2str, LongestTextFillsTheWholeBuffer) {
  // The longest text and its terminator, exactly the size the header names.
  const std::string longest = with_nul("-2147483648S", sizeof "-2147483648S");
  ASSERT_EQ(longest.size(), size_t{PILEKIT_CARD_TEXT_SIZE});
  char buf[PILEKIT_CARD_TEXT_SIZE + 1];
  std::memset(buf, '#', sizeof buf);
  card2str(card{INT_MIN, 'S'}, buf);
  EXPECT_EQ(std::string(buf, PILEKIT_CARD_TEXT_SIZE), longest);
  EXPECT_EQ(buf[PILEKIT_CARD_TEXT_SIZE], '#');
  EXPECT_STREQ(card2str(str2card("+07H"), buf), "7H");
  EXPECT_STREQ(card2str(card{0, 'D'}, buf), "0D");

  std::memset(buf, '#', sizeof buf);
  card2str(card{INT_MIN, '\0'}, buf);  // the zero suit still takes its place
  EXPECT_EQ(std::string(buf, sizeof buf), with_nul("-2147483648\0\0#", sizeof buf));
}

TEST(Lists, LengthAndReverse) {
  EXPECT_EQ(length(nullptr), 0);
  EXPECT_EQ(reverse(nullptr), nullptr);

  queue* q = queue_of("2H 10S 3D");
  EXPECT_EQ(length(q->front), 3);
  node* r = reverse(q->front);
  EXPECT_EQ(text_of(r), "3D 10S 2H");
  EXPECT_EQ(text_of(q->front), "2H 10S 3D");
  for (node* a = r; a != nullptr; a = a->next)
    for (node* b = q->front; b != nullptr; b = b->next) EXPECT_NE(a, b);
  free_list(r);
  queue_free(q);
}

TEST(PrintList, WritesEachTextInAFieldOfThreeAndABlank) {
  EXPECT_EQ(card_line(nullptr), "\n");
  queue* q = queue_of("2H 10S 3D 100H -10H 7");
  EXPECT_EQ(card_line(q->front), " 2H 10S  3D 100H -10H   7 \n");
  queue_free(q);
}

TEST(PrintList, MatchesPerCardFormattingIncludingLinesLongerThanItsBuffer) {
  // Every face and suit class, and lists whose line runs past 1024 bytes
  // at every alignment of the buffer boundary.
  queue* q = new_queue();
  for (int face : kFaces)
    for (char suit : kSuits) queue_add(q, card{face, suit});
  EXPECT_EQ(card_line(q->front), reference_line(q->front));
  queue_free(q);

  for (int count : {78, 79, 80, 81, 200}) {
    for (int face : {INT_MIN, 7, 100}) {
      queue* long_q = new_queue();
      for (int i = 0; i < count; ++i) queue_add(long_q, card{face, 'S'});
      EXPECT_EQ(card_line(long_q->front), reference_line(long_q->front)) << count << " x " << face;
      queue_free(long_q);
    }
  }
}

TEST(PrintList, WritesTheBufferOutBeforeALastFieldThatLeavesNoRoomForTheNewline) {
  // 63 fields of 13 bytes and 16 of 12 fill 1011 of the 1024-byte buffer;
  // a last field of 13 then leaves no room for the newline unless the
  // buffer is written out first.
  queue* q = new_queue();
  for (int i = 0; i < 63; ++i) queue_add(q, card{-1000000000, 'H'});
  for (int i = 0; i < 16; ++i) queue_add(q, card{INT_MIN, '\0'});
  queue_add(q, card{-1000000000, 'H'});
  EXPECT_EQ(card_line(q->front), reference_line(q->front));
  queue_free(q);
}

TEST(Stack, LastInFirstOut) {
  stack* s = new_stack();
  EXPECT_EQ(stack_empty(s), 1);
  stack_pop(s);  // harmless on an empty stack
  EXPECT_EQ(stack_empty(s), 1);

  // Each push makes a cell of its own, even for a card already on the stack:
  // popping one copy leaves the other.
  const card two = str2card("2H");
  stack_push(s, two);
  stack_push(s, two);
  EXPECT_NE(s->top, s->top->next);
  stack_pop(s);
  EXPECT_EQ(stack_empty(s), 0);
  EXPECT_EQ(text_of(s->top), "2H");
  stack_push(s, str2card("10S"));
  stack_push(s, str2card("3D"));
  EXPECT_EQ(text_of(s->top), "3D 10S 2H");

  std::string popped;
  char buf[PILEKIT_CARD_TEXT_SIZE];
  while (!stack_empty(s)) {
    popped += card2str(stack_top(s), buf);
    popped += ' ';
    stack_pop(s);
  }
  EXPECT_EQ(popped, "3D 10S 2H ");
  EXPECT_EQ(s->top, nullptr);
  stack_push(s, str2card("5C"));  // freed while holding a card
  stack_free(s);
}

TEST(Queue, FirstInFirstOutAndRefillAfterDraining) {
  queue* q = new_queue();
  EXPECT_EQ(queue_empty(q), 1);
  queue_remove(q);  // harmless on an empty queue
  EXPECT_EQ(queue_empty(q), 1);

  // The same card added twice gets two cells, the newer one at the rear.
  const card two = str2card("2H");
  queue_add(q, two);
  queue_add(q, two);
  EXPECT_EQ(q->front->next, q->rear);
  EXPECT_NE(q->front, q->rear);
  queue_remove(q);
  EXPECT_EQ(q->front, q->rear);
  queue_add(q, str2card("10S"));
  queue_add(q, str2card("3D"));
  EXPECT_EQ(text_of(q->front), "2H 10S 3D");
  EXPECT_EQ(queue_front(q).suit, 'H');
  EXPECT_EQ(q->rear->next, nullptr);

  queue_remove(q);
  queue_remove(q);
  queue_remove(q);
  EXPECT_EQ(queue_empty(q), 1);
  queue_add(q, str2card("5S"));
  EXPECT_EQ(queue_empty(q), 0);
  EXPECT_EQ(q->front, q->rear);
  EXPECT_EQ(text_of(q->front), "5S");
  queue_free(q);
  queue_free(new_queue());
}

TEST(Copies, ShareNoCellAndLeaveTheSourceAlone) {
  EXPECT_EQ(list_copy(nullptr), nullptr);

  queue* src = queue_of("2H 10S 3D");
  node* copy = list_copy(src->front);
  EXPECT_EQ(text_of(copy), "2H 10S 3D");
  copy->data.face = 4;
  EXPECT_EQ(text_of(src->front), "2H 10S 3D");
  free_list(copy);
  EXPECT_EQ(text_of(src->front), "2H 10S 3D");

  queue* qc = queue_copy(src);
  EXPECT_EQ(text_of(qc->front), "2H 10S 3D");
  EXPECT_EQ(qc->rear->next, nullptr);
  EXPECT_NE(qc->front, src->front);
  queue_remove(qc);
  queue_remove(qc);
  EXPECT_EQ(text_of(src->front), "2H 10S 3D");
  queue_free(qc);

  queue* empty = new_queue();
  queue* ec = queue_copy(empty);
  EXPECT_EQ(queue_empty(ec), 1);
  queue_free(ec);
  queue_add(empty, str2card("9C"));
  queue_remove(empty);  // drained: rear dangles and must not be read
  ec = queue_copy(empty);
  EXPECT_EQ(queue_empty(ec), 1);
  queue_free(ec);
  queue_free(empty);
  queue_free(src);
}

TEST(Rotate, MovesTheFrontCardToTheRear) {
  queue* q = queue_of("2H 10S 3D");
  queue_rotate(q);
  EXPECT_EQ(text_of(q->front), "10S 3D 2H");
  EXPECT_EQ(q->rear->next, nullptr);
  queue_rotate(q);
  queue_rotate(q);
  EXPECT_EQ(text_of(q->front), "2H 10S 3D");
  queue_free(q);

  queue* one = queue_of("8C");
  queue_rotate(one);
  EXPECT_EQ(text_of(one->front), "8C");
  EXPECT_EQ(one->front, one->rear);
  queue_free(one);
}

TEST(FatalMisuse, EndsTheProcessWithOneLineOnStandardError) {
  struct Row {
    const char* name;
    void (*misuse)();
    const char* message;
  };
  const Row rows[] = {
      {"stack_top", [] { stack_top(new_stack()); }, "pilekit: stack_top called on empty stack\n"},
      {"queue_front", [] { queue_front(new_queue()); },
       "pilekit: queue_front called on empty queue\n"},
      {"queue_rotate", [] { queue_rotate(new_queue()); },
       "pilekit: queue_front called on empty queue\n"},
      {"cardlist_error", [] { cardlist_error("any message"); }, "pilekit: any message\n"},
  };
  for (const Row& row : rows) {
    auto o = run_forked(row.misuse);
    EXPECT_EQ(o.status, 1) << row.name;
    EXPECT_EQ(o.err, row.message) << row.name;
    EXPECT_EQ(o.out, "") << row.name;
  }
}

TEST(FatalMisuse, BufferedStreamsAreWrittenOutBeforeTheEnd) {
  testsupport::TempDir dir;
  const std::string log = dir.path("log");
  auto o = run_forked([&] {
    FILE* f = std::fopen(log.c_str(), "w");
    std::fputs("Queue 1: ", f);
    queue* q = queue_of("5H 6S");
    print_list(q->front, f);
    std::printf("on stdout\n");
    queue_front(new_queue());
  });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "on stdout\n");
  EXPECT_EQ(o.err, "pilekit: queue_front called on empty queue\n");
  EXPECT_EQ(testsupport::read_file(log), "Queue 1:  5H  6S \n");
}

TEST(FatalMisuse, RunningOutOfHeapIsReportedNotDereferenced) {
  if (testsupport::kAddressSanitizer) GTEST_SKIP() << "the sanitizer reserves address space itself";
  auto o = run_forked([] {
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = 256u << 20;
    setrlimit(RLIMIT_AS, &limit);
    queue* q = new_queue();
    for (;;) queue_add(q, card{1, 'H'});
  });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "pilekit: out of memory\n");
}

}  // namespace
