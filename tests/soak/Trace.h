#pragma once

// What the soak reads of what happened: the program's trace (the lines that app/TraceLines.h
// names), and the stand-in encoder's log of its runs.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace soak {

// ---- The program's trace ----

// One "file converted/skipped/not converted DROP ..." line.
struct FileLine {
    enum class How { Converted, Skipped, NotConverted } how;
    std::string rest;  // the path, and for the others ": " and the reason
};

// A drop's lines: the count its "drop N: K files" line announced, and one line per entry.
struct Group {
    long announced = -1;
    std::vector<FileLine> lines;
};

// The trace's drops by their number.
std::map<long, Group> Groups(const std::vector<std::string>& lines);
// How many lines are exactly `line`.
long CountOf(const std::vector<std::string>& lines, std::string_view line);
// Whether a line begins with `prefix`.
bool AnyStartsWith(const std::vector<std::string>& lines, const std::string& prefix);
// The lines of drop `number`'s batch: from its "drop N: K files" line to the "batch ended" after.
std::vector<std::string> BatchLines(const std::vector<std::string>& lines, long number);

// ---- The stand-in encoder's log ----

struct Run {
    std::string tag;
    std::string input;
    std::string output;
    bool held = false;
    std::optional<int> status;  // as it ended by itself
    bool killed = false;        // it ended by SIGKILL
};

// The runs of a step's log, in the order they started; `held` in the order they were held.
struct Runs {
    std::vector<Run> started;
    std::vector<Run> held;
};

Runs ReadRuns(const std::vector<std::string>& log);
// The most encoders that ran at once, by the order of the log's starts and ends.
int MostAtOnce(const std::vector<std::string>& log);

// Whether a run with this tag that ended with status 0 may be listed as converted.
bool WritesAResult(std::string tag);

}  // namespace soak
