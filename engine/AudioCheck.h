#pragma once

#include <string>
#include <string_view>

#include "Mp3Stream.h"
#include "PathRules.h"
#include "WhyNot.h"

namespace quaddle {

// What the encoder reads is checked by its first bytes, never trusted by its name: lame takes any
// file it does not recognise as raw samples and "converts" it without complaint. What it writes
// is checked to its end: lame reports success after writing to a full disk.

// "RIFF" or "RF64", a size, then "WAVE".
bool StartsLikeWav(std::string_view head);
// An ID3v2 tag or an MPEG audio frame header.
bool StartsLikeMp3(std::string_view head);

// Why a source must not be handed to the encoder for a batch of `kind`, or empty when it may be:
// only regular files are run (a named pipe would block the encoder for ever); a WAV source must
// start like one unless the switches ask for raw samples (`rawInput`); an MP3 source must start
// like one. Never blocks: nothing but a regular file is opened.
WhyNot InputProblem(const std::string& source, BatchKind kind, bool rawInput);

// Why the file that a run created, open as `outputFd`, is not a result, or empty when it is: a
// non-empty regular file of the kind the batch makes, whole.
// - Encode: an MP3 stream whole to its last frame (ReadMp3Stream). `source` is not read.
// - Decode: a RIFF/WAVE file whose samples are as long as the MP3 `source` that was decoded
//   (its Info frame's counts, or its frames; Mp3Read::InfoFrameWhenItFits), within two of its
//   frames either way: lame's decodes come out exact where a LAME tag gives the encoder's delay
//   and padding, and up to 529 samples off without one. The header may agree with the file (RIFF
//   size = length - 8, the data chunk within it), or hold the sizes lame writes in place of sizes
//   past 2 GiB, which a RIFF header cannot hold; then the file's own length is measured. When
//   `source` is empty or cannot be read as an MP3 stream, the header must agree with the file.
//   The samples are those of the data chunk, wherever the chunks before it put it; chunks after
//   it (tags) must end where the file ends.
// A file cut short by a full disk is caught either way, though lame reports success.
WhyNot OutputProblem(int outputFd, BatchKind kind, const std::string& source);
// The same, with the source that was decoded open as `sourceFd` (-1: none to measure by).
WhyNot OutputProblem(int outputFd, BatchKind kind, int sourceFd);

// The same for the file at `output`, opened without following a link and without blocking, and
// with no source to measure a decode by.
WhyNot OutputProblem(const std::string& output, BatchKind kind);

// Why the WAV file open as `wavFd` is not a whole decode of `source`, or empty when it is;
// `source` nullptr: of a stream not known, so that only the header's agreement with the file
// counts. OutputProblem's decode check, for a stream already read.
WhyNot WavOutputProblem(int wavFd, const Mp3Stream* source);

// Whether the switches ask lame to read raw samples ("-r").
bool AsksForRawInput(std::string_view switches);

}  // namespace quaddle
