#include "Cases.h"

#include <QFileInfo>

#include <cstdio>
#include <thread>

namespace bench {

Cases::Cases(const Options& options, e2e::XSession& x, const QString& root)
    : options_(options),
      arms_(x, root),
      haveBefore_(!options.before.isEmpty() && QFileInfo(options.before).isExecutable()) {}

void Cases::Run() {
    std::printf("program: %s\nbefore:  %s\n", QUADDLE_EXECUTABLE,
                haveBefore_ ? qPrintable(options_.before) : "(none)");
    std::printf("load average at start: %s; %u cores\n\n", Load().c_str(),
                std::thread::hardware_concurrency());
    std::fflush(stdout);
    for (const QString& name : options_.cases) {
        const std::string load = Load();
        if (name == QStringLiteral("batch")) {
            CaseBatch();
        } else if (name == QStringLiteral("many")) {
            CaseMany();
        } else if (name == QStringLiteral("flood")) {
            CaseStream(false);
        } else if (name == QStringLiteral("progress")) {
            CaseStream(true);
        } else if (name == QStringLiteral("failures")) {
            CaseFailures();
        } else if (name == QStringLiteral("folder")) {
            CaseFolder();
        } else if (name == QStringLiteral("atonce")) {
            CaseAtOnce();
        } else if (name == QStringLiteral("many4")) {
            CaseManyAtOnce();
        } else if (name == QStringLiteral("progress4")) {
            CaseProgressAtOnce();
        } else {
            std::printf("unknown case %s\n", qPrintable(name));
            continue;
        }
        std::printf("  load average: %s before, %s after\n\n", load.c_str(), Load().c_str());
        std::fflush(stdout);
    }
    PrintTable(rows_);
}

}  // namespace bench
