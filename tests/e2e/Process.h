#pragma once

// Child processes for the end-to-end tests: started without a shell, each in its own process
// group, and always ended (SIGTERM, then SIGKILL) when their owner goes away, also when a test
// fails half-way.

#include <sys/types.h>

#include <QByteArray>
#include <QPoint>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Readable values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray& s, std::ostream* os) {
    *os << '"' << s.toPercentEncoding("/ .:-_").toStdString() << '"';
}
inline void PrintTo(const QPoint& p, std::ostream* os) {
    *os << '(' << p.x() << ", " << p.y() << ')';
}
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.width() << 'x' << r.height() << '+' << r.x() << '+' << r.y();
}

namespace e2e {

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

// Calls `condition` every `interval` until it returns true or `timeout` has passed; returns the
// last answer. Every wait of the tests goes through here so that none is unbounded.
bool waitUntil(const std::function<bool()>& condition, Millis timeout, Millis interval = 50ms);

// Sleeps for `duration`. Only for pacing input (mouse steps), never to wait for a result.
void pause(Millis duration);

class ChildProcess {
public:
    struct Options {
        QString workingDirectory;  // empty: the test's own
        int passFd = -1;           // kept open in the child as fd 3 (Xvfb -displayfd 3)
    };

    // Starts `program` (a path, or a name looked up on the test's PATH) with `arguments` and
    // exactly the environment `env`. Throws std::runtime_error when it cannot be started.
    ChildProcess(const QString& program, const QStringList& arguments,
                 const QProcessEnvironment& env, const Options& options);
    ChildProcess(const QString& program, const QStringList& arguments,
                 const QProcessEnvironment& env);
    // Arguments as bytes, for names that are not valid UTF-8.
    ChildProcess(const QString& program, std::vector<std::string> arguments,
                 const QProcessEnvironment& env, const Options& options);
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    const QString& program() const { return program_; }

    // True until the process has ended (and then it has been reaped).
    bool running();
    bool waitForExit(Millis timeout);
    // Exit status once ended: the exit code, or 128 + signal number when killed by a signal.
    std::optional<int> exitStatus() const { return status_; }

    // Everything the process has written so far to stdout and to stderr.
    QString standardOutput() const;
    QString standardError() const;
    QByteArray standardOutputBytes() const;  // as written, also where it is not UTF-8

    // Ends the process and everything left in its process group: SIGTERM, `grace` to go,
    // then SIGKILL. Safe to call more than once.
    void stop(Millis grace = 5s);

private:
    QString program_;
    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::optional<int> status_;
};

// Strings as execve() and posix_spawn() take them: owned here, ended by a null pointer. The
// pointers are made at construction, so nothing is allocated between fork() and exec().
class ExecStrings {
public:
    explicit ExecStrings(std::vector<std::string> strings);
    explicit ExecStrings(const QStringList& strings);
    char** data() { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

struct ToolResult {
    std::optional<int> exitStatus;  // empty: it did not end within its time and was killed
    QString out;
    QString err;

    bool ok() const { return exitStatus == 0; }
    QString describe() const;  // for failure messages
};

// Runs a short-lived tool to its end, killing it if it takes longer than `timeout`.
ToolResult runTool(const QString& program, const QStringList& arguments,
                   const QProcessEnvironment& env, Millis timeout = 30s);

// Every child process of the test process, zombies included.
std::vector<pid_t> childProcesses();
// Those of them that were not started through ChildProcess (see reapStrayChildren).
std::vector<pid_t> strayChildren();

// Ends every process that has become a child of the test process without having been started
// through ChildProcess: programs that outlived their parent (an encoder left running by the
// program under test, a daemon that left its process group) are re-parented here because main()
// makes the test a child subreaper. Ending one can hand us its own children, so this goes on
// until none is left.
void reapStrayChildren();

}  // namespace e2e
