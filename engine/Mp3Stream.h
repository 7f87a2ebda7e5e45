#pragma once

#include <cstdint>
#include <string>

namespace quaddle {

// An MPEG audio file as a walk over every one of its frames found it.
struct Mp3Stream {
    // What is wrong with the file, as the reason an output is refused for, in the user's
    // language ("the output MP3 file is damaged: ..."), or empty when it is one whole stream. The
    // numbers below mean something only when it is.
    std::string problem;
    // Audio frames; the encoder's leading Xing/Info frame is not one.
    std::uint64_t frames = 0;
    // Samples per channel that a decoder gives back: frames times samplesPerFrame, less the
    // encoder's delay and padding where the LAME tag gives them.
    std::uint64_t samples = 0;
    int channels = 0;
    int sampleRate = 0;
    int samplesPerFrame = 0;
    bool freeFormat = false;
};

// How much of a stream ReadMp3Stream reads.
enum class Mp3Read {
    // Every frame, as described below: for a result, which must be whole.
    EveryFrame,
    // For a source whose length is all that is wanted: when its Xing/Info frame gives a frame
    // count and a byte count, and the byte count reaches exactly from that frame to the file's
    // end or its tags, the counts are taken as they are (a source is not verified, only
    // measured); otherwise every frame.
    InfoFrameWhenItFits,
};

// Reads the MPEG audio file behind `fd` from its first frame (after an ID3v2 tag) to its end, in
// large blocks and with pread, so the descriptor's offset is left where it was. The file is one
// whole stream when:
// - every frame header is valid and agrees with the first in MPEG version, layer, sample rate,
//   channel count and free format or not;
// - the last frame ends exactly where the file ends or where an ID3v1 tag, an APE tag, or both
//   begin;
// - there is at least one audio frame besides a Xing/Info frame;
// - a Xing/Info frame's byte count equals the bytes from its own first byte to the end of the
//   last frame, and its frame count the audio frames after it (lame's counts, exactly);
// - the first of several frames is not left all zeros after its header: lame writes such a frame
//   where its Info frame will go and fills it in at the end, which a full disk prevents (lame never
//   writes such an audio frame, not even for silence).
// A free-format stream (bit-rate index 0) has no length in its headers; its frames' length is
// found from the distance between its first two headers, confirmed on the ones after, and then
// walked as any other stream (a free-format stream keeps one bit rate; the padding bit adds one
// slot, as elsewhere).
Mp3Stream ReadMp3Stream(int fd, Mp3Read read = Mp3Read::EveryFrame);

}  // namespace quaddle
