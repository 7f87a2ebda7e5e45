#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quaddle {

// The plain parts of carrying tags between a WAV file and an MP3 file: the RIFF INFO list, the
// Broadcast Wave "bext" chunk, and where each of their fields goes in ID3v2. Text is UTF-8.

// One field of an INFO list: its four-character id ("INAM") and its text.
struct InfoField {
    std::string id;
    std::string text;
    friend bool operator==(const InfoField&, const InfoField&) = default;
};

struct InfoList {
    std::vector<InfoField> fields;
    // A field's size runs past the list's end: the fields before it are read, the rest lost.
    bool damaged = false;
};

// The fields of a LIST chunk's data ("INFO", then the fields). Each field's text ends at its
// first NUL; text that is not UTF-8 is read as Windows-1252, which most older writers used.
InfoList ParseInfoList(std::string_view listData);

// The data of a LIST chunk that holds `fields` in UTF-8, each ended by a NUL and padded to an
// even length; empty when there are none.
std::string RenderInfoList(const std::vector<InfoField>& fields);

// Where an INFO field goes in ID3v2: a frame of its own ("TIT2", "COMM" for the comment without
// a description), or a TXXX frame with `description`.
struct InfoMapping {
    const char* info;
    const char* frame;
    const char* description;  // for TXXX frames only
};

// The INFO fields with a place in ID3v2, in the order they are written. The track number is
// both "ITRK" and "IPRT": readers look for either.
const std::vector<InfoMapping>& InfoMappings();

// The mapping of INFO field `id`; a field not in the list goes to a TXXX frame named by its id
// itself ("IXYZ"), so that it comes back to INFO on the way back. "ISFT" (the software that
// made the file) is not carried: the new file was made by another.
InfoMapping MappingForInfo(std::string_view id);

// Whether a TXXX frame's description names an INFO field that has no mapping of its own: four
// capitals or digits starting with "I".
bool IsBareInfoId(std::string_view description);

// What a bext chunk says that has a place in the other format's tags.
struct BextFields {
    std::string description;
    std::string originator;
    std::string date;  // an ID3v2.4 timestamp: "2021-05-04" or "2021-05-04T10:20:30"
};

// The fixed fields at the start of a bext chunk's data: description (256 bytes), originator
// (32), originator reference (32), origination date (10) and time (8). Each is text up to its
// first NUL; a chunk too short for them gives nothing.
BextFields ParseBext(std::string_view chunkData);

// `date` as an ID3v2.4 timestamp: "yyyy", "yyyy-mm", "yyyy-mm-dd" or with a time of day after a
// "T" or a blank, as far as it is one; a date of another form keeps only a leading year; empty
// when there is none.
std::string Id3Timestamp(std::string_view date);

// UTF-8 as it is; anything else read as Windows-1252.
std::string TextFromBytes(std::string_view bytes);

}  // namespace quaddle
