#include "Options.h"

#include <algorithm>
#include <thread>

namespace quaddle {

int RunSlots(const TOptions& options) {
    if (options.RunsAtOnce == kOnePerCore) {
        return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    }
    return std::clamp(options.RunsAtOnce, 1, kMostRunsAtOnce);
}

}  // namespace quaddle
