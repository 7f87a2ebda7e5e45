#pragma once

#include <string>

namespace quaddle {

// The options that persist between runs, one field per key of the settings file.
struct TOptions {
    std::string Encoder = "lame";  // a bare name is looked up on PATH
    std::string Switches = "--alt-preset fast standard";
    std::string Image;      // empty: the built-in picture
    std::string OutputDir;  // empty: next to each source
    bool StayOnTop = true;
    bool Minimize = false;
    bool DeleteSource = false;
};

}  // namespace quaddle
