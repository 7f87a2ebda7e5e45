#pragma once

// The lines of the trace that a test build writes where QUADDLE_TEST_STATE_FILE says, one event a
// line: the end-to-end tests, the soak and the benchmarks wait for them and read them. A line is
// one of the whole lines below, or one of the beginnings followed by its details.

#include <string_view>

namespace quaddle::trace {

// Whole lines.
inline constexpr std::string_view kPainted = "painted";  // the drop window's first paint
inline constexpr std::string_view kBusy = "busy";        // the look while files run
inline constexpr std::string_view kIdle = "idle";
inline constexpr std::string_view kBlinkHidden = "blink hidden";
inline constexpr std::string_view kBlinkShown = "blink shown";
inline constexpr std::string_view kBatchEnded = "batch ended";
inline constexpr std::string_view kRaised = "raised";  // a later start brought the window up
inline constexpr std::string_view kConsoleHidden = "console hidden";

// Beginnings.
inline constexpr std::string_view kTooltip = "tooltip: ";             // the drop window's tooltip
inline constexpr std::string_view kTooltipShown = "tooltip shown: ";  // the tooltip on screen
inline constexpr std::string_view kConsoleText = "console text: ";    // a console's whole text
inline constexpr std::string_view kMenuMarks = "menu marks: ";        // marked items, by caption
inline constexpr std::string_view kHandOverWaits = "hand-over waits: ";  // N files
inline constexpr std::string_view kQuestion = "question: ";              // a question's caption
inline constexpr std::string_view kDrop = "drop ";                       // DROP: N files
inline constexpr std::string_view kFileConverted = "file converted ";    // DROP PATH
inline constexpr std::string_view kFileSkipped = "file skipped ";        // DROP PATH: reason
inline constexpr std::string_view kFileNotConverted = "file not converted ";  // DROP PATH: reason
inline constexpr std::string_view kProblem = "problem ";  // PATH: the list's sentence
inline constexpr std::string_view kNote = "note ";        // PATH: a note that is no failure
inline constexpr std::string_view kSummary = "summary ";  // DROP: what the batch came to
inline constexpr std::string_view kConsolesAlive = "console windows alive: ";  // N
// The console window came up, or its panes changed: each pane's title, " | " between them.
inline constexpr std::string_view kConsoleShown = "console shown: ";

}  // namespace quaddle::trace
