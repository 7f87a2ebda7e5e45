#pragma once

#include <string>
#include <vector>

#include "PathRules.h"

namespace quaddle {

// What carrying a source's tags into its output came to.
struct TagCopy {
    bool written = false;  // the output was changed (tags were added)
    // Phrases for the user: which tags were not copied and why, e.g. "the cover pictures (the
    // disk is full)"; empty when all were.
    std::vector<std::string> notCopied;
};

// Copies the tags of the source, open read-only as `sourceFd`, into the output that lame made
// from it, open read-write (without O_APPEND) as `outputFd`, for a batch of `kind`:
// - Encode, WAV to MP3: the WAV's ID3v2 chunk ("id3 " or "ID3 "), its RIFF INFO list and its
//   Broadcast Wave description, originator and date, in that order of precedence per field,
//   become an ID3v2.3 tag at the front of the MP3. A tag that lame already wrote there (from
//   the switches) keeps its frames: the user asked for them.
// - Decode, MP3 to WAV: the MP3's ID3v2, APE and ID3v1 tags, in that order of precedence per
//   field, become an "ID3 " chunk (every frame, pictures included; ID3v2.4 when the source's
//   tag was, else ID3v2.3) and a LIST/INFO chunk (the fields INFO has), after the samples.
// A source without tags leaves the output byte for byte as lame wrote it. The room a tag needs
// is taken before the output is touched, so a full disk leaves it as it was (or without the
// pictures, when the rest fits). A WAV output whose header disagrees with its length, or holds
// the sizes lame writes past 2 GiB, is not touched. A tag that cannot be read or written never
// costs the audio: it is named in notCopied.
// Never throws. Only the descriptors are used; their offsets are left where they were.
TagCopy CopyTags(int sourceFd, int outputFd, BatchKind kind);

}  // namespace quaddle
