#pragma once

// The program benchmark's figures: a spread of values (median, extremes, percentiles), numbers
// as text, and the summary table that ends a run.

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace bench {

// A figure that could not be measured.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

struct Spread {
    double median = kNone;
    double min = kNone;
    double max = kNone;
    double p90 = kNone;
    double p99 = kNone;
    std::size_t count = 0;
};

// The spread of `values`, NaNs left out.
Spread Summarize(std::vector<double> values);
// `value` with `decimals` decimals; "-" for NaN.
std::string Fixed(double value, int decimals);
// "3.412 [3.380..3.520]"
std::string WithSpread(const Spread& s, int decimals);
// a / b, NaN when either is NaN or b is 0.
double Ratio(double a, double b);
// KiB as MiB; NaN for -1 (not measured).
double Mib(long kib);
// "pass" when `value` is at most `goal`, "MISS" otherwise, "n/a" when it is NaN.
std::string Mark(double value, double goal);
// The values as whole numbers, separated by spaces.
std::string JoinMs(const std::vector<double>& values);
// The program's runs against the anchor's, fastest with fastest up to slowest with slowest:
// one ratio for each run, however the runs of either side happened to share the cores.
std::vector<double> RankedRatios(std::vector<double> runs, std::vector<double> anchor);
// The machine's load average: "1.02 0.85 0.60".
std::string Load();

// One line of pauses: median, p90, p99, min, max and count.
void PrintPauses(const char* label, const std::vector<double>& pauses);

// "  program RSS: B MiB before, peak P MiB, A MiB after", from KiB.
void PrintProgramRss(long beforeKiB, long peakKiB, long afterKiB);

// One row of the summary table.
struct Row {
    std::string figure, after, before, anchor, ratio, goal, mark;
};
void PrintTable(const std::vector<Row>& rows);

}  // namespace bench
