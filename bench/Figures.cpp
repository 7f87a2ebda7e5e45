#include "Figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace bench {

Spread Summarize(std::vector<double> values) {
    values.erase(
        std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
        values.end());
    Spread s;
    s.count = values.size();
    if (values.empty()) {
        return s;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    s.median = values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    s.min = values.front();
    s.max = values.back();
    const auto at = [&](double fraction) {
        return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
    };
    s.p90 = at(0.90);
    s.p99 = at(0.99);
    return s;
}

std::string Fixed(double value, int decimals) {
    if (std::isnan(value)) {
        return "-";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string WithSpread(const Spread& s, int decimals) {
    if (s.count == 0) {
        return "-";
    }
    if (s.count == 1) {
        return Fixed(s.median, decimals);
    }
    return Fixed(s.median, decimals) + " [" + Fixed(s.min, decimals) + ".." +
           Fixed(s.max, decimals) + "]";
}

double Ratio(double a, double b) {
    return std::isnan(a) || std::isnan(b) || b == 0 ? kNone : a / b;
}

double Mib(long kib) {
    return kib < 0 ? kNone : static_cast<double>(kib) / 1024.0;
}

std::string Mark(double value, double goal) {
    if (std::isnan(value)) {
        return "n/a";
    }
    return value <= goal ? "pass" : "MISS";
}

std::string JoinMs(const std::vector<double>& values) {
    if (values.empty()) {
        return "-";
    }
    std::string text;
    for (const double v : values) {
        if (!text.empty()) {
            text += ' ';
        }
        text += Fixed(v, 0);
    }
    return text;
}

std::vector<double> RankedRatios(std::vector<double> runs, std::vector<double> anchor) {
    std::vector<double> ratios;
    if (runs.empty() || runs.size() != anchor.size()) {
        return ratios;
    }
    std::sort(runs.begin(), runs.end());
    std::sort(anchor.begin(), anchor.end());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        ratios.push_back(runs[i] / anchor[i]);
    }
    return ratios;
}

std::string Load() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

void PrintPauses(const char* label, const std::vector<double>& pauses) {
    const Spread s = Summarize(pauses);
    std::printf("    %-34s median %7.3f ms  p90 %7.3f  p99 %7.3f  min %7.3f  max %8.3f  (%zu)\n",
                label, s.median, s.p90, s.p99, s.min, s.max, s.count);
}

void PrintProgramRss(long beforeKiB, long peakKiB, long afterKiB) {
    std::printf("  program RSS: %s MiB before, peak %s MiB, %s MiB after\n",
                Fixed(Mib(beforeKiB), 1).c_str(), Fixed(Mib(peakKiB), 1).c_str(),
                Fixed(Mib(afterKiB), 1).c_str());
}

void PrintTable(const std::vector<Row>& rows) {
    std::printf("== Summary (load average now: %s)\n", Load().c_str());
    const Row header{"figure", "after", "before", "anchor", "ratio", "goal", "mark"};
    std::vector<std::size_t> widths(7, 0);
    const auto cells = [](const Row& r) {
        return std::vector<const std::string*>{&r.figure, &r.after, &r.before, &r.anchor,
                                               &r.ratio,  &r.goal,  &r.mark};
    };
    for (const Row* r : {&header}) {
        const auto c = cells(*r);
        for (std::size_t i = 0; i < c.size(); ++i) {
            widths[i] = std::max(widths[i], c[i]->size());
        }
    }
    for (const Row& r : rows) {
        const auto c = cells(r);
        for (std::size_t i = 0; i < c.size(); ++i) {
            widths[i] = std::max(widths[i], c[i]->size());
        }
    }
    const auto print = [&](const Row& r) {
        const auto c = cells(r);
        std::string line;
        for (std::size_t i = 0; i < c.size(); ++i) {
            line += (i == 0 ? "" : " | ") + *c[i] + std::string(widths[i] - c[i]->size(), ' ');
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        std::printf("%s\n", line.c_str());
    };
    print(header);
    print(Row{std::string(widths[0], '-'), std::string(widths[1], '-'), std::string(widths[2], '-'),
              std::string(widths[3], '-'), std::string(widths[4], '-'), std::string(widths[5], '-'),
              std::string(widths[6], '-')});
    for (const Row& r : rows) {
        print(r);
    }
    std::printf("Times: median [min..max] over rounds; MB = 10^6 bytes, MiB = 2^20 bytes.\n");
}

}  // namespace bench
