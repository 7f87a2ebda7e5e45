#pragma once

#include <string>
#include <string_view>

#include "EncoderCommand.h"

namespace quaddle {

// Where the encoder's console output goes while it runs.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    virtual void Append(std::string_view text) = 0;
};

// How one encoder run went.
struct RunOutcome {
    enum class State {
        NotStarted,   // the program could not be started; `error` says why
        Exited,       // ended by itself with `exitStatus`
        Killed,       // ended by signal `signal`
        LeftRunning,  // the application is quitting: the wait ended, the encoder runs on
    };
    State state = State::NotStarted;
    int exitStatus = 0;
    int signal = 0;
    std::string error;

    // Whether the start succeeded, whatever happened after.
    bool Started() const { return state != State::NotStarted; }
    // Whether the encoder ended by itself with status 0.
    bool Succeeded() const { return state == State::Exited && exitStatus == 0; }
};

// Starts the encoder directly, without a shell, in a session of its own so that it outlives this
// process, and waits for it in a nested event loop: events go on being handled, the end is noticed
// at once, and the wait ends as soon as the application is asked to quit. The encoder's standard
// output and error go to `sink`. Never stops the encoder.
// `command.program` is the file to start as it stands (no PATH search; see ResolveProgram). Needs
// a QCoreApplication; called outside its running event loop, nothing can end the wait early and it
// lasts until the encoder ends.
RunOutcome ExecAppWait(const EncoderCommand& command, OutputSink& sink);

}  // namespace quaddle
