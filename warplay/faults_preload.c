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
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static atomic_long writes;
static atomic_long steps;

static long number_of(const char* name) {
  const char* value = getenv(name);
  return value != NULL ? atol(value) : 0;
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

/* The C library's own function of that name (copied through memcpy: ISO C
 * has no cast from an object pointer to a function pointer). */
#define REAL(name, type, f)                \
  type f;                                  \
  do {                                     \
    void* found = dlsym(RTLD_NEXT, name);  \
    memcpy(&f, &found, sizeof f);          \
  } while (0)

typedef ssize_t (*write_function)(int, const void*, size_t);
typedef int (*rename_function)(const char*, const char*);
typedef int (*path_function)(const char*);
typedef int (*fd_function)(int);
typedef int (*truncate_function)(int, off_t);

ssize_t write(int fd, const void* data, size_t size) {
  REAL("write", write_function, real);
  if (fd > 2) before_write();
  return real(fd, data, size);
}

int rename(const char* from, const char* to) {
  REAL("rename", rename_function, real);
  before_step();
  return real(from, to);
}

int unlink(const char* path) {
  REAL("unlink", path_function, real);
  before_step();
  return real(path);
}

int fsync(int fd) {
  REAL("fsync", fd_function, real);
  before_step();
  return real(fd);
}

int ftruncate(int fd, off_t length) {
  REAL("ftruncate", truncate_function, real);
  before_step();
  return real(fd, length);
}
