// The files of outputs: the length and CRC-32 that a stream counts as it
// writes, appending after a kept prefix, and the files of several outputs
// put in place all or none.
#include "outputs/outputs.h"

#include <cerrno>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "files.h"
#include "outputs/output_file.h"

namespace warlab {
namespace {

using testsupport::TempDir;

TEST(Crc32, IsZlibs) {
  EXPECT_EQ(crc32_of(0, ""), 0u);
  EXPECT_EQ(crc32_of(0, "123456789"), 0xCBF43926u);  // the check value of CRC-32/ISO-HDLC
  EXPECT_EQ(crc32_of(crc32_of(0, "12345"), "6789"), 0xCBF43926u);
}

// Far more than a stream's buffer, so that the bytes reach the file in
// several writes.
std::string long_text() {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += std::to_string(i) + ",line\n";
  return text;
}

TEST(Destination, CountsTheLengthAndCrc32OfTheWholeFile) {
  TempDir dir;
  const std::unique_ptr<OutputFile> standard = OutputFile::standard();
  const std::string text = long_text();
  Destination to(dir.path("r.csv"), *standard);
  ASSERT_FALSE(to.open());
  to.out().put(text);
  ASSERT_EQ(to.write_out(true), 0);
  EXPECT_TRUE(to.counted());
  EXPECT_TRUE(to.temporary());
  EXPECT_EQ(to.length(), text.size());
  EXPECT_EQ(to.crc32(), crc32_of(0, text));
  ASSERT_EQ(to.put_in_place(), 0);
  EXPECT_EQ(testsupport::read_file(dir.path("r.csv")), text);

  // Standard output and devices are not counted.
  Destination out("-", *standard);
  Destination null("/dev/null", *standard);
  ASSERT_FALSE(out.open());
  ASSERT_FALSE(null.open());
  EXPECT_FALSE(out.counted());
  EXPECT_FALSE(null.counted());
}

// Appending after a kept prefix cuts off what follows it and counts on
// from the prefix's length and CRC-32.
TEST(Destination, AppendsAfterAKeptPrefix) {
  TempDir dir;
  const std::unique_ptr<OutputFile> standard = OutputFile::standard();
  const std::string text = long_text();
  const std::string kept = text.substr(0, 50000);
  const std::string path = dir.write("r.csv", kept + "a half-written li");
  Destination to(path, *standard, true);
  to.append_after(kept.size(), crc32_of(0, kept));
  ASSERT_FALSE(to.open());
  to.out().put(text.substr(kept.size()));
  ASSERT_EQ(to.close(), 0);
  EXPECT_EQ(testsupport::read_file(path), text);
  EXPECT_EQ(to.length(), text.size());
  EXPECT_EQ(to.crc32(), crc32_of(0, text));

  // A file shorter than the kept prefix is refused, and left as it is.
  dir.write("short.csv", "abc");
  Destination shorter(dir.path("short.csv"), *standard, true);
  shorter.append_after(4, crc32_of(0, "abcd"));
  const OutputError failure = shorter.open();
  EXPECT_EQ(failure.error, EINVAL);
  EXPECT_TRUE(failure.opening);
  EXPECT_EQ(testsupport::read_file(dir.path("short.csv")), "abc");
}

// The files of several outputs are renamed only once all are whole: one
// that cannot be written leaves every name as it was.
TEST(PutInPlace, RenamesAllOrNone) {
  TempDir dir;
  const std::unique_ptr<OutputFile> standard = OutputFile::standard();
  dir.write("r.json", "before\n");
  const RunResult result;
  JsonOutput json(Destination(dir.path("r.json"), *standard), "test");
  JsonOutput full(Destination("/dev/full", *standard), "test");
  RunOutput* const outputs[] = {&json, &full};
  for (RunOutput* output : outputs) {
    ASSERT_FALSE(output->start());
    ASSERT_FALSE(output->finish(result, Stop{}));
  }
  EXPECT_EQ(put_in_place(outputs), ENOSPC);
  EXPECT_EQ(testsupport::read_file(dir.path("r.json")), "before\n");

  JsonOutput again(Destination(dir.path("r.json"), *standard), "test");
  RunOutput* const whole[] = {&again};
  ASSERT_FALSE(again.start());
  ASSERT_FALSE(again.finish(result, Stop{}));
  EXPECT_EQ(put_in_place(whole), 0);
  EXPECT_EQ(testsupport::read_file(dir.path("r.json")), to_json(result, "test"));
}

}  // namespace
}  // namespace warlab
