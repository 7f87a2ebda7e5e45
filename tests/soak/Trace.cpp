#include "Trace.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <utility>

#include "Files.h"
#include "TraceLines.h"

namespace soak {

namespace trace = quaddle::trace;

namespace {

// Reads the number at `at` in `line`, and moves `at` past it.
std::optional<long> NumberAt(const std::string& line, std::size_t& at) {
    const std::size_t start = at;
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) {
        ++at;
    }
    if (at == start) {
        return std::nullopt;
    }
    return std::stol(line.substr(start, at - start));
}

// Reads the first two words of a line of the encoder log: what happened, and to which run (its
// pid).
std::pair<std::string, long> WhatAndPid(std::istringstream& words) {
    std::string what;
    long pid = 0;
    words >> what >> pid;
    return {what, pid};
}

bool StartsWith(const std::string& line, std::string_view prefix) {
    return line.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::map<long, Group> Groups(const std::vector<std::string>& lines) {
    std::map<long, Group> groups;
    const std::vector<std::pair<std::string_view, FileLine::How>> kinds{
        {trace::kFileConverted, FileLine::How::Converted},
        {trace::kFileSkipped, FileLine::How::Skipped},
        {trace::kFileNotConverted, FileLine::How::NotConverted}};
    for (const std::string& line : lines) {
        if (StartsWith(line, trace::kDrop)) {
            std::size_t at = trace::kDrop.size();
            const auto n = NumberAt(line, at);
            if (n && line.compare(at, 2, ": ") == 0) {
                at += 2;
                if (const auto k = NumberAt(line, at)) {
                    groups[*n].announced = *k;
                }
            }
            continue;
        }
        for (const auto& [prefix, how] : kinds) {
            if (StartsWith(line, prefix)) {
                std::size_t at = prefix.size();
                const auto n = NumberAt(line, at);
                if (n && at < line.size() && line[at] == ' ') {
                    groups[*n].lines.push_back({how, line.substr(at + 1)});
                }
                break;
            }
        }
    }
    return groups;
}

long CountOf(const std::vector<std::string>& lines, std::string_view line) {
    return static_cast<long>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l == line; }));
}

bool AnyStartsWith(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return StartsWith(line, prefix); });
}

std::vector<std::string> BatchLines(const std::vector<std::string>& lines, long number) {
    const std::string start = std::string(trace::kDrop) + std::to_string(number) + ": ";
    std::vector<std::string> batch;
    for (const std::string& line : lines) {
        if (batch.empty() && !StartsWith(line, start)) {
            continue;
        }
        batch.push_back(line);
        if (line == trace::kBatchEnded) {
            break;
        }
    }
    return batch;
}

Runs ReadRuns(const std::vector<std::string>& log) {
    Runs runs;
    std::map<long, std::size_t> byPid;  // a pid's latest run
    for (const std::string& line : log) {
        std::istringstream words(line);
        const auto [what, pid] = WhatAndPid(words);
        if (what == "start") {
            Run r;
            std::string input;
            std::string output;
            words >> r.tag >> input >> output;
            r.input = PercentDecoded(input);
            r.output = PercentDecoded(output);
            byPid[pid] = runs.started.size();
            runs.started.push_back(r);
        } else if (byPid.count(pid) != 0) {
            Run& r = runs.started[byPid[pid]];
            if (what == "held") {
                r.held = true;
                runs.held.push_back(r);
            } else if (what == "end") {
                int status = 0;
                words >> status;
                r.status = status;
            } else if (what == "killed") {
                r.killed = true;
            }
        }
    }
    return runs;
}

int MostAtOnce(const std::vector<std::string>& log) {
    std::set<long> going;
    std::size_t most = 0;
    for (const std::string& line : log) {
        std::istringstream words(line);
        const auto [what, pid] = WhatAndPid(words);
        if (what == "start") {
            going.insert(pid);
            most = std::max(most, going.size());
        } else if (what == "end" || what == "killed") {
            going.erase(pid);
        }
    }
    return static_cast<int>(most);
}

// Whether a run with this tag that ended with status 0 may be listed as converted. Half a WAV file
// does not add up to its header, and half an MP3 ends inside a frame or short of the length its
// first frame gives: the program finds both.
bool WritesAResult(std::string tag) {
    if (tag.rfind("hold-", 0) == 0) {
        tag = tag.substr(5);
    }
    return tag == "ok" || tag == "copy";
}

}  // namespace soak
