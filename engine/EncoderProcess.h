#pragma once

#include <functional>
#include <memory>
#include <optional>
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

// An encoder run that is going on. Destroying it never stops the encoder: it runs on to its end
// by itself, its output no longer read.
class EncoderRun {
public:
    virtual ~EncoderRun() = default;
    // How the run went, when it has ended by now, though its end may not have been told yet (the
    // program is ending and will not wait for the event loop to tell it). Nothing while it runs.
    virtual std::optional<RunOutcome> EndedByNow() { return std::nullopt; }
};

// One run of the encoder: started directly, without a shell, in a session of its own so that it
// outlives this process; its standard output and error passed on to `sink` in whole UTF-8
// characters as they come; its end noticed at once (pidfd) and told once through `ended`, from
// the event loop, also when the program could not be started. Needs a QCoreApplication.
// `command.program` is the file to start as it stands (no PATH search; see ResolveProgram).
class TEncoderRun : public EncoderRun {
public:
    using Ended = std::function<void(const RunOutcome&)>;
    TEncoderRun(const EncoderCommand& command, OutputSink& sink, Ended ended);
    ~TEncoderRun() override;
    TEncoderRun(const TEncoderRun&) = delete;
    TEncoderRun& operator=(const TEncoderRun&) = delete;

    bool Started() const;
    std::optional<RunOutcome> EndedByNow() override;
    // Why the program could not be started, once Started() is false.
    const RunOutcome& StartFailure() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

// Starts the encoder and waits for it in a nested event loop: events go on being handled, and the
// wait ends as soon as the application is asked to quit (the encoder runs on). Called outside its
// running event loop, nothing can end the wait early and it lasts until the encoder ends. For
// small front ends and tests; the drop window's batch never waits.
RunOutcome ExecAppWait(const EncoderCommand& command, OutputSink& sink);

}  // namespace quaddle
