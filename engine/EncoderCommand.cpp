#include "EncoderCommand.h"

#include <QProcess>
#include <QString>

#include "Text.h"

namespace quaddle {

namespace {

void AppendQuoted(std::string& text, std::string_view path) {
    text += '"';
    text += path;
    text += '"';
}

}  // namespace

// Built by appending: GCC 12 reports a false -Wrestrict on "literal" + std::string at -O3.
std::string EncodeArgString(std::string_view switches, std::string_view input,
                            std::string_view output) {
    std::string args = " ";
    args += switches;
    args += ' ';
    AppendQuoted(args, input);
    args += ' ';
    AppendQuoted(args, output);
    return args;
}

std::string DecodeArgString(std::string_view input, std::string_view output) {
    std::string args = " --decode ";
    AppendQuoted(args, input);
    args += ' ';
    AppendQuoted(args, output);
    return args;
}

std::vector<std::string> SplitSwitches(std::string_view switches) {
    const QStringList words = QProcess::splitCommand(ToDisplay(switches));
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(words.size()));
    for (const QString& word : words) {
        result.push_back(FromUserText(word));
    }
    return result;
}

EncoderCommand EncodeCommand(std::string_view program, std::string_view switches,
                             std::string_view input, std::string_view output) {
    EncoderCommand command{std::string(program), SplitSwitches(switches),
                           EncodeArgString(switches, input, output)};
    command.arguments.emplace_back(input);
    command.arguments.emplace_back(output);
    return command;
}

EncoderCommand DecodeCommand(std::string_view program, std::string_view input,
                             std::string_view output) {
    return {std::string(program),
            {"--decode", std::string(input), std::string(output)},
            DecodeArgString(input, output)};
}

}  // namespace quaddle
