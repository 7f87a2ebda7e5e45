#include "ProcessServices.h"

#include <cstring>

#include "EncoderProcess.h"
#include "FileServices.h"

namespace quaddle {

bool ProcessServices::EncoderExists(const std::string& encoder) {
    return !ResolveProgram(encoder).empty();
}

RunOutcome ProcessServices::ExecAppWait(const EncoderCommand& command, OutputSink& sink) {
    // Resolved the same way as the existence test, so that both always agree.
    EncoderCommand resolved = command;
    resolved.program = ResolveProgram(command.program);
    if (resolved.program.empty()) {
        RunOutcome outcome;
        outcome.error = std::strerror(ENOENT);
        return outcome;
    }
    return quaddle::ExecAppWait(resolved, sink);
}

bool ProcessServices::RecycleFile(const std::string& path, std::string& error) {
    return quaddle::RecycleFile(path, &error);
}

}  // namespace quaddle
