#pragma once

#include <string>

#include "EncoderServices.h"

namespace quaddle {

// The real encoder and trash: the encoder started without a shell, its end noticed from the event
// loop, the desktop's trash through GIO.
class ProcessServices : public EncoderServices {
public:
    bool EncoderExists(const std::string& encoder) override;
    std::unique_ptr<EncoderRun> StartEncoder(const EncoderCommand& command, OutputSink& sink,
                                             std::function<void(const RunOutcome&)> ended) override;
    // Starts the encoder and waits for it (see quaddle::ExecAppWait): for small front ends.
    RunOutcome ExecAppWait(const EncoderCommand& command, OutputSink& sink);
    WhyNot RecycleFile(const std::string& path) override;
};

}  // namespace quaddle
