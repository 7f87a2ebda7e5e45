#pragma once

#include "Error.h"
#include "Options.h"

#include <string>
#include <utility>

namespace quaddle {

// The drop window's position, as it is designed to stand until the settings say otherwise.
struct TWindowPlace {
    int left = 193;
    int top = 109;
};

// What the settings file holds: the window's position and the options.
struct TSettings {
    TWindowPlace place;
    TOptions options;
};

// Where the settings of the running executable live, whatever the current directory is: see the
// overload below.
std::string SettingsFilePath();
// Where the settings of a program in `programDir` live: a "Quaddle.ini" that already lies there
// (portable use, and files users already have); otherwise "Quaddle/Quaddle.ini" in the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config), since an installed program's folder is
// not the user's to write.
std::string SettingsFilePath(const std::string& programDir);

// Reads the settings file. A missing or malformed position keeps `present` (where the window
// stands now); a missing key gives the option's default. Never fails: a missing or unreadable
// file, section or key and a malformed number all give defaults.
TSettings LoadOptions(const std::string& iniPath, TWindowPlace present = {});

// What SaveOptions throws when the file cannot be written: the message the user is shown
// ("Unable to write to <path>"), and why, for a report with room for it.
class SaveError : public Error {
public:
    SaveError(const std::string& path, std::string reason)
        : Error("Unable to write to " + path), m_reason(std::move(reason)) {}
    // The system's words ("Permission denied", "Read-only file system").
    const std::string& Reason() const { return m_reason; }

private:
    std::string m_reason;
};

// Writes the window's position and the options, keeping everything else in the file; a missing
// folder for it is made first (readable by the user only). Throws SaveError when the file cannot
// be written; it is then left unchanged.
void SaveOptions(const std::string& iniPath, TWindowPlace place, const TOptions& options);

}  // namespace quaddle
