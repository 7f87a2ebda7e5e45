#pragma once

// The soak's world: its folder (the program's copy and settings file, HOME, the stand-in encoder,
// the audio templates, the files the steps make, the small file system), a private X session with
// openbox, and one running copy of the program at a time, driven as a user drives it: real drags
// from the end-to-end tests' drag source, clicks, the popup menu, keys, `quaddle FILE...`.

#include <sys/types.h>

#include <QProcessEnvironment>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Plan.h"
#include "Process.h"
#include "XSession.h"

namespace soak {

using e2e::Millis;
using namespace std::chrono_literals;

// What the soak found wrong, or could not do; ends the run with its report.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Set by SIGINT and SIGTERM: every wait of the soak then ends the run.
bool Interrupted();
// waitUntil that also ends when the soak is interrupted.
bool WaitFor(const std::function<bool()>& condition, Millis timeout, Millis interval = 50ms);

class World {
public:
    World(bool keep, bool smallDisk);
    ~World();

    World(const World&) = delete;
    World& operator=(const World&) = delete;

    const std::string& root() const { return root_; }
    std::string work() const { return root_ + "/work"; }
    std::string out() const { return root_ + "/out"; }
    std::string home() const { return root_ + "/home"; }
    std::string homeTrash() const { return home() + "/.local/share/Trash"; }
    std::string scratch() const { return root_ + "/scratch"; }
    std::string templates() const { return root_ + "/templates"; }
    std::string encoder() const { return root_ + "/enc/soak_encoder"; }
    // Mount point of the small file system for "nearly full disk" steps; empty without one.
    const std::string& smallDisk() const { return smallDisk_; }
    std::vector<std::pair<std::string, std::string>> trashes() const;  // (trash, top dir)
    QProcessEnvironment toolEnvironment() const;

    // ---- The program ----
    void start(const Config& config, int instance);
    bool running();
    pid_t pid() const;
    bool waitForExit(Millis timeout);
    std::optional<int> exitStatus() const;
    std::string programErrors() const;
    // The trace of the running (or last) copy, line by line, as bytes.
    std::vector<std::string> trace() const;
    long traceCount(std::string_view line) const;
    bool busyLook() const;  // the last look change was "busy": Cancel is in the menu

    // ---- A user's actions ----
    void drop(const std::vector<std::string>& paths);
    void handOver(const std::vector<std::string>& paths);
    // A question of the program's, when one is shown: the delete-sources question, or the one a
    // hand-over asks before it replaces existing files.
    struct Question {
        enum class Kind { DeleteSources, ReplaceFiles } kind;
        e2e::Window window;
    };
    std::optional<Question> question() const;
    e2e::Window waitForQuestion();  // the delete-sources question
    void answer(const e2e::Window& question, Answer answer);
    void answer(const e2e::Window& question, ReplaceAnswer answer);
    // Opens the About box from the popup menu, and closes it with Escape.
    void openAboutBox();
    void closeAboutBox();
    // Opens the popup menu and chooses the item of its top level whose access key is
    // `accessKey` ("c" Cancel, "a" About, "x" Exit); closes the menu when there is none.
    void chooseFromMenu(const QString& accessKey);
    void doubleClick();
    void terminate();
    // Waits for the console of the run of `source`, shown once that run has started.
    void waitForConsole(const std::string& source);
    std::vector<e2e::Window> windows() const { return x_->windows(); }
    // How the window manager holds a window, for a failure's report.
    std::string describeState(const e2e::Window& w) const;

    // ---- The stand-in encoder ----
    void release(bool released);
    // Lines of the encoder log from `offset` on; `offset` moves past them.
    std::vector<std::string> encoderLog(std::size_t& offset) const;
    // Empties the log, while no encoder runs.
    void restartEncoderLog();

private:
    void setUp(bool smallDisk);
    // Gives `key` to the question until it closes.
    void answerWith(const e2e::Window& question, const QString& key);
    void makeTemplates();

    std::string root_;
    bool keep_;
    std::string smallDisk_;
    std::unique_ptr<e2e::XSession> x_;
    std::unique_ptr<e2e::ChildProcess> program_;
    std::string trace_;
    mutable std::vector<std::string> traceLines_;
    mutable std::size_t traceRead_ = 0;
    // The running copy's window. Not an optional: GCC 12's UndefinedBehaviorSanitizer reports a
    // bad bool when an optional Window member is assigned, where there is none.
    e2e::Window window_;
    std::optional<e2e::Window> about_;
};

}  // namespace soak
