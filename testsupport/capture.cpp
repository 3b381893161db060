/*
 * Gathers FILE* output in a buffer that open_memstream grows, and closes the stream before reading
 * it, since data_ and size_ are current only after a flush or close.
 */
#include "capture.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace testsupport {

MemoryStream::MemoryStream() : file_(open_memstream(&data_, &size_)) {
  EXPECT_NE(file_, nullptr) << "open_memstream failed";
}

MemoryStream::~MemoryStream() {
  // The stream may still write to data_ until it is closed, so the free comes after.
  close();
  std::free(data_);
}

void MemoryStream::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

std::string MemoryStream::text() {
  close();
  return data_ != nullptr ? std::string(data_, size_) : std::string();
}

std::string captured(const std::function<void(FILE*)>& write) {
  MemoryStream stream;
  if (stream.get() == nullptr) return "";
  write(stream.get());
  return stream.text();
}

}  // namespace testsupport
