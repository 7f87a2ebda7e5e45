#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quaddle {

// A settings file in the INI format, read and written one key at a time, with the rules users
// know from profile files:
// - section and key names match without regard to ASCII letter case; the first matching section
//   and the first matching key in it count;
// - blanks (spaces, tabs) around names and values are ignored, and one pair of matching quotation
//   marks (" or ') around a value is removed; so a value without blanks or quotes at its ends
//   reads back as it was written;
// - a text value reads as at most its first 1023 bytes (never ending in a cut UTF-8 character);
// - lines starting with ";" are comments; writing changes only its own key's line and keeps
//   every other line (comments, other keys and sections) as it was, in its order; a new key
//   goes to the end of its section, a new section to the end of the file;
// - lines end in "\n" or "\r\n"; a rewritten file keeps the ending of its first line.
//
// Creating the object touches nothing on disk; the file is read at the first read or write.
// Writes are held in memory until UpdateFile(), which replaces the file as a whole, so that it
// is never left half-written.
class TIniFile {
public:
    // The longest text value a read returns, in bytes.
    static constexpr std::size_t kMaxValueLength = 1023;

    explicit TIniFile(std::string path);

    const std::string& FileName() const { return m_path; }

    // The default is returned only when the file, the section or the key is absent; a key with
    // an empty value reads as an empty text.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // A number as ParseProfileInteger reads it; any text that is no such number gives the default.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
    // Whether the key is in the section, whatever its value.
    bool ValueExists(std::string_view section, std::string_view key) const;
    // Read as an integer (default 1 or 0); true when that integer is not 0.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // The value is written as it stands, up to its first line break or NUL, which could not be
    // read back and would break the file's lines.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int32_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);  // "1" or "0"

    // Writes the held changes: the whole new content goes to a new file in the same directory,
    // which then replaces the file. Returns false, leaving the file exactly as it was, when the
    // file cannot be written: the file or its directory is not writable (a file or directory
    // without any write permission bit counts as read-only even for root), the existing file
    // could not be read, or any step fails. True with nothing to do when nothing was written.
    bool UpdateFile();
    // Why the last UpdateFile() failed, in the system's words ("Permission denied", "Is a
    // directory"); empty after a success.
    const std::string& Problem() const { return m_problem; }

    // The whole content as UpdateFile() would write it now.
    std::string Text() const;
    // Takes the given content as the file's content, as if read from disk (tools and fuzzing).
    void SetText(std::string_view content);

private:
    enum class LineKind { Other, Section, Key };
    struct Line {
        std::string text;  // without its line ending
        LineKind kind = LineKind::Other;
        // Section: the name inside the brackets; Key: the name before "=". Trimmed.
        std::size_t namePos = 0;
        std::size_t nameLen = 0;
    };
    static Line ParseLine(std::string text);
    static std::string_view Name(const Line& line);
    static std::string_view Value(const Line& line);

    void Load() const;
    void ParseContent(std::string_view content) const;
    // Index of the first header of the section, or npos.
    std::size_t FindSection(std::string_view section) const;
    // Index of the section's first line with the key, or npos.
    std::size_t FindKey(std::size_t sectionLine, std::string_view key) const;
    std::size_t SectionEnd(std::size_t sectionLine) const;

    std::string m_path;
    // Filled at the first read or write.
    mutable bool m_loaded = false;
    mutable bool m_unreadable = false;  // the file exists but could not be read: never replace it
    mutable std::string m_readProblem;  // why it could not be read
    mutable bool m_bom = false;
    mutable bool m_crlf = false;
    mutable std::vector<Line> m_lines;
    bool m_dirty = false;
    std::string m_problem;
};

}  // namespace quaddle
