// What carrying the tags costs beside the run of lame that made the output. Run by hand.
//   bench_tags [RUNS]    a 3-minute WAV encoded and an MP3 decoded with lame (3 runs each), and
//                        CopyTags run RUNS times (default 21) on fresh copies of each output:
//                        with a source tagged with text and a 500 KB cover, and with a tagless one
#include <QCoreApplication>
#include <QTemporaryDir>

#include <attachedpictureframe.h>
#include <commentsframe.h>
#include <fcntl.h>
#include <id3v2tag.h>
#include <mpegfile.h>
#include <textidentificationframe.h>
#include <unistd.h>
#include <wavfile.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AudioCheck.h"
#include "EncoderCommand.h"
#include "EncoderProcess.h"
#include "FileServices.h"
#include "Tags.h"
#include "WavFile.h"

namespace {

constexpr const char* kSwitches = "--alt-preset fast standard";
constexpr double kSeconds = 180;
constexpr int kLameRuns = 3;
constexpr std::size_t kCoverBytes = 500 * 1024;

class NullSink : public quaddle::OutputSink {
public:
    void Append(std::string_view) override {}
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double TimeMs(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double LameMs(const quaddle::EncoderCommand& command) {
    std::vector<double> times;
    for (int i = 0; i < kLameRuns; ++i) {
        bool succeeded = false;
        times.push_back(TimeMs([&] {
            NullSink sink;
            succeeded = quaddle::ExecAppWait(command, sink).Succeeded();
        }));
        if (!succeeded) {
            std::fprintf(stderr, "lame failed\n");
            std::exit(1);
        }
    }
    return Median(times);
}

// A title, an artist, an album, a comment and a front cover of `kCoverBytes` bytes (a JPEG's
// first and last bytes around noise: the tags never decode it).
void AddTags(TagLib::ID3v2::Tag& tag) {
    const std::pair<const char*, const char*> texts[] = {
        {"TIT2", "A Title"}, {"TPE1", "An Artist"}, {"TALB", "An Album"}, {"TRCK", "3/12"}};
    for (const auto& [id, text] : texts) {
        auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
        frame->setText(text);
        tag.addFrame(frame);
    }
    auto* comment = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF8);
    comment->setText("A comment");
    tag.addFrame(comment);
    std::string picture("\xFF\xD8\xFF\xE0", 4);
    std::uint32_t noise = 1;
    while (picture.size() + 2 < kCoverBytes) {
        noise = noise * 1103515245 + 12345;
        picture += static_cast<char>(noise >> 24);
    }
    picture += "\xFF\xD9";
    auto* cover = new TagLib::ID3v2::AttachedPictureFrame();
    cover->setMimeType("image/jpeg");
    cover->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    cover->setPicture(TagLib::ByteVector(picture.data(), static_cast<unsigned>(picture.size())));
    tag.addFrame(cover);
}

// The median of `runs` copies of the tags of `source` into fresh copies of `output`; the copy of
// the file is not timed. Stops when a result would be refused.
double CopyMs(const std::string& source, const std::string& output, quaddle::BatchKind kind,
              int runs, bool& written) {
    const std::string copy = output + ".copy";
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        std::filesystem::copy_file(output, copy, std::filesystem::copy_options::overwrite_existing);
        const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(copy.c_str(), O_RDWR | O_CLOEXEC);
        quaddle::TagCopy result;
        times.push_back(TimeMs([&] { result = quaddle::CopyTags(in, out, kind); }));
        written = result.written;
        const std::string problem = quaddle::OutputProblem(out, kind, source).Text();
        ::close(in);
        ::close(out);
        if (!result.notCopied.empty() || !problem.empty()) {
            std::fprintf(stderr, "not copied: %s; result: %s\n",
                         result.notCopied.empty() ? "-" : result.notCopied.front().c_str(),
                         problem.empty() ? "whole" : problem.c_str());
            std::exit(1);
        }
    }
    return Median(times);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const std::string lame = quaddle::ResolveProgram("lame");
    if (lame.empty()) {
        std::fprintf(stderr, "lame is not installed\n");
        return 1;
    }
    QTemporaryDir dir;
    const auto path = [&dir](const char* name) {
        return dir.filePath(QString::fromLatin1(name)).toStdString();
    };
    const std::string wav = path("Tone.wav");
    const std::string tagless = path("Tagless.wav");
    const std::string mp3 = path("Tone.mp3");
    const std::string taggedMp3 = path("Tagged.mp3");
    const std::string decoded = path("Decoded.wav");
    quaddle::WriteWav(tagless, kSeconds);
    std::filesystem::copy_file(tagless, wav);
    {
        TagLib::RIFF::WAV::File file(wav.c_str(), false);
        AddTags(*file.ID3v2Tag());
        file.save();
    }

    const double encodeMs = LameMs(quaddle::EncodeCommand(lame, kSwitches, wav, mp3));
    std::filesystem::copy_file(mp3, taggedMp3);
    {
        TagLib::MPEG::File file(taggedMp3.c_str(), false);
        AddTags(*file.ID3v2Tag(true));
        file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v4);
    }
    const double decodeMs = LameMs(quaddle::DecodeCommand(lame, taggedMp3, decoded));

    bool written = false;
    const double encodeTagsMs = CopyMs(wav, mp3, quaddle::BatchKind::Encode, runs, written);
    const bool encodeWritten = written;
    const double encodeTaglessMs = CopyMs(tagless, mp3, quaddle::BatchKind::Encode, runs, written);
    const bool encodeTaglessWritten = written;
    const double decodeTagsMs =
        CopyMs(taggedMp3, decoded, quaddle::BatchKind::Decode, runs, written);
    const bool decodeWritten = written;
    const double decodeTaglessMs = CopyMs(mp3, decoded, quaddle::BatchKind::Decode, runs, written);
    const bool decodeTaglessWritten = written;
    if (!encodeWritten || !decodeWritten || encodeTaglessWritten || decodeTaglessWritten) {
        std::fprintf(stderr, "tags were not written where expected\n");
        return 1;
    }

    std::printf(
        "3-minute tone, lame %s; medians of %d lame runs and %d copies of the tags\n"
        "tagged: text and a %zu KB cover; tagless: no tags at all\n",
        kSwitches, kLameRuns, runs, kCoverBytes / 1024);
    std::printf("%-8s %10s %12s %8s %12s %8s\n", "", "lame, ms", "tagged, ms", "ratio",
                "tagless, ms", "ratio");
    const auto row = [](const char* name, double lameMs, double tagsMs, double taglessMs) {
        std::printf("%-8s %10.1f %12.3f %7.3f%% %12.3f %7.3f%%\n", name, lameMs, tagsMs,
                    100 * tagsMs / lameMs, taglessMs, 100 * taglessMs / lameMs);
    };
    row("encode", encodeMs, encodeTagsMs, encodeTaglessMs);
    row("decode", decodeMs, decodeTagsMs, decodeTaglessMs);
    return 0;
}
