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

// Appends `value` as `size` little-endian bytes.
inline void AppendLittleEndian(std::string& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// The 44-byte header of a 16-bit stereo 44.1 kHz PCM WAV file whose samples take `dataSize`
// bytes, with sizes that agree with that length.
inline std::string WavHeader(std::uint32_t dataSize) {
    std::string bytes = "RIFF";
    AppendLittleEndian(bytes, 36 + dataSize, 4);
    bytes += "WAVEfmt ";
    AppendLittleEndian(bytes, 16, 4);
    AppendLittleEndian(bytes, 1, 2);  // PCM
    AppendLittleEndian(bytes, 2, 2);
    AppendLittleEndian(bytes, 44100, 4);
    AppendLittleEndian(bytes, 44100 * 4, 4);
    AppendLittleEndian(bytes, 4, 2);
    AppendLittleEndian(bytes, 16, 2);
    bytes += "data";
    AppendLittleEndian(bytes, dataSize, 4);
    return bytes;
}

// A WAV file of `frames` silent frames.
inline std::string MinimalWav(std::uint32_t frames = 4) {
    return WavHeader(frames * 4) + std::string(frames * 4, '\0');
}

// What an encoder run would leave at `output`: an MP3 or a WAV by the path's last three letters.
inline std::string MinimalAudioFor(const std::string& output) {
    const bool wav = output.size() >= 3 && output.compare(output.size() - 3, 3, "wav") == 0;
    return wav ? MinimalWav() : MinimalMp3();
}

}  // namespace quaddle
