#include "TagMapping.h"

#include <algorithm>
#include <cstdint>

#include "RiffChunks.h"

namespace quaddle {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the UTF-8 character at the start of `bytes`, or 0 when it is not one.
std::size_t Utf8CharacterLength(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() < length) {
        return 0;
    }
    std::uint32_t code = lead & (0x7FU >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        code = code << 6 | (next & 0x3FU);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < lowest || code > 0x10FFFF || surrogate ? 0 : length;
}

bool IsUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t length = Utf8CharacterLength(bytes);
        if (length == 0) {
            return false;
        }
        bytes.remove_prefix(length);
    }
    return true;
}

void AppendUtf8(std::string& text, std::uint32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | code >> 6);
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | code >> 12);
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Windows-1252 from 0x80 to 0x9F; the five bytes it leaves undefined stand for themselves.
constexpr std::uint16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The text of a fixed-size or NUL-ended field: up to its first NUL, without trailing blanks.
std::string FieldText(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\0'));
    while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\t')) {
        bytes.remove_suffix(1);
    }
    return TextFromBytes(bytes);
}

// The two digits at `at` of `text` as a number within [low, high], or -1.
int TwoDigits(std::string_view text, std::size_t at, int low, int high) {
    if (at + 2 > text.size() || !IsDigit(text[at]) || !IsDigit(text[at + 1])) {
        return -1;
    }
    const int value = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return value >= low && value <= high ? value : -1;
}

// Writers of dates and times separate their parts with any of these (EBU's rules for bext allow
// all of them).
bool IsSeparator(char c) {
    return c == '-' || c == ':' || c == '/' || c == '.' || c == '_' || c == ' ';
}

}  // namespace

std::string TextFromBytes(std::string_view bytes) {
    if (IsUtf8(bytes)) {
        return std::string(bytes);
    }
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const std::uint32_t code =
            byte >= 0x80 && byte < 0xA0 ? std::uint32_t{kWindows1252High[byte - 0x80]} : byte;
        AppendUtf8(text, code);
    }
    return text;
}

InfoList ParseInfoList(std::string_view listData) {
    InfoList list;
    std::size_t at = 4;  // after "INFO"
    while (at < listData.size()) {
        if (listData.size() - at < 8) {
            // Trailing zeros are padding; anything else is a field cut short.
            list.damaged = listData.find_first_not_of('\0', at) != std::string_view::npos;
            break;
        }
        const std::string_view id = listData.substr(at, 4);
        const std::uint32_t size =
            LittleEndian32(reinterpret_cast<const unsigned char*>(listData.data() + at + 4));
        const bool named = std::all_of(id.begin(), id.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
        });
        if (!named || size > listData.size() - at - 8) {
            list.damaged = true;
            break;
        }
        std::string text = FieldText(listData.substr(at + 8, size));
        if (!text.empty()) {
            list.fields.push_back({std::string(id), std::move(text)});
        }
        at += 8 + std::size_t{size} + (size & 1);
    }
    return list;
}

std::string RenderInfoList(const std::vector<InfoField>& fields) {
    std::string data = "INFO";
    for (const InfoField& field : fields) {
        if (field.text.empty() || field.id.size() != 4) {
            continue;
        }
        const auto size = static_cast<std::uint32_t>(field.text.size() + 1);
        data += field.id;
        data += RiffSize(size);
        data += field.text;
        data += '\0';
        if ((size & 1) != 0) {
            data += '\0';
        }
    }
    return data.size() == 4 ? std::string() : data;
}

