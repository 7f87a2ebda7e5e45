#pragma once

#include <cstdint>
#include <string>

namespace quaddle {

// The smallest files that pass for audio by their first bytes, for tests that stand in for the
// encoder or hand it sources without running a real conversion.

// One MPEG-1 Layer III frame header (128 kbit/s, 44.1 kHz) followed by silence.
inline std::string MinimalMp3() {
    std::string bytes("\xFF\xFB\x90\x64", 4);
    bytes.append(413, '\0');
    return bytes;
}

// A 16-bit stereo PCM WAV file of `frames` silent frames, with sizes that agree with its length.
inline std::string MinimalWav(std::uint32_t frames = 4) {
    const std::uint32_t dataSize = frames * 4;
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
    put(2, 2);
    put(44100, 4);
    put(44100 * 4, 4);
    put(4, 2);
    put(16, 2);
    bytes += "data";
    put(dataSize, 4);
    bytes.append(dataSize, '\0');
    return bytes;
}

// What an encoder run would leave at `output`: an MP3 or a WAV by the path's last three letters.
inline std::string MinimalAudioFor(const std::string& output) {
    const bool wav = output.size() >= 3 && output.compare(output.size() - 3, 3, "wav") == 0;
    return wav ? MinimalWav() : MinimalMp3();
}

}  // namespace quaddle
