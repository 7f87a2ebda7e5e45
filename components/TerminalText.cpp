#include "TerminalText.h"

#include <algorithm>

namespace quaddle {

namespace {

constexpr unsigned char Bel = 0x07;
constexpr unsigned char Backspace = 0x08;
constexpr unsigned char Tab = 0x09;
constexpr unsigned char LineFeedByte = 0x0A;
constexpr unsigned char CarriageReturn = 0x0D;
constexpr unsigned char Cancel = 0x18;
constexpr unsigned char Substitute = 0x1A;
constexpr unsigned char Esc = 0x1B;
constexpr unsigned char Delete = 0x7F;
constexpr char32_t Replacement = U'\uFFFD';
// Far beyond any screen; keeps the arithmetic on counts from overflowing.
constexpr unsigned MaxParam = 100000;

bool IsPrintableAscii(unsigned char byte) {
    return byte >= 0x20 && byte < Delete;
}

qsizetype Utf16Length(const std::u32string& line) {
    qsizetype length = static_cast<qsizetype>(line.size());
    for (const char32_t c : line) {
        if (QChar::requiresSurrogates(c)) {
            ++length;
        }
    }
    return length;
}

QChar* WriteUtf16(QChar* out, const std::u32string& line) {
    for (const char32_t c : line) {
        if (QChar::requiresSurrogates(c)) {
            *out++ = QChar(QChar::highSurrogate(c));
            *out++ = QChar(QChar::lowSurrogate(c));
        } else {
            *out++ = QChar(static_cast<char16_t>(c));
        }
    }
    return out;
}

}  // namespace

TTerminalText::TTerminalText(std::size_t maxLines)
    : m_maxLines(std::max<std::size_t>(maxLines, 1)) {
    m_lines.emplace_back();
}

void TTerminalText::Clear() {
    std::vector<std::u32string> empty;
    empty.emplace_back();
    m_lines.swap(empty);
    m_first = 0;
    m_row = 0;
    m_column = 0;
    m_dropped = 0;
    m_state = TState::Ground;
    m_utf8Needed = 0;
    m_changed = true;
    m_changedFrom = 0;
}

void TTerminalText::MarkChanged() {
    m_changed = true;
    m_changedFrom = std::min(m_changedFrom, m_dropped + m_row);
}

std::u32string& TTerminalText::Line(std::size_t row) {
    std::size_t slot = m_first + row;
    return m_lines[slot < m_lines.size() ? slot : slot - m_lines.size()];
}

const std::u32string& TTerminalText::Line(std::size_t row) const {
    std::size_t slot = m_first + row;
    return m_lines[slot < m_lines.size() ? slot : slot - m_lines.size()];
}

void TTerminalText::Write(std::string_view bytes) {
    const auto* next = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = next + bytes.size();
    while (next != end) {
        // Runs of plain ASCII, nearly all of an encoder's output, go into the line in one step.
        if (m_state == TState::Ground && m_utf8Needed == 0 && IsPrintableAscii(*next)) {
            const auto* runEnd = next;
            while (runEnd != end && IsPrintableAscii(*runEnd)) {
                ++runEnd;
            }
            PutAscii(next, static_cast<std::size_t>(runEnd - next));
            next = runEnd;
            continue;
        }
        Feed(*next++);
    }
}

void TTerminalText::Feed(unsigned char byte) {
    switch (m_state) {
        case TState::Ground:
            FeedGround(byte);
            return;
        case TState::Escape:
            FeedEscape(byte);
            return;
        case TState::EscapeIntermediate:
            if (FeedControlInSequence(byte) || byte == Delete) {
                return;
            }
            if (byte >= 0x30 && byte <= 0x7E) {
                m_state = TState::Ground;
            } else if (byte >= 0x80) {
                m_state = TState::Ground;
                FeedGround(byte);
            }
            return;
        case TState::Csi:
            FeedCsi(byte);
            return;
        case TState::ControlString:
            if (byte == Bel || byte == Cancel || byte == Substitute) {
                m_state = TState::Ground;
            } else if (byte == Esc) {
                // Ends the string: ESC \ is its terminator, any other ESC starts a new sequence.
                m_state = TState::Escape;
            }
            return;
    }
}

void TTerminalText::FeedGround(unsigned char byte) {
    if (m_utf8Needed > 0) {
        if (byte >= m_utf8Lower && byte <= m_utf8Upper) {
            m_utf8Lower = 0x80;
            m_utf8Upper = 0xBF;
            m_codePoint = (m_codePoint << 6) | (byte & 0x3F);
            if (--m_utf8Needed == 0) {
                PutChar(m_codePoint);
            }
            return;
        }
        // The character was cut short: one replacement for it, and this byte starts afresh.
        m_utf8Needed = 0;
        m_utf8Lower = 0x80;
        m_utf8Upper = 0xBF;
        PutChar(Replacement);
    }
    if (byte < 0x80) {
        if (IsPrintableAscii(byte)) {
            PutChar(byte);
        } else {
            Execute(byte);
        }
        return;
    }
    // Lead bytes, with the ranges that exclude overlong forms, surrogates and values past
    // U+10FFFF at the second byte.
    if (byte >= 0xC2 && byte <= 0xDF) {
        m_utf8Needed = 1;
        m_codePoint = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        m_utf8Needed = 2;
        m_codePoint = byte & 0x0F;
        if (byte == 0xE0) {
            m_utf8Lower = 0xA0;
        } else if (byte == 0xED) {
            m_utf8Upper = 0x9F;
        }
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        m_utf8Needed = 3;
        m_codePoint = byte & 0x07;
        if (byte == 0xF0) {
            m_utf8Lower = 0x90;
        } else if (byte == 0xF4) {
            m_utf8Upper = 0x8F;
        }
    } else {
        PutChar(Replacement);
    }
}

void TTerminalText::FeedEscape(unsigned char byte) {
    if (FeedControlInSequence(byte) || byte == Delete) {
        return;
    }
    if (byte == '[') {
        m_state = TState::Csi;
        m_param = 0;
        m_inFirstParam = true;
        m_csiIgnored = false;
    } else if (byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_') {
        m_state = TState::ControlString;
    } else if (byte >= 0x20 && byte <= 0x2F) {
        m_state = TState::EscapeIntermediate;
    } else if (byte <= 0x7E) {
        // A two-byte sequence (ESC 7, ESC =, ESC M, ESC c...): dropped with its final byte.
        m_state = TState::Ground;
    } else {
        // Not a sequence at all: only the ESC goes, the byte is text.
        m_state = TState::Ground;
        FeedGround(byte);
    }
}

void TTerminalText::FeedCsi(unsigned char byte) {
    if (FeedControlInSequence(byte) || byte == Delete) {
        return;
    }
    if (byte >= '0' && byte <= '9') {
        if (m_inFirstParam) {
            m_param = std::min(m_param * 10 + (byte - '0'), MaxParam);
        }
    } else if (byte == ';') {
        m_inFirstParam = false;
    } else if (byte >= 0x3A && byte <= 0x3F) {
        // Sub-parameters and private markers belong to sequences this screen does not follow.
        m_csiIgnored = true;
    } else if (byte >= 0x20 && byte <= 0x2F) {
        m_csiIgnored = true;
    } else if (byte >= 0x40 && byte <= 0x7E) {
        m_state = TState::Ground;
        if (!m_csiIgnored) {
            Dispatch(byte);
        }
    } else {
        // A byte that cannot be part of a sequence ends it unfinished and is shown as text.
        m_state = TState::Ground;
        FeedGround(byte);
    }
}

bool TTerminalText::FeedControlInSequence(unsigned char byte) {
    if (byte >= 0x20) {
        return false;
    }
    // As on a terminal, controls inside a sequence act at once and the sequence goes on; ESC
    // starts a new one and CAN or SUB abandon it.
    if (byte == Esc) {
        m_state = TState::Escape;
    } else if (byte == Cancel || byte == Substitute) {
        m_state = TState::Ground;
    } else {
        Execute(byte);
    }
    return true;
}

void TTerminalText::Execute(unsigned char byte) {
    switch (byte) {
        case CarriageReturn:
            m_column = 0;
            return;
        case LineFeedByte:
            LineFeed();
            return;
        case Backspace:
            if (m_column > 0) {
                --m_column;
            }
            return;
        case Tab:
            m_column = std::min((m_column / 8 + 1) * 8, MaxLineLength);
            return;
        case Esc:
            m_state = TState::Escape;
            return;
        default:
            return;
    }
}

void TTerminalText::Dispatch(unsigned char final) {
    const std::size_t count = m_param == 0 ? 1 : m_param;
    switch (final) {
        case 'A':
            m_row = m_row > count ? m_row - count : 0;
            return;
        case 'B':
            m_row = std::min(m_row + count, StoredLines() - 1);
            return;
        case 'C':
            m_column = std::min(m_column + count, MaxLineLength);
            return;
        case 'D':
            m_column = m_column > count ? m_column - count : 0;
            return;
        case 'G':
            m_column = std::min(count - 1, MaxLineLength);
            return;
        case 'K':
            EraseInLine(m_param);
            return;
        default:
            return;
    }
}

void TTerminalText::PutAscii(const unsigned char* text, std::size_t size) {
    if (m_column >= MaxLineLength) {
        return;
    }
    size = std::min(size, MaxLineLength - m_column);
    std::u32string& line = Line(m_row);
    if (line.size() < m_column) {
        line.resize(m_column, U' ');
    }
    const std::size_t overwritten = std::min(size, line.size() - m_column);
    for (std::size_t i = 0; i < overwritten; ++i) {
        char32_t& cell = line[m_column + i];
        if (cell != text[i]) {
            cell = text[i];
            MarkChanged();
        }
    }
    if (overwritten < size) {
        // Grown in place: append() from a byte range would build a temporary string.
        const std::size_t oldSize = line.size();
        line.resize(m_column + size);
        std::copy(text + overwritten, text + size,
                  line.begin() + static_cast<std::ptrdiff_t>(oldSize));
        MarkChanged();
    }
    m_column += size;
}

void TTerminalText::PutChar(char32_t c) {
    // C1 controls written as UTF-8 mean nothing on this screen.
    if (c >= 0x80 && c < 0xA0) {
        return;
    }
    if (m_column >= MaxLineLength) {
        return;
    }
    std::u32string& line = Line(m_row);
    if (m_column < line.size()) {
        if (line[m_column] != c) {
            line[m_column] = c;
            MarkChanged();
        }
    } else {
        line.resize(m_column, U' ');
        line.push_back(c);
        MarkChanged();
    }
    ++m_column;
}

void TTerminalText::LineFeed() {
    m_column = 0;
    if (m_row + 1 < StoredLines()) {
        ++m_row;
        return;
    }
    // The line left was the last one; if empty, Text() left it out and now shows it.
    MarkChanged();
    if (m_lines.size() < m_maxLines) {
        m_lines.emplace_back();
        m_row = m_lines.size() - 1;
        return;
    }
    // Full: the oldest line's slot becomes the new last line, keeping its storage.
    m_lines[m_first].clear();
    m_first = m_first + 1 < m_lines.size() ? m_first + 1 : 0;
    m_row = m_lines.size() - 1;
    ++m_dropped;
}

void TTerminalText::EraseInLine(unsigned mode) {
    std::u32string& line = Line(m_row);
    // Erased cells at the end of a line are not kept, so they never show as trailing blanks.
    switch (mode) {
        case 0:
            if (m_column < line.size()) {
                line.resize(m_column);
                MarkChanged();
            }
            return;
        case 1:
            if (m_column + 1 >= line.size()) {
                if (!line.empty()) {
                    line.clear();
                    MarkChanged();
                }
                return;
            }
            std::fill_n(line.begin(), m_column + 1, U' ');
            MarkChanged();
            return;
        case 2:
            if (!line.empty()) {
                line.clear();
                MarkChanged();
            }
            return;
        default:
            return;
    }
}

std::size_t TTerminalText::LineCount() const {
    const std::size_t stored = StoredLines();
    return Line(stored - 1).empty() ? stored - 1 : stored;
}

QString TTerminalText::Text() const {
    return TextFrom(m_dropped);
}

QString TTerminalText::TextFrom(std::size_t first) const {
    const std::size_t shown = LineCount();
    const std::size_t from = first > m_dropped ? first - m_dropped : 0;
    if (from >= shown) {
        return {};
    }
    // Sized first and filled in place.
    qsizetype length = static_cast<qsizetype>(shown - from) - 1;
    for (std::size_t row = from; row < shown; ++row) {
        length += Utf16Length(Line(row));
    }
    QString text(length, Qt::Uninitialized);
    QChar* out = text.data();
    for (std::size_t row = from; row < shown; ++row) {
        if (row > from) {
            *out++ = u'\n';
        }
        out = WriteUtf16(out, Line(row));
    }
    return text;
}

QStringList TTerminalText::LastLines(std::size_t n) const {
    const std::size_t shown = LineCount();
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(std::min(n, shown)));
    for (std::size_t row = shown - std::min(n, shown); row < shown; ++row) {
        QString line(Utf16Length(Line(row)), Qt::Uninitialized);
        WriteUtf16(line.data(), Line(row));
        lines.append(line);
    }
    return lines;
}

}  // namespace quaddle
