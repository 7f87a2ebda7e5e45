#pragma once

#include <QFile>

#include <memory>
#include <string>
#include <string_view>

#include "TraceLines.h"

namespace quaddle {

// The trace that a test build writes where QUADDLE_TEST_STATE_FILE says: one line per event
// (TraceLines.h), for the end-to-end tests, the soak and the benchmarks to wait for.
class TTraceFile {
public:
    // The trace the environment asks for; none in a build without the test hooks, or when it
    // asks for none.
    static std::unique_ptr<TTraceFile> FromEnvironment();

    explicit TTraceFile(std::unique_ptr<QFile> file) : m_file(std::move(file)) {}
    // One of trace::k... and its details, on one line whatever a file's name holds.
    void Write(std::string_view event, const std::string& details = {});

private:
    std::unique_ptr<QFile> m_file;
};

}  // namespace quaddle
