#include "CpuLimits.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace quaddle {

namespace {

// The words of `text` between spaces, tabs and line ends.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t\n", at);
        if (start == std::string_view::npos) {
            break;
        }
        const std::size_t end = std::min(text.find_first_of(" \t\n", start), text.size());
        words.push_back(text.substr(start, end - start));
        at = end;
    }
    return words;
}

// A whole word of decimal digits, with an optional '-'.
std::optional<long long> Number(std::string_view word) {
    long long value = 0;
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    if (error != std::errc() || stop != end || word.empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> Quota(std::optional<long long> quota, std::optional<long long> period) {
    if (!quota || !period || *quota <= 0 || *period <= 0) {
        return std::nullopt;
    }
    return static_cast<double>(*quota) / static_cast<double>(*period);
}

// The lines of `text`.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Whether the comma-separated `list` holds `item`.
bool ListHolds(std::string_view list, std::string_view item) {
    for (std::size_t at = 0; at <= list.size();) {
        const std::size_t end = std::min(list.find(',', at), list.size());
        if (list.substr(at, end - at) == item) {
            return true;
        }
        at = end + 1;
    }
    return false;
}

// A path of mountinfo, whose spaces, tabs, newlines and backslashes are written as octal
// escapes ("\040").
std::string Unescape(std::string_view field) {
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string path;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) &&
            octal(field[i + 2]) && octal(field[i + 3])) {
            path += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                      (field[i + 3] - '0'));
            i += 3;
        } else {
            path += field[i];
        }
    }
    return path;
}

// Where a cgroup hierarchy is mounted: its mount point and the group at its top.
struct Mount {
    std::string point;
    std::string root;
};

// The first mount of cgroup v2 (v2), or of the v1 hierarchy that holds the cpu controller.
std::optional<Mount> FindMount(std::string_view mountinfo, bool v2) {
    for (const std::string_view line : Lines(mountinfo)) {
        // id parent major:minor root mount-point options [optional fields...] - type source
        // super-options
        const std::vector<std::string_view> words = Words(line);
        const auto dash = std::find(words.begin(), words.end(), "-");
        if (dash - words.begin() < 5 || words.end() - dash < 4) {
            continue;
        }
        const std::string_view type = dash[1];
        const bool found = v2 ? type == "cgroup2" : type == "cgroup" && ListHolds(dash[3], "cpu");
        if (found) {
            return Mount{Unescape(words[4]), Unescape(words[3])};
        }
    }
    return std::nullopt;
}

std::optional<std::string> ReadSmallFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int AffinityCpus() {
    // The set grows until it holds every CPU the kernel knows of.
    for (int size = 1024; size <= (1 << 20); size *= 2) {
        const auto count = static_cast<std::size_t>(size);
        const auto free = [](cpu_set_t* set) { CPU_FREE(set); };
        const std::unique_ptr<cpu_set_t, decltype(free)> set(CPU_ALLOC(count), free);
        if (!set) {
            break;
        }
        const std::size_t bytes = CPU_ALLOC_SIZE(count);
        if (::sched_getaffinity(0, bytes, set.get()) == 0) {
            return std::max(1, CPU_COUNT_S(bytes, set.get()));
        }
        if (errno != EINVAL) {
            break;
        }
    }
    return 1;
}

int RunsForQuota(double cpus) {
    return std::max(1, static_cast<int>(std::min(std::ceil(cpus), 1e6)));
}

std::optional<double> QuotaOfCpuMax(std::string_view text) {
    const std::vector<std::string_view> words = Words(text);
    if (words.size() != 2 || words[0] == "max") {
        return std::nullopt;
    }
    return Quota(Number(words[0]), Number(words[1]));
}

std::optional<double> QuotaOfCfs(std::string_view quota, std::string_view period) {
    const std::vector<std::string_view> quotaWords = Words(quota);
    const std::vector<std::string_view> periodWords = Words(period);
    if (quotaWords.size() != 1 || periodWords.size() != 1) {
        return std::nullopt;
    }
    return Quota(Number(quotaWords[0]), Number(periodWords[0]));
}

std::vector<CpuCgroup> CpuCgroupFolders(std::string_view procCgroup, std::string_view mountinfo) {
    std::vector<CpuCgroup> groups;
    for (const std::string_view line : Lines(procCgroup)) {
        // hierarchy-id:controllers:path; cgroup v2 is "0::path".
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string_view::npos || second == std::string_view::npos) {
            continue;
        }
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const bool v2 = line.substr(0, first) == "0" && controllers.empty();
        if (!v2 && !ListHolds(controllers, "cpu")) {
            continue;
        }
        const std::optional<Mount> mount = FindMount(mountinfo, v2);
        std::string path(line.substr(second + 1));
        if (!mount || !path.starts_with('/')) {
            continue;
        }
        // A mount of a group below the top (a container's view) shows that group at its point.
        if (mount->root != "/") {
            if (path != mount->root && !path.starts_with(mount->root + "/")) {
                continue;
            }
            path.erase(0, mount->root.size());
        }
        while (!path.empty() && path.back() == '/') {
            path.pop_back();
        }
        for (;;) {
            groups.push_back({mount->point + path, v2});
            if (path.empty()) {
                break;
            }
            path.erase(path.rfind('/'));
        }
    }
    return groups;
}

std::optional<double> SmallestQuota(const std::vector<CpuCgroup>& groups, const FileReader& read) {
    std::optional<double> smallest;
    for (const CpuCgroup& group : groups) {
        std::optional<double> quota;
        if (group.v2) {
            if (const auto text = read(group.folder + "/cpu.max")) {
                quota = QuotaOfCpuMax(*text);
            }
        } else {
            const auto quotaText = read(group.folder + "/cpu.cfs_quota_us");
            const auto periodText = read(group.folder + "/cpu.cfs_period_us");
            if (quotaText && periodText) {
                quota = QuotaOfCfs(*quotaText, *periodText);
            }
        }
        if (quota && (!smallest || *quota < *smallest)) {
            smallest = quota;
        }
    }
    return smallest;
}

int UsableCpus() {
    const int cpus = AffinityCpus();
    const std::optional<std::string> cgroup = ReadSmallFile("/proc/self/cgroup");
    const std::optional<std::string> mountinfo = ReadSmallFile("/proc/self/mountinfo");
    if (!cgroup || !mountinfo) {
        return cpus;
    }
    const std::optional<double> quota =
        SmallestQuota(CpuCgroupFolders(*cgroup, *mountinfo), ReadSmallFile);
    return quota ? std::min(cpus, RunsForQuota(*quota)) : cpus;
}

}  // namespace quaddle
