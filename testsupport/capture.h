// Test helper: a stream whose writes land in memory, for code under test
// that writes to a FILE*.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace testsupport {

// An in-memory output stream (open_memstream). Not copyable.
class MemoryStream {
 public:
  // Fails the current test when the stream cannot be made; get() is null then.
  MemoryStream();
  ~MemoryStream();
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  // The stream to write to; null once text() has closed it.
  FILE* get() const { return file_; }

  // Closes the stream and returns every byte written to it. Later calls
  // return the same text.
  std::string text();

 private:
  void close();

  char* data_ = nullptr;
  size_t size_ = 0;
  FILE* file_ = nullptr;
};

// The bytes that write puts on a stream, as a string.
std::string captured(const std::function<void(FILE*)>& write);

}  // namespace testsupport
