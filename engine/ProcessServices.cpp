#include "ProcessServices.h"

#include <utility>

#include "EncoderProcess.h"
#include "FileServices.h"

namespace quaddle {

bool ProcessServices::EncoderExists(const std::string& encoder) {
    return !ResolveProgram(encoder).empty();
}

namespace {

// The program resolved the same way as the existence test, so that both always agree: one that
// is not found is started as no file at all, which fails as a missing file does.
EncoderCommand Resolved(const EncoderCommand& command) {
    EncoderCommand resolved = command;
    resolved.program = ResolveProgram(command.program);
    return resolved;
}

}  // namespace

std::unique_ptr<EncoderRun> ProcessServices::StartEncoder(
    const EncoderCommand& command, OutputSink& sink, std::function<void(const RunOutcome&)> ended) {
    return std::make_unique<TEncoderRun>(Resolved(command), sink, std::move(ended));
}

RunOutcome ProcessServices::ExecAppWait(const EncoderCommand& command, OutputSink& sink) {
    return quaddle::ExecAppWait(Resolved(command), sink);
}

WhyNot ProcessServices::RecycleFile(const std::string& path) {
    return quaddle::RecycleFile(path);
}

}  // namespace quaddle
