/*
 * Combines the scheduler's affinity mask with cgroup v2 limits read from the file system. The
 * quota search takes the process's cgroup path from /proc, then climbs parent by parent to the
 * root, parsing each cpu.max and keeping the smallest result. A file that cannot be opened yields
 * empty text, which parses as no quota, leaving the affinity count unchanged.
 */
#include "runs/cpus.h"

#include <sched.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

namespace warlab {

namespace {

std::string first_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The cgroup v2 path of this process ("0::/some/path"), or empty.
std::string own_cgroup() {
  std::ifstream in("/proc/self/cgroup");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("0::", 0) == 0) return line.substr(3);
  }
  return "";
}

// The tightest quota on the way from this process's cgroup to the root.
std::optional<unsigned> quota_cpus() {
  std::string group = own_cgroup();
  if (group.empty()) return std::nullopt;
  std::optional<unsigned> least;
  for (;;) {
    const std::string base = "/sys/fs/cgroup" + (group == "/" ? std::string() : group);
    if (const auto cpus = cpus_of_quota(first_line(base + "/cpu.max"));
        cpus && (!least || *cpus < *least)) {
      least = cpus;
    }
    if (group == "/" || group.empty()) break;
    const std::size_t slash = group.rfind('/');
    // "/a/b" becomes "/a", then "/", whose pass is the last.
    group = slash == 0 || slash == std::string::npos ? "/" : group.substr(0, slash);
  }
  return least;
}

}  // namespace

std::optional<unsigned> cpus_of_quota(const std::string& cpu_max) {
  std::istringstream in(cpu_max);
  std::string quota;
  unsigned long long period = 0;
  if (!(in >> quota >> period) || quota == "max" || period == 0) return std::nullopt;
  // Digits only, and at most 18 of them, so stoull below cannot throw.
  if (quota.empty() || quota.find_first_not_of("0123456789") != std::string::npos ||
      quota.size() > 18) {
    return std::nullopt;
  }
  const unsigned long long q = std::stoull(quota);
  // For "150000 100000" this is 249999 / 100000 = 2.
  const unsigned long long cpus = (q + period - 1) / period;
  return static_cast<unsigned>(std::clamp<unsigned long long>(cpus, 1, 1u << 20));
}

unsigned usable_cpus() {
  unsigned cpus = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = static_cast<unsigned>(CPU_COUNT(&set));
  // Reached when the affinity call fails; this can return 0 too, hence the final max.
  if (cpus == 0) cpus = std::thread::hardware_concurrency();
  if (const auto quota = quota_cpus(); quota && *quota < cpus) cpus = *quota;
  return std::max(cpus, 1u);
}

}  // namespace warlab
