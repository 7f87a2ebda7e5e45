// A front end that starts the encoder on a file and quits while it runs, as Quaddle does when the
// user chooses Exit during a conversion: QuitMidRun INPUT.wav OUTPUT.mp3 [ENCODER]
// Ends with 0 when the wait ended because of the quit and the encoder was left running.
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

#include "EncoderCommand.h"
#include "ProcessServices.h"

namespace {

class DiscardingSink : public quaddle::OutputSink {
public:
    void Append(std::string_view) override {}
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s INPUT.wav OUTPUT.mp3 [ENCODER]\n", argv[0]);
        return 2;
    }
    const char* encoder = argc == 4 ? argv[3] : "lame";
    quaddle::RunOutcome outcome;
    QTimer::singleShot(0, &app, [&] {
        quaddle::ProcessServices services;
        DiscardingSink sink;
        outcome = services.ExecAppWait(
            quaddle::EncodeCommand(encoder, "--alt-preset fast standard", argv[1], argv[2]), sink);
    });
    QTimer::singleShot(100, &app, &QCoreApplication::quit);
    QCoreApplication::exec();
    return outcome.state == quaddle::RunOutcome::State::LeftRunning ? 0 : 1;
}
