#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quaddle {

// One run of the encoder: the program, its arguments one by one (no shell ever sees them), and
// the one-line argument string shown to the user as the run's title.
struct EncoderCommand {
    std::string program;
    std::vector<std::string> arguments;
    std::string display;
};

// " <switches> \"<input>\" \"<output>\"": nothing is escaped, so this text is for showing only.
std::string EncodeArgString(std::string_view switches, std::string_view input,
                            std::string_view output);
// " --decode \"<input>\" \"<output>\"".
std::string DecodeArgString(std::string_view input, std::string_view output);

// Splits the switches into words the way a user reads them: blanks separate, double quotes group,
// nothing is expanded.
std::vector<std::string> SplitSwitches(std::string_view switches);

EncoderCommand EncodeCommand(std::string_view program, std::string_view switches,
                             std::string_view input, std::string_view output);
EncoderCommand DecodeCommand(std::string_view program, std::string_view input,
                             std::string_view output);

}  // namespace quaddle
