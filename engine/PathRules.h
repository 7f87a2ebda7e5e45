#pragma once

#include <string>
#include <string_view>

#include "Bytes.h"

namespace quaddle {

// Paths use "/" as their only separator; every other byte, ":" included, is ordinary.

// The text from the last "." of the last path component to the end, or empty.
std::string ExtractFileExt(std::string_view path);

// The text after the last "/".
std::string ExtractFileName(std::string_view path);

enum class BatchKind { None, Encode, Decode };

// The kind of batch that a drop starts, chosen by its first path alone.
BatchKind BatchKindOf(std::string_view firstPath);

// The source with its last three characters replaced by "mp3" (encode) or "wav" (decode).
// Nothing else is looked at, so "Notes" gives "Nomp3". Characters are UTF-8 characters.
std::string ReplaceLastThree(std::string_view source, BatchKind kind);

// The output path of a source: next to it when outputDir is empty, otherwise outputDir, "/" and
// the output file's name. The directory is used as it stands, so a trailing "/" gives "//".
std::string OutputPathFor(std::string_view source, BatchKind kind, std::string_view outputDir);

}  // namespace quaddle
