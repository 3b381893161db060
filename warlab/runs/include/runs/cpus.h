// How many CPUs this process may use.
#pragma once

#include <optional>
#include <string>

namespace warlab {

// The most worker threads a run is offered.
inline constexpr unsigned kMaxJobs = 1024;

// The CPUs in this process's affinity mask, lowered to its cgroup's CPU
// quota where one is set (rounded up); at least 1.
unsigned usable_cpus();

// The CPUs a cgroup quota allows, rounded up: from a cgroup v2 "cpu.max"
// text ("max 100000" or "QUOTA PERIOD"); nothing when there is no quota or
// the text cannot be read.
std::optional<unsigned> cpus_of_quota(const std::string& cpu_max);

}  // namespace warlab
