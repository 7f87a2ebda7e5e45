#pragma once

namespace quaddle {

// The texts the batch shows.
namespace batch_text {
inline constexpr const char* kDeleteQuestion =
    "Do you want to turn off the\nDelete Source option before\nproceeding?";
inline constexpr const char* kDeleteCaption = "Warning - Source Files Will Be Deleted";
inline constexpr const char* kEncoderMissing =
    "LAME not found. Please use: \nOptions/LAME...\nto set the location of lame";
inline constexpr const char* kEncoderMissingCaption = "Encoder Not Available";
inline constexpr const char* kDecoderMissingCaption = "Decoder Not Available";
inline constexpr const char* kEncodingFailed = "Encoding failed!";
inline constexpr const char* kDecodingFailed = "Decoding failed!";

// Why files were not converted, as the list of files not converted says it.
inline constexpr const char* kQuestionCancelled =
    "Cancel was the answer to the question about deleting source files";
inline constexpr const char* kDropDuringQuestion =
    "another drop came while the question about deleting source files was open";
inline constexpr const char* kEncoderNotFound =
    "the encoder could not be found (its location is set with Options/LAME...)";
inline constexpr const char* kEncoderNotStarted = "the encoder could not be started";
inline constexpr const char* kCancelled = "Cancel ended the batch before this file";
inline constexpr const char* kReplaced = "a later drop replaced the batch before this file";
inline constexpr const char* kClosed = "Quaddle was closed before this file";
inline constexpr const char* kClosedWhileRunning =
    "Quaddle was closed while the encoder ran; the encoder finishes the file on its own, unchecked";
inline constexpr const char* kErrorEnded = "an error ended the batch: ";
// A file that the batch's kind would make into itself.
inline constexpr const char* kMp3InEncodeDrop = "an MP3 in a drop that makes MP3s from WAV files";
inline constexpr const char* kWavInDecodeDrop = "a WAV in a drop that makes WAVs from MP3 files";
}  // namespace batch_text

}  // namespace quaddle
