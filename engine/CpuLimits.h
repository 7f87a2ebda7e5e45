#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quaddle {

// How many CPUs this process may use: the CPUs of its affinity mask (taskset, a container's
// cpuset), within the smallest CPU quota of its control group and of the groups above it; at
// least 1. Read anew at each call: taskset -p may change it while the program runs.
int UsableCpus();

// The parts of that count, apart so that each is tested on its own.

// The CPUs this thread may run on.
int AffinityCpus();

// Runs for a quota of `cpus` (CPU time per unit of time): rounded up, at least 1. Each encoder
// uses one CPU at most, so 1.5 CPUs keep two of them going (throttled to the quota) where one
// would leave a third of the allowance unused; an extra run costs throttling, never work.
int RunsForQuota(double cpus);

// A cgroup v2 "cpu.max" ("max 100000", "50000 100000"): the CPUs it allows; none when it sets no
// limit or cannot be read.
std::optional<double> QuotaOfCpuMax(std::string_view text);
// The cgroup v1 pair cpu.cfs_quota_us ("-1": no limit) and cpu.cfs_period_us, as above.
std::optional<double> QuotaOfCfs(std::string_view quota, std::string_view period);

// A control group's folder that may hold a CPU quota, and whether it is of cgroup v2 (cpu.max)
// or of v1's cpu controller (cpu.cfs_quota_us).
struct CpuCgroup {
    std::string folder;
    bool v2 = true;
    bool operator==(const CpuCgroup&) const = default;
};

// The folders of this process's control groups that may limit its CPU time, each group before
// its parents up to the top of what is mounted, from the texts of /proc/self/cgroup and
// /proc/self/mountinfo.
std::vector<CpuCgroup> CpuCgroupFolders(std::string_view procCgroup, std::string_view mountinfo);

// The smallest quota set in `groups`, each file read through `read` (none: no such file).
using FileReader = std::function<std::optional<std::string>(const std::string& path)>;
std::optional<double> SmallestQuota(const std::vector<CpuCgroup>& groups, const FileReader& read);

}  // namespace quaddle
