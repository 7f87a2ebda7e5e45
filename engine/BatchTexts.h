#pragma once

#include <QCoreApplication>

#include <initializer_list>
#include <string>
#include <string_view>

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
inline constexpr const char* kQuestionCancelled = QT_TRANSLATE_NOOP(
    "BatchTexts", "Cancel was the answer to the question about deleting source files");
inline constexpr const char* kDropDuringQuestion = QT_TRANSLATE_NOOP(
    "BatchTexts", "another drop came while the question about deleting source files was open");
inline constexpr const char* kEncoderNotFound = QT_TRANSLATE_NOOP(
    "BatchTexts", "the encoder could not be found (its location is set with Options/LAME...)");
inline constexpr const char* kEncoderNotStarted =
    QT_TRANSLATE_NOOP("BatchTexts", "the encoder could not be started");
inline constexpr const char* kEncoderNotStartedWhy =
    QT_TRANSLATE_NOOP("BatchTexts", "the encoder could not be started: %1");
inline constexpr const char* kCancelled =
    QT_TRANSLATE_NOOP("BatchTexts", "Cancel ended the batch before this file");
inline constexpr const char* kReplaced =
    QT_TRANSLATE_NOOP("BatchTexts", "a later drop replaced the batch before this file");
inline constexpr const char* kClosed =
    QT_TRANSLATE_NOOP("BatchTexts", "Quaddle was closed before this file");
inline constexpr const char* kClosedWhileRunning =
    QT_TRANSLATE_NOOP("BatchTexts",
                      "Quaddle was closed while the encoder ran; the encoder finishes the file on "
                      "its own, unchecked");
inline constexpr const char* kErrorEnded =
    QT_TRANSLATE_NOOP("BatchTexts", "an error ended the batch: %1");
// A file that the batch's kind would make into itself.
inline constexpr const char* kMp3InEncodeDrop =
    QT_TRANSLATE_NOOP("BatchTexts", "an MP3 in a drop that makes MP3s from WAV files");
inline constexpr const char* kWavInDecodeDrop =
    QT_TRANSLATE_NOOP("BatchTexts", "a WAV in a drop that makes WAVs from MP3 files");
// An MP3 whose decode would take the place of a WAV of the same drop.
inline constexpr const char* kDropHoldsItsWav = QT_TRANSLATE_NOOP(
    "BatchTexts", "its WAV is part of this drop: it may be the file this MP3 was made from");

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
inline constexpr const char* kReplaceCancelled = QT_TRANSLATE_NOOP(
    "BatchTexts", "Cancel was the answer to the question about replacing existing files");
// Why a file whose output path holds a file was not run: in a drop on the window, and in files
// handed over, asked about or not.
inline constexpr const char* kOccupied =
    QT_TRANSLATE_NOOP("BatchTexts", "a file already lies at its output path %1");
inline constexpr const char* kOccupiedSkipped =
    QT_TRANSLATE_NOOP("BatchTexts",
                      "a file already lies at its output path %1, and Skip Those was the answer "
                      "to the question about replacing existing files");
inline constexpr const char* kOccupiedNotAsked =
    QT_TRANSLATE_NOOP("BatchTexts",
                      "a file already lies at its output path %1, and files handed over replace "
                      "nothing that nobody was asked about");
// How the last two end, as the soak's checks look for them.
inline constexpr const char* kReplaceSkipped =
    ", and Skip Those was the answer to the question about replacing existing files";
inline constexpr const char* kReplaceNotAsked =
    ", and files handed over replace nothing that nobody was asked about";

// One of the texts above in the user's language, with %1... filled in.
inline std::string Said(const char* text, std::initializer_list<std::string_view> args = {}) {
    return Filled(QCoreApplication::translate("BatchTexts", text), args);
}
}  // namespace batch_text

}  // namespace quaddle
