#pragma once

#include <functional>
#include <memory>
#include <string>

#include "EncoderCommand.h"
#include "EncoderProcess.h"
#include "WhyNot.h"

namespace quaddle {

// What the batch needs of the system: the encoder and the trash. The real one is ProcessServices.
class EncoderServices {
public:
    virtual ~EncoderServices() = default;
    virtual bool EncoderExists(const std::string& encoder) = 0;
    // Starts one run of the encoder with its output going to `sink`; `ended` is told how it went,
    // once, when it has ended or could not be started. A stand-in may tell it before this
    // returns. Destroying the run leaves the encoder running.
    virtual std::unique_ptr<EncoderRun> StartEncoder(
        const EncoderCommand& command, OutputSink& sink,
        std::function<void(const RunOutcome&)> ended) = 0;
    // Moves what lies at the path to the desktop trash, restorably; otherwise says why, and
    // nothing is moved.
    virtual WhyNot RecycleFile(const std::string& path) = 0;
};

}  // namespace quaddle
