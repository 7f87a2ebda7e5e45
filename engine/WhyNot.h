#pragma once

#include <ostream>
#include <string>
#include <utility>

namespace quaddle {

// Why something may not be done, or did not work, in words for the user: a phrase without a
// capital or a full stop ("it is empty"), which the window makes a sentence of. Empty when nothing
// stands in the way, so `if (why)` reads "if something stands in the way". Every check of a
// source, an output, a file to skip, a run and the trash answers with one.
class WhyNot {
public:
    WhyNot() = default;
    // A reason is a WhyNot: `return "it is empty";`.
    WhyNot(std::string reason)
        : m_reason(std::move(reason)) {}              // NOLINT(google-explicit-constructor)
    WhyNot(const char* reason) : m_reason(reason) {}  // NOLINT(google-explicit-constructor)

    explicit operator bool() const { return !m_reason.empty(); }
    const std::string& Text() const { return m_reason; }

    friend bool operator==(const WhyNot&, const WhyNot&) = default;
    friend std::ostream& operator<<(std::ostream& out, const WhyNot& why) {
        return out << why.m_reason;
    }

private:
    std::string m_reason;
};

}  // namespace quaddle
