#include "Settings.h"

#include "Error.h"
#include "IniFile.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace quaddle {

namespace {

constexpr std::string_view kSection = "Options";
constexpr std::string_view kSettingsFileName = "Quaddle.ini";

// The folders above the settings file, made when missing; what cannot be made is left for the
// write to report.
void MakeFolderFor(const std::string& iniPath) {
    const std::size_t slash = iniPath.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        return;
    }
    std::error_code error;
    const std::filesystem::path folder(iniPath.substr(0, slash));
    if (std::filesystem::exists(folder, error)) {
        return;
    }
    std::filesystem::create_directories(folder, error);
    if (!error) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    }
}

}  // namespace

std::string SettingsFilePath() {
    std::error_code error;
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe", error).string();
    const std::size_t slash = exe.rfind('/');
    // Without /proc the current directory is all there is.
    return SettingsFilePath(error || slash == std::string::npos ? "." : exe.substr(0, slash));
}

std::string SettingsFilePath(const std::string& programDir) {
    const std::string beside = programDir + "/" + std::string(kSettingsFileName);
    struct stat status {};
    if (::lstat(beside.c_str(), &status) == 0) {
        return beside;
    }
    // The XDG base directory rules: an absolute $XDG_CONFIG_HOME, else ~/.config.
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        config = std::string(home) + "/.config";
    } else if (const passwd* user = ::getpwuid(::getuid()); user != nullptr) {
        config = std::string(user->pw_dir) + "/.config";
    } else {
        return beside;
    }
    return config + "/Quaddle/" + std::string(kSettingsFileName);
}

TSettings LoadOptions(const std::string& iniPath, TWindowPlace present) {
    const TOptions defaults;
    const TIniFile ini(iniPath);
    TSettings loaded;
    loaded.place.left = ini.ReadInteger(kSection, "Left", present.left);
    loaded.place.top = ini.ReadInteger(kSection, "Top", present.top);
    for (const TextOption& option : kTextOptions) {
        loaded.options.*option.field = ini.ReadString(kSection, option.key, defaults.*option.field);
    }
    for (const FlagOption& option : kFlagOptions) {
        loaded.options.*option.field = ini.ReadBool(kSection, option.key, defaults.*option.field);
    }
    const int runs = ini.ReadInteger(kSection, kRunsAtOnce.key, defaults.*kRunsAtOnce.field);
    loaded.options.*kRunsAtOnce.field =
        runs >= 0 && runs <= kMostRunsAtOnce ? runs : defaults.*kRunsAtOnce.field;
    return loaded;
}

void SaveOptions(const std::string& iniPath, TWindowPlace place, const TOptions& options) {
    TIniFile ini(iniPath);
    ini.WriteInteger(kSection, "Left", place.left);
    ini.WriteInteger(kSection, "Top", place.top);
    for (const TextOption& option : kTextOptions) {
        ini.WriteString(kSection, option.key, options.*option.field);
    }
    for (const FlagOption& option : kFlagOptions) {
        ini.WriteBool(kSection, option.key, options.*option.field);
    }
    // Written once it differs from its default, so that the files of those who never set it stay
    // as older copies wrote them.
    if (options.*kRunsAtOnce.field != TOptions().*kRunsAtOnce.field ||
        ini.ValueExists(kSection, kRunsAtOnce.key)) {
        ini.WriteInteger(kSection, kRunsAtOnce.key, options.*kRunsAtOnce.field);
    }
    // All keys land at once or none: a file that cannot be written keeps nothing of this run.
    MakeFolderFor(iniPath);
    if (!ini.UpdateFile()) {
        throw SaveError(iniPath, ini.Problem());
    }
}

}  // namespace quaddle
