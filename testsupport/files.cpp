/*
 * Reads files whole in binary and ties a scratch directory to the life of a TempDir; file errors
 * fail the running test, while a directory that cannot be made throws.
 */
#include "files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace testsupport {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TempDir::TempDir() {
  const char* dir = std::getenv("TMPDIR");
  std::string templ = std::string(dir && *dir ? dir : "/tmp") + "/suite-dir-XXXXXX";
  // mkdtemp replaces the six X's in place, so templ then holds the real name.
  if (!mkdtemp(templ.data()))
    throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
  root_ = templ;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(root_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& contents) const {
  const std::string p = path(name);
  std::ofstream f(p, std::ios::binary);
  f << contents;
  EXPECT_TRUE(f.good()) << "cannot write " << p;
  return p;
}

}  // namespace testsupport
