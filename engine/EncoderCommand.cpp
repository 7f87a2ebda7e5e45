#include "EncoderCommand.h"

#include <QProcess>
#include <QString>

namespace quaddle {

namespace {

std::string Quoted(std::string_view path) {
    std::string quoted;
    quoted.reserve(path.size() + 2);
    quoted += '"';
    quoted += path;
    quoted += '"';
    return quoted;
}

}  // namespace

std::string EncodeArgString(std::string_view switches, std::string_view input,
                            std::string_view output) {
    return " " + std::string(switches) + " " + Quoted(input) + " " + Quoted(output);
}

std::string DecodeArgString(std::string_view input, std::string_view output) {
    return " --decode " + Quoted(input) + " " + Quoted(output);
}

std::vector<std::string> SplitSwitches(std::string_view switches) {
    const QStringList words = QProcess::splitCommand(
        QString::fromUtf8(switches.data(), static_cast<qsizetype>(switches.size())));
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(words.size()));
    for (const QString& word : words) {
        result.push_back(word.toStdString());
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
