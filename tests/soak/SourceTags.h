#pragma once

// Tags as the soak sees them, read and written with TagLib: the fields that a WAV's and an MP3's
// tags share, as a source gives them and as each tag of a result holds them, and the tags that
// the audio templates are given once they are made.

#include <optional>
#include <string>
#include <vector>

#include "Plan.h"

namespace soak {

struct TagFields {
    std::string title;
    std::string artist;
    std::string album;
    std::string comment;
    std::string genre;
    unsigned year = 0;
    unsigned track = 0;

    bool empty() const;
    bool operator==(const TagFields&) const = default;
};

// "title 'x', artist 'y', ..." of the fields that are set; "no tags" when none is.
std::string Describe(const TagFields& fields);
// What differs from `expected`, field by field: "title 'a' for 'b'; ...".
std::string Differences(const TagFields& expected, const TagFields& found);

// The fields of a source as a conversion takes them: each from the first tag that holds it, a
// WAV's ID3 chunk before its INFO list, an MP3's ID3v2 tag before its APE and ID3v1 tags. Empty
// when the file cannot be read as audio of its kind.
std::optional<TagFields> SourceTags(const std::string& path, bool isMp3);

// One tag of a result: an MP3's ID3v2 tag (with its version, 0 when there is none), or a WAV's
// ID3 chunk or INFO list, each on its own.
struct ResultTag {
    std::string name;
    TagFields fields;
    int id3Version = 0;
};
// Empty when the file cannot be read as audio of its kind.
std::optional<std::vector<ResultTag>> ResultTags(const std::string& path, bool isMp3);

// Gives the template at `path` its tags; false when TagLib could not write them.
bool TagTemplate(const std::string& path, TemplateTags tags);

}  // namespace soak
