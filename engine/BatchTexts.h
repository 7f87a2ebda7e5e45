#pragma once

#include <QCoreApplication>

#include <string>

#include "Translation.h"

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
// An MP3 whose decode would take the place of a WAV of the same drop.
inline constexpr const char* kDropHoldsItsWav =
    "its WAV is part of this drop: it may be the file this MP3 was made from";

// The question a hand-over asks before it would replace files that exist.
inline constexpr const char* kReplaceCaption =
    QT_TRANSLATE_NOOP("BatchTexts", "Quaddle - Replace Existing Files");
inline std::string ReplaceQuestion(int count) {
    return Filled(count == 1 ? QCoreApplication::translate(
                                   "BatchTexts",
                                   "%n file would replace a file that already exists (the old one "
                                   "goes to the trash)",
                                   nullptr, count)
                             : QCoreApplication::translate(
                                   "BatchTexts",
                                   "%n files would replace files that already exist (the old ones "
                                   "go to the trash)",
                                   nullptr, count));
}
inline constexpr const char* kReplaceCancelled =
    "Cancel was the answer to the question about replacing existing files";
// Why a handed-over file whose output path holds a file was not run.
inline constexpr const char* kReplaceSkipped =
    ", and Skip Those was the answer to the question about replacing existing files";
inline constexpr const char* kReplaceNotAsked =
    ", and files handed over replace nothing that nobody was asked about";
}  // namespace batch_text

}  // namespace quaddle
