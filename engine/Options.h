#pragma once

#include <array>
#include <string>
#include <string_view>

namespace quaddle {

// The options that persist between runs, one field per key of the settings file. A field's
// initial value is the option's default.
struct TOptions {
    std::string Encoder = "lame";  // a bare name is looked up on PATH
    std::string Switches = "--alt-preset fast standard";
    std::string Image;      // empty: the built-in picture
    std::string OutputDir;  // empty: next to each source
    bool StayOnTop = true;
    bool Minimize = false;
    bool DeleteSource = false;
    int RunsAtOnce = 1;  // encoders running side by side; kOnePerCore: as many as there are cores
};

inline constexpr int kOnePerCore = 0;

// Each option once: its key in the settings file, the field that holds it and, where the
// Preferences menu sets it, the menu item's name and caption. The settings file and the menu are
// made from these rows, in this order.
struct TextOption {
    std::string_view key;
    std::string TOptions::*field;
};
struct FlagOption {
    std::string_view key;
    bool TOptions::*field;
    std::string_view item;
    std::string_view caption;
};
struct CountChoice {
    int value;
    std::string_view item;
    std::string_view caption;
};
struct CountOption {
    std::string_view key;
    int TOptions::*field;
    std::string_view item;
    std::string_view caption;
    std::array<CountChoice, 4> choices;
};

inline constexpr std::array kTextOptions{
    TextOption{"Encoder", &TOptions::Encoder},
    TextOption{"Switches", &TOptions::Switches},
    TextOption{"Image", &TOptions::Image},
    TextOption{"OutputDir", &TOptions::OutputDir},
};

inline constexpr std::array kFlagOptions{
    FlagOption{"StayOnTop", &TOptions::StayOnTop, "pmStayOnTop", "Stay On Top"},
    FlagOption{"Minimize", &TOptions::Minimize, "pmMinimizeDos", "Minimize DOS Window"},
    FlagOption{"DeleteSource", &TOptions::DeleteSource, "pmDeleteSource", "Delete Source Files"},
};

// Last in the Preferences menu and last in the file, so that every older item and key keeps its
// place, and a copy that does not know the key passes it over.
inline constexpr CountOption kRunsAtOnce{
    "RunsAtOnce",
    &TOptions::RunsAtOnce,
    "pmRunsAtOnce",
    "Runs at Once",
    {CountChoice{1, "pmRuns1", "1"}, CountChoice{2, "pmRuns2", "2"}, CountChoice{4, "pmRuns4", "4"},
     CountChoice{kOnePerCore, "pmRunsOnePerCore", "One per Core"}},
};

// The most runs at once that a settings file may ask for; a value outside 0 to this gives the
// default.
inline constexpr int kMostRunsAtOnce = 64;

// How many encoders may run side by side: RunsAtOnce, with kOnePerCore as the number of CPUs the
// program may use (its affinity and its control group's CPU quota, see UsableCpus).
int RunSlots(const TOptions& options);

}  // namespace quaddle
