#include "CpuLimits.h"
#include "Options.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <map>
#include <thread>

namespace quaddle {
namespace {

TEST(RunSlotsTest, AQuotaFileGivesTheCpusItAllowsOrNone) {
    struct Case {
        const char* text;
        std::optional<double> cpus;
    };
    const Case cpuMax[] = {
        {"max 100000\n", std::nullopt},
        {"50000 100000\n", 0.5},
        {"150000 100000", 1.5},
        {"400000 100000\n", 4.0},
        {"max", std::nullopt},
        {"", std::nullopt},
        {"half 100000\n", std::nullopt},
        {"50000 0\n", std::nullopt},
        {"50000 100000 7\n", std::nullopt},
    };
    for (const Case& c : cpuMax) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QuotaOfCpuMax(c.text), c.cpus);
    }
    EXPECT_EQ(QuotaOfCfs("-1\n", "100000\n"), std::nullopt);
    EXPECT_EQ(QuotaOfCfs("50000\n", "100000\n"), 0.5);
    EXPECT_EQ(QuotaOfCfs("50000\n", "\n"), std::nullopt);
}

TEST(RunSlotsTest, AFractionOfACpuIsRoundedUpToAWholeRun) {
    const std::pair<double, int> cases[] = {{0.01, 1}, {0.5, 1}, {1.0, 1},
                                            {1.5, 2},  {2.0, 2}, {3.2, 4}};
    for (const auto& [cpus, runs] : cases) {
        EXPECT_EQ(RunsForQuota(cpus), runs) << cpus;
    }
}

TEST(RunSlotsTest, TheGroupsThatMayLimitTheCpusAreFoundInnermostFirst) {
    // Mount lines as the kernel writes them, "\040" for a space.
    const std::string unified =
        "29 23 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw,nsdelegate\n";
    const std::string hybrid =
        "31 22 0:28 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
        "32 31 0:29 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
        "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
    const std::string container =
        "32 31 0:29 /docker/ab /sys/fs/cgroup/cpu ro - cgroup cgroup rw,cpu\n";
    const std::string spaced = "29 23 0:26 / /mnt/my\\040groups rw - cgroup2 none rw\n";
    struct Case {
        const char* what;
        std::string cgroup;
        std::string mountinfo;
        std::vector<CpuCgroup> groups;
    };
    const Case cases[] = {
        {"cgroup v2",
         "0::/user.slice/app.scope\n",
         unified,
         {{"/sys/fs/cgroup/user.slice/app.scope"},
          {"/sys/fs/cgroup/user.slice"},
          {"/sys/fs/cgroup"}}},
        {"the top group", "0::/\n", unified, {{"/sys/fs/cgroup"}}},
        {"v1 cpu beside an empty v2",
         "4:memory:/x\n3:cpu,cpuacct:/batch\n0::/\n",
         hybrid,
         {{"/sys/fs/cgroup/cpu,cpuacct/batch", false},
          {"/sys/fs/cgroup/cpu,cpuacct", false},
          {"/sys/fs/cgroup/unified"}}},
        {"a container's own group at the mount",
         "1:cpu:/docker/ab\n",
         container,
         {{"/sys/fs/cgroup/cpu", false}}},
        {"a group outside the mount", "1:cpu:/other\n", container, {}},
        {"a mount point with a space",
         "0::/a\n",
         spaced,
         {{"/mnt/my groups/a"}, {"/mnt/my groups"}}},
        {"nothing mounted", "0::/a\n", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CpuCgroupFolders(c.cgroup, c.mountinfo), c.groups);
    }
}

TEST(RunSlotsTest, TheSmallestQuotaOfAGroupAndItsParentsWins) {
    const std::vector<CpuCgroup> groups = {{"/g/a/b"}, {"/g/a"}, {"/g"}};
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
        std::optional<double> quota;
    };
    const Case cases[] = {
        {"none set", {{"/g/a/b/cpu.max", "max 100000\n"}, {"/g/a/cpu.max", "max 100000\n"}}, {}},
        {"the parent's",
         {{"/g/a/b/cpu.max", "200000 100000\n"}, {"/g/a/cpu.max", "50000 100000\n"}},
         0.5},
        {"the group's own",
         {{"/g/a/b/cpu.max", "150000 100000\n"}, {"/g/a/cpu.max", "300000 100000\n"}},
         1.5},
        {"unreadable files pass", {{"/g/cpu.max", "100000 100000\n"}}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = [&](const std::string& path) -> std::optional<std::string> {
            const auto found = c.files.find(path);
            return found == c.files.end() ? std::nullopt : std::optional(found->second);
        };
        EXPECT_EQ(SmallestQuota(groups, read), c.quota);
    }
    const std::vector<CpuCgroup> v1 = {{"/c/b", false}, {"/c", false}};
    const auto read = [](const std::string& path) -> std::optional<std::string> {
        if (path == "/c/b/cpu.cfs_quota_us") {
            return "-1\n";
        }
        if (path == "/c/cpu.cfs_quota_us") {
            return "25000\n";
        }
        return "100000\n";
    };
    EXPECT_EQ(SmallestQuota(v1, read), 0.25);
}

TEST(RunSlotsTest, OnePerCoreCountsOnlyTheCpusTheProgramMayRunOn) {
    // As under "taskset -c N": the mask is the thread's, so a thread of its own is pinned.
    int runs = 0;
    int usable = 0;
    bool pinned = false;
    std::thread pinnedThread([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
        int first = 0;
        while (!CPU_ISSET(first, &set)) {
            ++first;
        }
        CPU_ZERO(&set);
        CPU_SET(first, &set);
        pinned = ::sched_setaffinity(0, sizeof set, &set) == 0;
        TOptions options;
        options.RunsAtOnce = kOnePerCore;
        runs = RunSlots(options);
        usable = UsableCpus();
    });
    pinnedThread.join();
    ASSERT_TRUE(pinned);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(usable, 1);

    // Unpinned, never more than the mask allows, and at least one.
    TOptions options;
    options.RunsAtOnce = kOnePerCore;
    EXPECT_GE(RunSlots(options), 1);
    EXPECT_LE(RunSlots(options), AffinityCpus());
}

}  // namespace
}  // namespace quaddle
