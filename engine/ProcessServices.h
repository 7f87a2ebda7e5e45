#pragma once

#include <string>

#include "EncoderServices.h"

namespace quaddle {

// The real encoder and trash: the encoder started without a shell and waited for in the event
// loop, the desktop's trash through GIO.
class ProcessServices : public EncoderServices {
public:
    bool EncoderExists(const std::string& encoder) override;
    RunOutcome ExecAppWait(const EncoderCommand& command, OutputSink& sink) override;
    bool RecycleFile(const std::string& path, std::string& error) override;
};

}  // namespace quaddle
