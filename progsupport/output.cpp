/*
 * Flushes and closes standard output, turning a failure into one message and exit status 1.
 */
#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace progsupport {

int report_write_error(const char* program, int error) {
  std::fprintf(stderr, "%s: write error: %s\n", program, std::strerror(error != 0 ? error : EIO));
  return 1;
}

int finish_stdout(const char* program, int status) {
  int error = 0;
  bool failed = false;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    failed = true;
    error = errno;
  }
  // fclose comes first in the test so it runs even after a failed flush, whose saved errno is
  // kept.
  if (std::fclose(stdout) != 0 && !failed) {
    failed = true;
    error = errno;
  }
  return failed ? report_write_error(program, error) : status;
}

}  // namespace progsupport
