// What verifying a result costs beside the run of lame that made it. Run by hand; see
// bench/README.md.
//   bench_verify [RUNS]            a 3-minute WAV encoded and decoded with lame, each result
//                                  verified RUNS times (default 21)
//   bench_verify --decode WAV MP3  the header of a decode and what the check says of it, for the
//                                  long decodes of bench/long-decode.sh
#include <QCoreApplication>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AudioCheck.h"
#include "EncoderCommand.h"
#include "EncoderProcess.h"
#include "FileServices.h"
#include "WavFile.h"

namespace {

constexpr const char* kSwitches = "--alt-preset fast standard";
constexpr double kSeconds = 180;
constexpr int kLameRuns = 3;

class NullSink : public quaddle::OutputSink {
public:
    void Append(std::string_view) override {}
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Milliseconds that `work` takes, once.
double TimeMs(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The median of `runs` runs of lame, which must all succeed.
double LameMs(const quaddle::EncoderCommand& command, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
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

// Asks the kernel to forget the cached pages of `path`, so that the next read goes to the disk.
void DropFromCache(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// The median of `runs` verifications of `output`, opened anew each time as the batch would;
// `cold`: with the output and the source read from the disk, not from the cache.
double VerifyMs(const std::string& output, quaddle::BatchKind kind, const std::string& source,
                int runs, bool cold) {
    std::vector<double> times;
    std::string problem;
    for (int i = 0; i < runs; ++i) {
        if (cold) {
            DropFromCache(output);
            if (!source.empty()) {
                DropFromCache(source);
            }
        }
        times.push_back(TimeMs([&] {
            const int fd = ::open(output.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            problem = quaddle::OutputProblem(fd, kind, source).Text();
            ::close(fd);
        }));
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "the result was refused: %s\n", problem.c_str());
        std::exit(1);
    }
    return Median(times);
}

std::uint32_t LittleEndian32(const unsigned char* b) {
    return std::uint32_t{b[3]} << 24 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[1]} << 8 | b[0];
}

// The sizes in a 44-byte WAV header as lame writes them, and the check's verdict.
int ShowDecode(const std::string& wav, const std::string& mp3) {
    const int fd = ::open(wav.c_str(), O_RDONLY | O_CLOEXEC);
    unsigned char head[44] = {};
    if (fd < 0 || ::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) {
        std::fprintf(stderr, "cannot read %s\n", wav.c_str());
        return 1;
    }
    const off_t length = ::lseek(fd, 0, SEEK_END);
    std::printf("file length      %lld\n", static_cast<long long>(length));
    std::printf("RIFF size        %u (0x%08X), + 8 = %llu\n", LittleEndian32(head + 4),
                LittleEndian32(head + 4),
                static_cast<unsigned long long>(LittleEndian32(head + 4)) + 8);
    std::printf("data size        %u (0x%08X)\n", LittleEndian32(head + 40),
                LittleEndian32(head + 40));
    std::string problem;
    const double ms = TimeMs(
        [&] { problem = quaddle::OutputProblem(fd, quaddle::BatchKind::Decode, mp3).Text(); });
    std::printf("with its source  %s (%.2f ms)\n", problem.empty() ? "a result" : problem.c_str(),
                ms);
    problem = quaddle::OutputProblem(fd, quaddle::BatchKind::Decode, std::string()).Text();
    std::printf("without it       %s\n", problem.empty() ? "a result" : problem.c_str());
    ::close(fd);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--decode") == 0) {
        return ShowDecode(argv[2], argv[3]);
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const std::string lame = quaddle::ResolveProgram("lame");
    if (lame.empty()) {
        std::fprintf(stderr, "lame is not installed\n");
        return 1;
    }
    QTemporaryDir dir;
    const std::string wav = dir.filePath(QStringLiteral("Tone.wav")).toStdString();
    const std::string mp3 = dir.filePath(QStringLiteral("Tone.mp3")).toStdString();
    const std::string decoded = dir.filePath(QStringLiteral("Decoded.wav")).toStdString();
    quaddle::WriteWav(wav, kSeconds);

    const double encodeMs = LameMs(quaddle::EncodeCommand(lame, kSwitches, wav, mp3), kLameRuns);
    const double mp3Ms = VerifyMs(mp3, quaddle::BatchKind::Encode, {}, runs, false);
    const double mp3ColdMs = VerifyMs(mp3, quaddle::BatchKind::Encode, {}, runs, true);
    const double decodeMs = LameMs(quaddle::DecodeCommand(lame, mp3, decoded), kLameRuns);
    const double wavMs = VerifyMs(decoded, quaddle::BatchKind::Decode, mp3, runs, false);
    const double wavColdMs = VerifyMs(decoded, quaddle::BatchKind::Decode, mp3, runs, true);

    std::printf("3-minute tone, lame %s; medians of %d lame runs and %d verifications\n", kSwitches,
                kLameRuns, runs);
    std::printf("%-8s %10s %12s %8s %12s %8s\n", "", "lame, ms", "verify, ms", "ratio", "cold, ms",
                "ratio");
    const auto row = [](const char* name, double lameMs, double verifyMs, double coldMs) {
        std::printf("%-8s %10.1f %12.3f %7.3f%% %12.3f %7.3f%%\n", name, lameMs, verifyMs,
                    100 * verifyMs / lameMs, coldMs, 100 * coldMs / lameMs);
    };
    row("encode", encodeMs, mp3Ms, mp3ColdMs);
    row("decode", decodeMs, wavMs, wavColdMs);
    return 0;
}
