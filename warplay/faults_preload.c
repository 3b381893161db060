/* Faults for the tests of warplay that stop it at a chosen moment: loaded
 * into the program with LD_PRELOAD, it counts the program's calls that
 * write to a file (write to a descriptor above 2) and those that change
 * what a file is (rename, unlink, fsync, ftruncate: the steps), and before
 * the call the environment names it
 *   FAULT_INT_AT_WRITE=K   raises SIGINT (the program stops as a user's ^C
 *                          stops it, then goes on),
 *   FAULT_KILL_AT_WRITE=K  raises SIGKILL,
 *   FAULT_KILL_AT_STEP=N   raises SIGKILL,
 * counting from 1. Every call then goes on to the C library's own. Built
 * without sanitizers: the sanitized program's own interceptors come first
 * and call these as the C library's. */
#include <dlfcn.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

static atomic_long writes;
static atomic_long steps;

static long number_of(const char* name) {
  const char* value = getenv(name);
  return value != NULL ? strtol(value, NULL, 10) : 0;
}

static void before_write(void) {
  const long n = atomic_fetch_add(&writes, 1) + 1;
  if (n == number_of("FAULT_KILL_AT_WRITE")) raise(SIGKILL);
  if (n == number_of("FAULT_INT_AT_WRITE")) raise(SIGINT);
}

static void before_step(void) {
  const long n = atomic_fetch_add(&steps, 1) + 1;
  if (n == number_of("FAULT_KILL_AT_STEP")) raise(SIGKILL);
}

/* The C library's own function of a name, found after this library (ISO C
 * has no cast from an object pointer to a function pointer: a union). */
typedef union {
  void* found;
  ssize_t (*write)(int, const void*, size_t);
  int (*rename)(const char*, const char*);
  int (*unlink)(const char*);
  int (*fsync)(int);
  int (*ftruncate)(int, off_t);
} Real;

static Real real(const char* name) {
  Real r;
  r.found = dlsym(RTLD_NEXT, name);
  return r;
}

ssize_t write(int fd, const void* data, size_t size) {
  if (fd > 2) before_write();
  return real("write").write(fd, data, size);
}

int rename(const char* from, const char* to) {
  before_step();
  return real("rename").rename(from, to);
}

int unlink(const char* path) {
  before_step();
  return real("unlink").unlink(path);
}

int fsync(int fd) {
  before_step();
  return real("fsync").fsync(fd);
}

int ftruncate(int fd, off_t length) {
  before_step();
  return real("ftruncate").ftruncate(fd, length);
}
