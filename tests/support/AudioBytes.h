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

// Appends `value` as four big-endian bytes.
inline void AppendBigEndian32(std::string& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes += static_cast<char>((value >> shift) & 0xFF);
    }
}

// The first frame of a stream as lame writes it (MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, joint
// stereo, 417 bytes): an Info header that counts `frames` audio frames after it and `bytes` from
// its own first byte to the end of the last frame, and a LAME tag with the encoder's delay and
// padding in samples.
inline std::string InfoFrame(std::uint32_t frames, std::uint32_t bytes, int delay = 576,
                             int padding = 1152) {
    std::string frame("\xFF\xFB\x90\x64", 4);
    frame.append(32, '\0');  // side information
    frame += "Info";
    AppendBigEndian32(frame, 0x0F);  // frames, bytes, seek table and quality follow
    AppendBigEndian32(frame, frames);
    AppendBigEndian32(frame, bytes);
    frame.append(100, '\0');
    AppendBigEndian32(frame, 57);
    std::string tag = "LAME3.100";
    tag.append(12, '\0');
    tag += static_cast<char>(delay >> 4);
    tag += static_cast<char>((delay & 0xF) << 4 | padding >> 8);
    tag += static_cast<char>(padding & 0xFF);
    tag.append(12, '\0');
    frame += tag;
    frame.resize(417, '\0');
    return frame;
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
