#pragma once

#include "Options.h"

#include <string>

namespace quaddle {

// The drop window's position as the settings need it, so that the engine needs no window.
class WindowPosition {
public:
    virtual ~WindowPosition() = default;
    virtual int Left() const = 0;
    virtual int Top() const = 0;
    virtual void SetLeft(int left) = 0;
    virtual void SetTop(int top) = 0;
};

// Where the settings of the running executable live, whatever the current directory is: see the
// overload below.
std::string SettingsFilePath();
// Where the settings of a program in `programDir` live: a "Quaddle.ini" that already lies there
// (portable use, and files users already have); otherwise "Quaddle/Quaddle.ini" in the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config), since an installed program's folder is
// not the user's to write.
std::string SettingsFilePath(const std::string& programDir);

// Reads the settings file: moves the window to the stored position (the present position is the
// default) and fills the options (a missing key gives the option's default). Never fails: a
// missing or unreadable file, section or key and a malformed number all give defaults.
void LoadOptions(WindowPosition& window, TOptions& options);
void LoadOptions(const std::string& iniPath, WindowPosition& window, TOptions& options);

// Writes the window's position and the options, keeping everything else in the file; a missing
// folder for it is made first (readable by the user only). Throws Error("Unable to write to
// <path>") when the file cannot be written; it is then left unchanged.
void SaveOptions(const WindowPosition& window, const TOptions& options);
void SaveOptions(const std::string& iniPath, const WindowPosition& window, const TOptions& options);

}  // namespace quaddle
