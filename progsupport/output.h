// What the suite's programs share about their output: standard output
// finished at the end of the run, and the one-line report of a write error.
// Ordinary C++ for the programs; the object modules never use it.
#pragma once

namespace progsupport {

// Writes "<program>: write error: <reason>" and a newline on standard error,
// where reason is strerror(error), or that of EIO when error is 0 (a stream
// that failed without setting errno). Returns 1, the exit status the
// programs give after a write error. program names the program, e.g.
// "changemaker".
int report_write_error(const char* program, int error);

// Finishes standard output at the end of a run: writes out what it still
// buffers, tests its error indicator and closes it, so that no write is lost
// unnoticed, one that failed earlier in the run included. Returns status when
// all of that succeeded; otherwise reports the failure with
// report_write_error, naming errno as the failing call left it, and returns
// 1. Standard output is closed either way and must not be used afterwards.
// A program that sets errno to 0 when it starts gets EIO reported, never a
// stale reason, for a stream that failed without setting errno.
int finish_stdout(const char* program, int status);

}  // namespace progsupport
