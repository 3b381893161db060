/*
 * Checks quota parsing against a table of texts, and the live CPU count against its lower bound.
 */
#include "runs/cpus.h"

#include <optional>

#include <gtest/gtest.h>

namespace {

TEST(Cpus, QuotaIsRoundedUpAndNoQuotaIsNothing) {
  struct Row {
    const char* cpu_max;
    std::optional<unsigned> cpus;
  };
  const Row rows[] = {
      {"max 100000", std::nullopt}, {"200000 100000", 2u}, {"150000 100000", 2u},
      {"50000 100000", 1u},         {"", std::nullopt},    {"abc 100000", std::nullopt},
      {"100000 0", std::nullopt},
  };
  // Streaming the text makes a failing row identify itself.
  for (const Row& r : rows) EXPECT_EQ(warlab::cpus_of_quota(r.cpu_max), r.cpus) << r.cpu_max;
  EXPECT_GE(warlab::usable_cpus(), 1u);
}

}  // namespace
