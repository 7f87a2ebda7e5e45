#pragma once

#include <string>
#include <string_view>

#include "PathRules.h"

namespace quaddle {

// What the encoder reads and writes is checked by its first bytes, never trusted by its name:
// lame takes any file it does not recognise as raw samples and "converts" it without complaint.

// "RIFF" or "RF64", a size, then "WAVE".
bool StartsLikeWav(std::string_view head);
// An ID3v2 tag or an MPEG audio frame header.
bool StartsLikeMp3(std::string_view head);

// Why a source must not be handed to the encoder for a batch of `kind`, or empty when it may be:
// only regular files are run (a named pipe would block the encoder for ever); a WAV source must
// start like one unless the switches ask for raw samples (`rawInput`); an MP3 source must start
// like one. Never blocks: nothing but a regular file is opened.
std::string InputProblem(const std::string& source, BatchKind kind, bool rawInput);

// Why the file that a run left at `output` is not a result, or empty when it is: a non-empty
// regular file of the kind the batch makes. An MP3 starts like one; a WAV has a RIFF/WAVE header
// whose sizes agree with the file's length, so a file cut short by a full disk is caught even
// though the encoder reported success.
std::string OutputProblem(const std::string& output, BatchKind kind);

// Whether the switches ask lame to read raw samples ("-r").
bool AsksForRawInput(std::string_view switches);

}  // namespace quaddle
