// Test helpers: scratch files that clean up after themselves, and files
// read whole.
#pragma once

#include <string>

namespace testsupport {

// Reads a whole file; fails the current test when it cannot. Call it inside
// a test (or a function-local static), never while static objects are made:
// a failure there has no test to fail.
std::string read_file(const std::string& path);

// A fresh directory under $TMPDIR (or /tmp), removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& name) const { return root_ + "/" + name; }
  // Writes contents to the named file and returns its path.
  std::string write(const std::string& name, const std::string& contents) const;

 private:
  std::string root_;
};

}  // namespace testsupport
