#include "outputs/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

std::atomic<int> handled{0};

// Does nothing: the signal is there to interrupt a blocked write.
extern "C" void count_signal(int) { handled.fetch_add(1); }

// Whether thread tid of this process is in the write system call.
bool in_write(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  in >> number;
  return in && number == SYS_write;
}

// What a writer thread did with a pipe whose reader drains it a page at a
// time, and interrupts each write that blocks on the full pipe.
struct Drained {
  std::string bytes;  // all that came out of the pipe, to its end
  int signals = 0;    // the signals that interrupted a blocked write
  bool timed_out = false;
};

// Runs write_to(fd) on a thread of its own, fd being the writing end of a
// pipe of one page, which write_to must close. SIGUSR1 is handled without
// SA_RESTART, so that a write blocked on the full pipe returns when it comes:
// short if it had written part of its bytes, else failing with EINTR. Each
// time the writer is blocked on the full pipe, it is signalled twice, which
// gives one of each, and the pipe is then drained by a page.
Drained drain_slowly(const std::function<void(int fd)>& write_to) {
  Drained result;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  const int page = ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
  EXPECT_GT(page, 0) << std::strerror(errno);
  struct sigaction action {};
  struct sigaction old {};
  action.sa_handler = count_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  ::sigaction(SIGUSR1, &action, &old);
  handled.store(0);

  std::atomic<pid_t> tid{0};
  std::atomic<bool> done{false};
  std::thread writer([&] {
    tid.store(static_cast<pid_t>(::syscall(SYS_gettid)));
    write_to(ends[1]);
    done.store(true);
  });
  while (tid.load() == 0) std::this_thread::yield();

  // Waits until the writer has finished, or is blocked on the full pipe with
  // every signal sent so far handled; false after the deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  auto settle = [&] {
    for (;;) {
      if (done.load()) return true;
      int queued = 0;
      if (handled.load() == result.signals && ::ioctl(ends[0], FIONREAD, &queued) == 0 &&
          queued == page && in_write(tid.load())) {
        return true;
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  };
  char buffer[4096];
  for (int round = 0;;) {
    if (!settle()) {
      result.timed_out = true;
      break;
    }
    if (done.load()) break;
    if (round < 2) {
      ::pthread_kill(writer.native_handle(), SIGUSR1);
      ++result.signals;
      ++round;
      continue;
    }
    const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.bytes.append(buffer, static_cast<std::size_t>(n));
    round = 0;
  }
  // The rest, to the end that the writer's close makes (at once after a
  // timeout, so that the writer ends and the test fails rather than hangs).
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    result.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  writer.join();
  ::close(ends[0]);
  ::sigaction(SIGUSR1, &old, nullptr);
  return result;
}

// 40 KiB in which every 4-byte group differs from its neighbours, so that
// a lost, repeated or reordered piece shows.
std::string payload() {
  std::string text;
  for (std::uint32_t i = 0; text.size() < 40 * 1024 + 123; ++i)
    text.append(reinterpret_cast<const char*>(&i), sizeof i);
  return text;
}

// A write to a pipe that drains slowly, interrupted by a signal whenever
// it blocks, comes out whole and in order: the stream retries the short
// writes and the writes that fail with EINTR.
TEST(OutputFile, RetriesShortWritesAndInterruptedOnes) {
  const std::string text = payload();
  // The fixture first: plain writes in these conditions are short, or fail
  // with EINTR.
  int shorts = 0, interrupted = 0;
  const Drained plain = drain_slowly([&](int fd) {
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) {
        ++interrupted;
        continue;
      }
      if (n <= 0) break;
      shorts += static_cast<std::size_t>(n) < text.size() - done;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  ASSERT_FALSE(plain.timed_out);
  ASSERT_EQ(plain.bytes, text);
  ASSERT_GE(shorts, 5);
  ASSERT_GE(interrupted, 5);

  int error = 0, finished = -1, remembered = -1;
  const Drained streamed = drain_slowly([&](int fd) {
    const std::unique_ptr<warlab::OutputFile> out = warlab::OutputFile::adopt(fd, error);
    if (!out) return;
    out->put(text.substr(0, 1000));  // into the buffer
    out->put(text.substr(1000));     // and then through it
    finished = out->finish();
    remembered = out->error();
  });
  EXPECT_FALSE(streamed.timed_out);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(remembered, 0);
  EXPECT_GE(streamed.signals, 10);
  EXPECT_TRUE(streamed.bytes == text) << streamed.bytes.size() << " bytes of " << text.size();
}

// A write that fails is remembered with its errno: it fails the stream,
// stays through later writes, and finish() returns it.
TEST(OutputFile, RemembersTheFirstFailedWriteWithItsErrno) {
  struct sigaction ignore {};
  struct sigaction old {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old);
  struct Row {
    const char* what;
    std::function<int()> open;  // a descriptor whose writes fail
    int error;
  };
  const Row rows[] = {
      {"a full device", [] { return ::open("/dev/full", O_WRONLY | O_CLOEXEC); }, ENOSPC},
      {"a pipe without a reader",
       [] {
         int ends[2] = {-1, -1};
         if (::pipe2(ends, O_CLOEXEC) == 0) ::close(ends[0]);
         return ends[1];
       },
       EPIPE},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const int fd = r.open();
    ASSERT_GE(fd, 0) << std::strerror(errno);
    int error = 0;
    const std::unique_ptr<warlab::OutputFile> out = warlab::OutputFile::adopt(fd, error);
    ASSERT_TRUE(out) << std::strerror(error);
    EXPECT_EQ(out->error(), 0);
    const std::string text(100000, 'x');
    out->put(text);
    EXPECT_EQ(out->error(), r.error) << std::strerror(out->error());
    EXPECT_TRUE(std::ferror(out->stream()));
    out->put(text);
    EXPECT_EQ(out->finish(), r.error);
    EXPECT_EQ(out->error(), r.error);
  }
  ::sigaction(SIGPIPE, &old, nullptr);
}

}  // namespace
