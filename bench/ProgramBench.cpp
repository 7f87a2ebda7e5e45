// The whole program as its user meets it: the real quaddle in a private X session (Xvfb and
// openbox), files dropped on its window through real XDND by the end-to-end tests' drag source,
// and every figure measured beside its anchor in the same run, the arms taking turns. Run by
// hand; see bench/README.md. It prints figures and ratios and asserts nothing.
//
//   bench_program [--cases LIST] [--rounds N] [--atonce-rounds N] [--files N] [--many-rounds N]
//                 [--stream-rounds N] [--failures N] [--flood-mb N] [--updates N]
//                 [--before PATH | --no-before]

// Figures.cpp holds the statistics and the summary table, Measures.cpp what is read of processes
// and runs, Program.cpp the program under test and how it is driven, Arms.cpp each arm (the
// program, or its shell anchor) of a round, and Cases.h the cases.

#include <sys/prctl.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "Cases.h"
#include "Process.h"
#include "XSession.h"

using namespace bench;

namespace {

int Usage(const char* self) {
    std::fprintf(
        stderr,
        "usage: %s [--cases batch,many,flood,progress,failures,folder,atonce,many4,progress4]\n"
        "          [--rounds N] [--atonce-rounds N] [--files N] [--many-rounds N]\n"
        "          [--stream-rounds N] [--failures N] [--flood-mb N] [--updates N]\n"
        "          [--before PATH | --no-before]\n",
        self);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Encoders that outlive the program under test become ours, so that they are ended too.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    QCoreApplication app(argc, argv);
    // Progress shows as it comes, also through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--no-before") {
            options.before.clear();
        } else if (!hasValue) {
            return Usage(argv[0]);
        } else if (arg == "--cases") {
            options.cases = QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(','));
        } else if (arg == "--before") {
            options.before = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--rounds") {
            options.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--atonce-rounds") {
            options.atOnceRounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--files") {
            options.files = std::max(2, std::atoi(argv[++i]));
        } else if (arg == "--many-rounds") {
            options.manyRounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--stream-rounds") {
            options.streamRounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--failures") {
            options.failures = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--flood-mb") {
            options.floodBytes = std::max(1L, std::atol(argv[++i])) * 1000 * 1000;
        } else if (arg == "--updates") {
            options.updates = std::max(1L, std::atol(argv[++i]));
        } else {
            return Usage(argv[0]);
        }
    }

    int status = 0;
    try {
        QTemporaryDir root(QDir::tempPath() + QStringLiteral("/quaddle-bench-XXXXXX"));
        if (!root.isValid()) {
            throw std::runtime_error("no temporary folder");
        }
        e2e::XSession x;
        Cases cases(options, x, root.path());
        cases.Run();
    } catch (const Interrupted&) {
        std::printf("\ninterrupted; everything started has been ended\n");
        status = 130;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_program: %s\n", error.what());
        status = 1;
    }
    e2e::reapStrayChildren();
    return status;
}
