#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>

namespace quaddle {

// The tone files that tests and benchmarks hand to the encoder.
constexpr int kRate = 44100;
constexpr int kChannels = 2;

// A 16-bit stereo PCM WAV file holding a tone.
inline void WriteWav(const std::string& path, double seconds) {
    const auto frames = static_cast<std::uint32_t>(seconds * kRate);
    const std::uint32_t dataSize = frames * kChannels * 2;
    std::string bytes;
    const auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    bytes += "RIFF";
    put(36 + dataSize, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);  // PCM
    put(kChannels, 2);
    put(kRate, 4);
    put(kRate * kChannels * 2, 4);
    put(kChannels * 2, 2);
    put(16, 2);
    bytes += "data";
    put(dataSize, 4);
    bytes.reserve(bytes.size() + dataSize);
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        const auto sample =
            static_cast<std::int16_t>(8000 * std::sin(frame * 2 * M_PI * 440 / kRate));
        for (int channel = 0; channel < kChannels; ++channel) {
            put(static_cast<std::uint16_t>(sample), 2);
        }
    }
    std::ofstream(path, std::ios::binary) << bytes;
}

// The length of a PCM WAV file in seconds, from its "fmt " and "data" chunks; -1 when unreadable.

}  // namespace quaddle
