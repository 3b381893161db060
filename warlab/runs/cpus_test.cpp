#include "runs/cpus.h"

#include <sched.h>

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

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
  for (const Row& r : rows) EXPECT_EQ(warlab::cpus_of_quota(r.cpu_max), r.cpus) << r.cpu_max;
}

// The count follows the affinity mask of the thread that asks: a mask of k
// CPUs (the first ones, or every other one) gives k, or the quota's CPUs
// when they are fewer, which the whole mask shows. On a thread of its own,
// whose mask the test may narrow.
TEST(Cpus, UsableCpusAreThoseOfTheAffinityMaskUpToTheQuota) {
  std::thread([] {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> mine;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
      if (CPU_ISSET(c, &all)) mine.push_back(c);
    }
    const unsigned whole = warlab::usable_cpus();
    EXPECT_GE(whole, 1u);
    EXPECT_LE(whole, mine.size());
    std::vector<std::vector<int>> masks = {{mine[0]}};
    if (mine.size() >= 2) masks.push_back({mine[0], mine[1]});
    std::vector<int> every_other;
    for (std::size_t k = 0; k < mine.size(); k += 2) every_other.push_back(mine[k]);
    masks.push_back(every_other);
    for (const std::vector<int>& mask : masks) {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (const int c : mask) CPU_SET(c, &set);
      ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
      EXPECT_EQ(warlab::usable_cpus(), std::min<unsigned>(mask.size(), whole))
          << mask.size() << " CPUs in the mask";
    }
  }).join();
}

}  // namespace
