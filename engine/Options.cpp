#include "Options.h"

#include <algorithm>

#include "CpuLimits.h"

namespace quaddle {

int RunSlots(const TOptions& options) {
    if (options.RunsAtOnce == kOnePerCore) {
        return UsableCpus();
    }
    return std::clamp(options.RunsAtOnce, 1, kMostRunsAtOnce);
}

}  // namespace quaddle
