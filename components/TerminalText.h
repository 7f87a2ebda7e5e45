#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quaddle {

// The screen text of a program's output as a terminal would show it, fed with the raw bytes of
// the stream in chunks of any size. The output is taken to pass through a tty's usual "\n" to
// "\r\n" translation, so a bare "\n" also returns to column 0.
//
// Understood: printable text (UTF-8; each code point takes one column) overwriting at the
// cursor, "\r", "\n", "\b", "\t" (stops every 8 columns), and the CSI sequences that move the
// cursor (A, B, C, D, G) or erase in the line (K, 0K, 1K, 2K). Every other control and escape
// sequence (colours, private modes, OSC and other control strings) is consumed and dropped.
// Invalid UTF-8 shows as U+FFFD, one for each maximal ill-formed subsequence.
//
// There is no automatic wrap: a line is cut at MaxLineLength columns. At most maxLines lines are
// kept, the cursor's own line included; the oldest go first and the cursor stays on its line.
class TTerminalText {
public:
    static constexpr std::size_t MaxLineLength = 4096;

    // maxLines below 1 is taken as 1.
    explicit TTerminalText(std::size_t maxLines = 2000);

    // A character or sequence split across calls gives the same screen as in one call; a
    // truncated UTF-8 character stays pending (and unseen) until its next byte arrives.
    void Write(std::string_view bytes);

    // The lines joined with "\n". A last line that is empty (the cursor waiting after a final
    // "\n") is left out, so "a\n" and "a" both give "a", and "a\n\n" gives "a\n".
    QString Text() const;
    // The number of lines Text() joins: 0 for an empty screen, 1 after a lone "\n" (one empty
    // line above the cursor).
    std::size_t LineCount() const;
    // The last n lines of Text(), oldest first; fewer when there are fewer.
    QStringList LastLines(std::size_t n) const;

    // True when the screen may have changed since the last ClearChanged(). Cursor moves and
    // text that rewrites the same characters leave it alone.
    bool Changed() const { return m_changed; }
    void ClearChanged() {
        m_changed = false;
        m_changedFrom = NoLine;
    }

    // Lines are numbered from the first one written since the screen was cleared; as the oldest
    // go, the number of the first line kept grows. A view that shows the text redraws only from
    // the first line changed: an encoder rewrites its last few lines, never the whole screen.
    std::size_t FirstLine() const { return m_dropped; }
    // The number of the first line that may have changed since the last ClearChanged(); no
    // smaller than FirstLine() unless the screen was cleared meanwhile (then 0).
    std::size_t FirstChangedLine() const { return m_changedFrom; }
    // The part of Text() from line number `first` on: all of it for FirstLine() or less, empty
    // from LineCount() lines past FirstLine() on.
    QString TextFrom(std::size_t first) const;

    // An empty screen with the cursor home; a sequence or character left half-written is
    // forgotten.
    void Clear();

private:
    enum class TState : std::uint8_t {
        Ground,
        Escape,              // after ESC
        EscapeIntermediate,  // ESC followed by bytes 0x20..0x2F, before the final byte
        Csi,                 // ESC [ parameters and intermediates, before the final byte
        ControlString        // OSC, DCS, SOS, PM or APC text, up to BEL or ESC backslash
    };

    void Feed(unsigned char byte);
    void FeedGround(unsigned char byte);
    void FeedEscape(unsigned char byte);
    void FeedCsi(unsigned char byte);
    bool FeedControlInSequence(unsigned char byte);
    void Execute(unsigned char byte);
    void Dispatch(unsigned char final);

    void PutAscii(const unsigned char* text, std::size_t size);
    void PutChar(char32_t c);
    void LineFeed();
    void EraseInLine(unsigned mode);
    // The line the cursor is on has changed.
    void MarkChanged();

    std::u32string& Line(std::size_t row);
    const std::u32string& Line(std::size_t row) const;
    std::size_t StoredLines() const { return m_lines.size(); }

    std::size_t m_maxLines;
    // A ring once full: m_first is the slot of the oldest line kept.
    std::vector<std::u32string> m_lines;
    std::size_t m_first = 0;
    std::size_t m_row = 0;  // counted from the oldest line kept
    std::size_t m_column = 0;
    std::size_t m_dropped = 0;  // lines gone from the top since the last Clear()
    bool m_changed = false;
    static constexpr std::size_t NoLine = static_cast<std::size_t>(-1);
    std::size_t m_changedFrom = NoLine;

    TState m_state = TState::Ground;
    unsigned m_param = 0;  // the first parameter of a CSI sequence; 0 when absent
    bool m_inFirstParam = true;
    bool m_csiIgnored = false;  // private, intermediate or malformed: dropped at its final byte

    // The UTF-8 character being decoded: bytes still needed and the range the next one must
    // fall in.
    unsigned m_utf8Needed = 0;
    char32_t m_codePoint = 0;
    unsigned char m_utf8Lower = 0x80;
    unsigned char m_utf8Upper = 0xBF;
};

}  // namespace quaddle