const std::vector<InfoMapping>& InfoMappings() {
    // The fields of the RIFF INFO list as Microsoft defined them, and the few that later writers
    // added (ITRK); those without an ID3v2 frame of the same meaning get a TXXX frame named in
    // words.
    static const std::vector<InfoMapping> mappings = {
        {"INAM", "TIT2", nullptr},
        {"IART", "TPE1", nullptr},
        {"IPRD", "TALB", nullptr},
        {"ITRK", "TRCK", nullptr},
        {"IPRT", "TRCK", nullptr},
        {"ICRD", "TDRC", nullptr},
        {"IGNR", "TCON", nullptr},
        {"ICMT", "COMM", nullptr},
        {"ICOP", "TCOP", nullptr},
        {"ILNG", "TLAN", nullptr},
        {"IMED", "TMED", nullptr},
        {"ITCH", "TENC", nullptr},
        {"IARL", "TXXX", "ARCHIVAL LOCATION"},
        {"ICMS", "TXXX", "COMMISSIONED"},
        {"IENG", "TXXX", "ENGINEER"},
        {"IKEY", "TXXX", "KEYWORDS"},
        {"ISBJ", "TXXX", "SUBJECT"},
        {"ISRC", "TXXX", "SOURCE"},
        {"ISRF", "TXXX", "SOURCE FORM"},
        {"ICRP", "TXXX", "CROPPED"},
        {"IDIM", "TXXX", "DIMENSIONS"},
        {"IDPI", "TXXX", "DOTS PER INCH"},
        {"ILGT", "TXXX", "LIGHTNESS"},
        {"IPLT", "TXXX", "PALETTE SETTING"},
        {"ISHP", "TXXX", "SHARPNESS"},
    };
    return mappings;
}

InfoMapping MappingForInfo(std::string_view id) {
    for (const InfoMapping& mapping : InfoMappings()) {
        if (id == mapping.info) {
            return mapping;
        }
    }
    if (id == "ISFT") {
        return {"ISFT", nullptr, nullptr};
    }
    return {nullptr, "TXXX", nullptr};
}

bool IsBareInfoId(std::string_view description) {
    if (description.size() != 4 || description[0] != 'I') {
        return false;
    }
    if (!std::all_of(description.begin(), description.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || IsDigit(c); })) {
        return false;
    }
    const InfoMapping mapping = MappingForInfo(description);
    return mapping.info == nullptr && mapping.frame != nullptr;
}

std::string Id3Timestamp(std::string_view date) {
    while (!date.empty() && date.front() == ' ') {
        date.remove_prefix(1);
    }
    if (date.size() < 4 || !std::all_of(date.begin(), date.begin() + 4, IsDigit)) {
        return {};
    }
    std::string stamp(date.substr(0, 4));
    if (date.size() > 4 && IsDigit(date[4])) {
        return {};  // more than four digits: not a year
    }
    // Each further part is two digits after a separator; the time of day follows a full date.
    struct Part {
        char prefix;
        int low;
        int high;
    };
    constexpr Part kParts[] = {
        {'-', 1, 12}, {'-', 1, 31}, {'T', 0, 23}, {':', 0, 59}, {':', 0, 59}};
    std::size_t at = 4;
    for (const Part& part : kParts) {
        const bool separated = at < date.size() && (IsSeparator(date[at]) || date[at] == 'T');
        const int value = separated ? TwoDigits(date, at + 1, part.low, part.high) : -1;
        if (value < 0 || (at + 3 < date.size() && IsDigit(date[at + 3]))) {
            break;
        }
        stamp += part.prefix;
        stamp += static_cast<char>('0' + value / 10);
        stamp += static_cast<char>('0' + value % 10);
        at += 3;
    }
    return stamp;
}

BextFields ParseBext(std::string_view chunkData) {
    BextFields fields;
    if (chunkData.size() < 256 + 32 + 32 + 10 + 8) {
        return fields;
    }
    fields.description = FieldText(chunkData.substr(0, 256));
    fields.originator = FieldText(chunkData.substr(256, 32));
    const std::string date = FieldText(chunkData.substr(320, 10));
    const std::string time = FieldText(chunkData.substr(330, 8));
    fields.date = Id3Timestamp(time.empty() ? date : date + " " + time);
    // Recorders that know no date write zeros.
    if (fields.date.starts_with("0000")) {
        fields.date.clear();
    }
    return fields;
}

}  // namespace quaddle
