// The soak's command line; see Soak.h.

#include <sys/prctl.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <stdexcept>

#include "Soak.h"

namespace soak {
namespace {

// Prints the usage; ends the soak with status 2 after a mistake (`why`), 0 when asked.
[[noreturn]] void Usage(const char* why) {
    if (why != nullptr) {
        std::fprintf(stderr, "soak: %s\n", why);
    }
    std::fprintf(
        why != nullptr ? stderr : stdout,
        "usage: soak [--seed N] [--steps N] [--minutes M] [--keep] [--quiet]\n"
        "            [--runs-at-once LIST] [--no-small-disk] [--max-rss-mb N]\n"
        "  --seed N             the seed of the steps (default: drawn, printed first)\n"
        "  --steps N            at most N steps (default 100 without --minutes)\n"
        "  --minutes M          no new step after M minutes\n"
        "  --keep               keep the soak's folder\n"
        "  --quiet              a line every 100 steps instead of every step\n"
        "  --runs-at-once LIST  write RunsAtOnce, one of LIST (e.g. 1,2,4,0) at each start\n"
        "  --no-small-disk      no nearly full disk steps\n"
        "  --max-rss-mb N       the bound of the program's resident memory (default %d)\n",
        QUADDLE_SOAK_MAX_RSS_MB);
    std::exit(why != nullptr ? 2 : 0);
}

Options ParseOptions(int argc, char** argv) {
    Options o;
    bool seeded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage(("a value is missing after " + arg).c_str());
            }
            return argv[++i];
        };
        try {
            if (arg == "--seed") {
                o.seed = std::stoull(value());
                seeded = true;
            } else if (arg == "--steps") {
                o.steps = std::stoi(value());
            } else if (arg == "--minutes") {
                o.minutes = std::stod(value());
            } else if (arg == "--keep") {
                o.keep = true;
            } else if (arg == "--runs-at-once") {
                const std::string list = value();
                o.flags += " --runs-at-once " + list;
                std::istringstream in(list);
                for (std::string n; std::getline(in, n, ',');) {
                    o.runsAtOnce.push_back(std::stoi(n));
                }
            } else if (arg == "--no-small-disk") {
                o.smallDisk = false;
                o.flags += " --no-small-disk";
            } else if (arg == "--max-rss-mb") {
                o.maxRssMb = std::stol(value());
            } else if (arg == "--quiet") {
                o.quiet = true;
            } else if (arg == "--help") {
                Usage(nullptr);
            } else {
                Usage(("unknown argument " + arg).c_str());
            }
        } catch (const std::logic_error&) {
            Usage(("not a number after " + arg).c_str());
        }
    }
    if (!seeded) {
        o.seed = std::random_device()() % 1000000000;
    }
    if (o.steps < 0 && o.minutes < 0) {
        o.steps = 100;
    }
    return o;
}

}  // namespace
}  // namespace soak

int main(int argc, char** argv) {
    const soak::Options options = soak::ParseOptions(argc, argv);
    std::printf("soak: seed %llu%s, %s\n", static_cast<unsigned long long>(options.seed),
                options.flags.c_str(),
                (options.steps >= 0 ? std::to_string(options.steps) + " steps"
                                    : std::string("no step bound"))
                    .c_str());
    std::fflush(stdout);
    // Encoders that the program leaves running at its end become the soak's children, so that it
    // can wait for them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    QCoreApplication app(argc, argv);
    try {
        soak::Soak soak(options);
        return soak.run();
    } catch (const soak::Failure& failure) {
        std::printf("soak: cannot run: %s\n", failure.what());
        return 1;
    }
}
