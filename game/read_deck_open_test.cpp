// read_deck when the deck file cannot be opened. This test is linked with
// -Wl,--wrap=fopen, so every fopen of the test program, read_deck's among
// them, goes through __wrap_fopen below, which fails on demand for one path
// with a chosen errno and otherwise opens the file as usual.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battlesim.h"
#include "files.h"
#include "pilekit_testing.h"
#include "process.h"

using pilekit_testing::queue_of;
using pilekit_testing::text_of;

namespace {
const char* fail_path = nullptr;  // the path whose open fails, if any
int fail_errno = 0;               // with this errno
}  // namespace

extern "C" FILE* __real_fopen(const char* path, const char* mode);

extern "C" FILE* __wrap_fopen(const char* path, const char* mode) {
  if (fail_path != nullptr && std::strcmp(path, fail_path) == 0) {
    errno = fail_errno;
    return nullptr;
  }
  return __real_fopen(path, mode);
}

namespace {

// Makes every open of path fail with errno reason while it lives.
class FailingOpen {
 public:
  FailingOpen(const std::string& path, int reason) : path_(path) {
    fail_path = path_.c_str();
    fail_errno = reason;
  }
  ~FailingOpen() { fail_path = nullptr; }
  FailingOpen(const FailingOpen&) = delete;
  FailingOpen& operator=(const FailingOpen&) = delete;

 private:
  std::string path_;
};

TEST(ReadDeckOpen, OutOfMemoryIsFatalAsEveryAllocationFailure) {
  testsupport::TempDir dir;
  const std::string path = dir.write("deck", "3D 4H");
  auto o = testsupport::run_forked([&] {
    FailingOpen failing(path, ENOMEM);
    std::fputs("buffered before", stdout);  // exit() still writes it out
    queue* deck = queue_of("2C");
    read_deck(path.c_str(), deck);
    std::fputs(" and never after", stdout);
  });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "pilekit: out of memory\n");
  EXPECT_EQ(o.out, "buffered before");
}

TEST(ReadDeckOpen, EveryOtherFailureLeavesTheDeckAsItIs) {
  testsupport::TempDir dir;
  const std::string path = dir.write("deck", "3D 4H");
  for (int reason : {EACCES, ENOENT, EISDIR, EMFILE, ENFILE, ELOOP, ENAMETOOLONG, EINTR, EIO}) {
    queue* deck = queue_of("2C");
    {
      FailingOpen failing(path, reason);
      read_deck(path.c_str(), deck);
    }
    EXPECT_EQ(text_of(deck->front), "2C") << std::strerror(reason);
    queue_free(deck);
  }
  // The same file, opened as usual, is read: the wrap passes other opens on.
  queue* deck = queue_of("2C");
  read_deck(path.c_str(), deck);
  EXPECT_EQ(text_of(deck->front), "2C 3D 4H");
  queue_free(deck);
}

}  // namespace
