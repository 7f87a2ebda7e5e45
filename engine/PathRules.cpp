#include "PathRules.h"

namespace quaddle {

std::string ExtractFileExt(std::string_view path) {
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    const auto slash = path.rfind('/');
    if (slash != std::string_view::npos && slash > dot) {
        return {};
    }
    return std::string(path.substr(dot));
}

std::string ExtractFileName(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

BatchKind BatchKindOf(std::string_view firstPath) {
    const std::string ext = AsciiLowerCase(ExtractFileExt(firstPath));
    if (ext == ".wav") {
        return BatchKind::Encode;
    }
    if (ext == ".mp3") {
        return BatchKind::Decode;
    }
    return BatchKind::None;
}

std::string ReplaceLastThree(std::string_view source, BatchKind kind) {
    // Step back over whole UTF-8 characters so that a name is never cut inside one.
    std::size_t end = source.size();
    for (int removed = 0; removed < 3 && end > 0; ++removed) {
        end = Utf8CharacterStart(source, end - 1);
    }
    return std::string(source.substr(0, end)) + (kind == BatchKind::Decode ? "wav" : "mp3");
}

std::string OutputPathFor(std::string_view source, BatchKind kind, std::string_view outputDir) {
    std::string output = ReplaceLastThree(source, kind);
    if (outputDir.empty()) {
        return output;
    }
    return std::string(outputDir) + "/" + ExtractFileName(output);
}

}  // namespace quaddle
