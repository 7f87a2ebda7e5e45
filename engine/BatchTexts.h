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
}  // namespace batch_text

}  // namespace quaddle
