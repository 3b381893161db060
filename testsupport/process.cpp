/*
 * Runs a function or a program in a forked child whose output descriptors point at unlinked
 * scratch files, then waits for it and reads those files back. Since files rather than pipes hold
 * the output, the parent can wait first and read later without the child blocking on a full pipe.
 * Both runners flush stdio before the fork and call slurp only after wait_for_exit.
 */
#include "process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

// Set only in the child of run_forked, so the parent's own leak check stays on.
bool leak_check_off = false;

std::runtime_error failure(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

// A scratch file opened for reading and writing, unlinked at once so that it
// disappears with its descriptor.
int scratch_fd() {
  const char* dir = std::getenv("TMPDIR");
  std::string templ = std::string(dir && *dir ? dir : "/tmp") + "/suite-XXXXXX";
  int fd = mkstemp(templ.data());
  if (fd < 0) throw failure("mkstemp");
  unlink(templ.c_str());
  return fd;
}

// Everything written to the scratch file fd, which it closes.
std::string slurp(int fd) {
  std::string text;
  // The child wrote through a duplicate of this descriptor, which shares its offset, so reading
  // has to start with a rewind.
  lseek(fd, 0, SEEK_SET);
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

int decode(int wstatus) {
  if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
  // A child ended by SIGKILL (9) gives 137.
  if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
  return -1;
}

}  // namespace

// LeakSanitizer asks this before its check at exit.
extern "C" int __lsan_is_turned_off() { return leak_check_off ? 1 : 0; }

namespace testsupport {

int wait_for_exit(pid_t pid) {
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) throw failure("waitpid");
  }
  return decode(wstatus);
}

Outcome run_forked(const std::function<void()>& body) {
  int out = scratch_fd();
  int err = scratch_fd();
  // Output still buffered here would be copied into the child and written a second time, into the
  // captured file.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw failure("fork");
  if (pid == 0) {
    leak_check_off = true;
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    body();
    std::fflush(nullptr);
    // _exit skips the exit handlers and static destructors inherited from the parent; it does not
    // flush stdio either, hence the flush before it.
    _exit(0);
  }
  Outcome o;
  o.status = wait_for_exit(pid);
  o.out = slurp(out);
  o.err = slurp(err);
  return o;
}

Outcome run_program(const Run& run) {
  int in = scratch_fd();
  if (write(in, run.input.data(), run.input.size()) != static_cast<ssize_t>(run.input.size()))
    throw std::runtime_error("cannot write the child's input");
  // Writing left the offset at the end, where the child would read end of file at once.
  lseek(in, 0, SEEK_SET);
  int out = run.stdout_path.empty() ? scratch_fd() : open(run.stdout_path.c_str(), O_WRONLY);
  if (out < 0) throw std::runtime_error("cannot open " + run.stdout_path);
  int err = scratch_fd();

  std::vector<char*> args;
  for (const auto& a : run.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::string exe = run.exe.empty() ? run.argv.at(0) : run.exe;

  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw failure("fork");
  if (pid == 0) {
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execv(exe.c_str(), args.data());
    // Reached only when execv fails; the message lands in the captured standard error, beside
    // status 127.
    std::fprintf(stderr, "exec %s: %s\n", exe.c_str(), std::strerror(errno));
    _exit(127);
  }
  Outcome o;
  o.status = wait_for_exit(pid);
  close(in);
  if (run.stdout_path.empty()) {
    o.out = slurp(out);
  } else {
    close(out);
  }
  o.err = slurp(err);
  return o;
}

Outcome run_program(const std::vector<std::string>& argv, const std::string& input) {
  Run run;
  run.argv = argv;
  run.input = input;
  return run_program(run);
}

}  // namespace testsupport
