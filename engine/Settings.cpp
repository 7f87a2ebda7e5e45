#include "Settings.h"

#include "Error.h"
#include "IniFile.h"

#include <filesystem>
#include <system_error>

namespace quaddle {

namespace {

constexpr std::string_view kSection = "Options";
constexpr std::string_view kSettingsFileName = "Quaddle.ini";

}  // namespace

std::string SettingsFilePath() {
    std::error_code error;
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe", error).string();
    const std::size_t slash = exe.rfind('/');
    if (error || slash == std::string::npos) {
        return std::string(kSettingsFileName);  // no /proc: the current directory is all we have
    }
    return exe.substr(0, slash + 1) + std::string(kSettingsFileName);
}

void LoadOptions(WindowPosition& window, TOptions& options) {
    LoadOptions(SettingsFilePath(), window, options);
}

void LoadOptions(const std::string& iniPath, WindowPosition& window, TOptions& options) {
    const TOptions defaults;
    const TIniFile ini(iniPath);
    window.SetLeft(ini.ReadInteger(kSection, "Left", window.Left()));
    window.SetTop(ini.ReadInteger(kSection, "Top", window.Top()));
    options.Encoder = ini.ReadString(kSection, "Encoder", defaults.Encoder);
    options.Switches = ini.ReadString(kSection, "Switches", defaults.Switches);
    options.Image = ini.ReadString(kSection, "Image", defaults.Image);
    options.OutputDir = ini.ReadString(kSection, "OutputDir", defaults.OutputDir);
    options.StayOnTop = ini.ReadBool(kSection, "StayOnTop", defaults.StayOnTop);
    options.Minimize = ini.ReadBool(kSection, "Minimize", defaults.Minimize);
    options.DeleteSource = ini.ReadBool(kSection, "DeleteSource", defaults.DeleteSource);
}

void SaveOptions(const WindowPosition& window, const TOptions& options) {
    SaveOptions(SettingsFilePath(), window, options);
}

void SaveOptions(const std::string& iniPath, const WindowPosition& window,
                 const TOptions& options) {
    TIniFile ini(iniPath);
    ini.WriteInteger(kSection, "Left", window.Left());
    ini.WriteInteger(kSection, "Top", window.Top());
    ini.WriteString(kSection, "Encoder", options.Encoder);
    ini.WriteString(kSection, "Switches", options.Switches);
    ini.WriteString(kSection, "Image", options.Image);
    ini.WriteString(kSection, "OutputDir", options.OutputDir);
    ini.WriteBool(kSection, "StayOnTop", options.StayOnTop);
    ini.WriteBool(kSection, "Minimize", options.Minimize);
    ini.WriteBool(kSection, "DeleteSource", options.DeleteSource);
    // All keys land at once or none: a file that cannot be written keeps nothing of this run.
    if (!ini.UpdateFile()) {
        throw Error("Unable to write to " + iniPath);
    }
}

}  // namespace quaddle
