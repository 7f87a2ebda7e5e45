#pragma once

#include <string>

#include "EncoderCommand.h"
#include "EncoderProcess.h"

namespace quaddle {

// What the batch needs of the system: the encoder and the trash. The real one is ProcessServices.
class EncoderServices {
public:
    virtual ~EncoderServices() = default;
    virtual bool EncoderExists(const std::string& encoder) = 0;
    virtual RunOutcome ExecAppWait(const EncoderCommand& command, OutputSink& sink) = 0;
    // Moves what lies at the path to the desktop trash; false, with `error` saying why and
    // nothing moved, when it cannot.
    virtual bool RecycleFile(const std::string& path, std::string& error) = 0;
};

}  // namespace quaddle
