#pragma once

// The contrast of two colours as the Web Content Accessibility Guidelines measure it: from 1 (the
// same) to 21 (black on white). 4.5 is their least for body text.

#include <algorithm>
#include <cmath>

namespace quaddle {

inline constexpr double kReadableContrast = 4.5;

// Relative luminance of a 0xRRGGBB colour.
inline double Luminance(unsigned rgb) {
    const auto linear = [](unsigned channel) {
        const double v = channel / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear((rgb >> 16) & 0xffu) + 0.7152 * linear((rgb >> 8) & 0xffu) +
           0.0722 * linear(rgb & 0xffu);
}

inline double ContrastRatio(unsigned a, unsigned b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace quaddle
