#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>

#include "AudioBytes.h"

namespace quaddle {

// The tone files that tests and benchmarks hand to the encoder: 16-bit stereo at 44.1 kHz, as
// WavHeader() describes them.
constexpr int kRate = 44100;
constexpr int kChannels = 2;

// A 16-bit stereo PCM WAV file holding a tone.
inline void WriteWav(const std::string& path, double seconds) {
    const auto frames = static_cast<std::uint32_t>(seconds * kRate);
    std::string bytes = WavHeader(frames * kChannels * 2);
    bytes.reserve(bytes.size() + frames * kChannels * 2);
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        const auto sample =
            static_cast<std::int16_t>(8000 * std::sin(frame * 2 * M_PI * 440 / kRate));
        for (int channel = 0; channel < kChannels; ++channel) {
            AppendLittleEndian(bytes, static_cast<std::uint16_t>(sample), 2);
        }
    }
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace quaddle
