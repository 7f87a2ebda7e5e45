#include "EncoderProcess.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "Bytes.h"
#include "UniqueFd.h"

extern char** environ;

namespace quaddle {

namespace {

// The child's redirections overwrite descriptors 0 to 2, so the pipe must not sit there (it could,
// were this process started with a standard stream closed).
int AboveStandardStreams(int fd) {
    if (fd > STDERR_FILENO) {
        return fd;
    }
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

// A posix_spawn attributes or file actions object, destroyed with its scope once made.
template <typename T, int (*Init)(T*), int (*Destroy)(T*)>
class SpawnObject {
public:
    SpawnObject() { m_error = Init(&m_object); }
    SpawnObject(const SpawnObject&) = delete;
    SpawnObject& operator=(const SpawnObject&) = delete;
    ~SpawnObject() {
        if (m_error == 0) {
            Destroy(&m_object);
        }
    }
    int Error() const { return m_error; }
    T* Get() { return &m_object; }

private:
    T m_object{};
    int m_error = 0;
};

using SpawnAttributes =
    SpawnObject<posix_spawnattr_t, ::posix_spawnattr_init, ::posix_spawnattr_destroy>;
using SpawnFileActions = SpawnObject<posix_spawn_file_actions_t, ::posix_spawn_file_actions_init,
                                     ::posix_spawn_file_actions_destroy>;

// Starts the program with its output going to `outputFd`. Returns 0 or the error number.
int Spawn(const EncoderCommand& command, int outputFd, pid_t& pid) {
    SpawnAttributes attributes;
    SpawnFileActions actions;
    if (attributes.Error() != 0) {
        return attributes.Error();
    }
    if (actions.Error() != 0) {
        return actions.Error();
    }

    // A session of its own: the encoder is no longer tied to this process or its terminal.
    // SIGPIPE stays blocked in the encoder (a signal mask survives exec), so that once this
    // process has gone and the pipe has no reader, its console output fails with EPIPE instead of
    // killing it before it has finished its file. Every other signal starts at its default.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGPIPE);
    sigset_t defaults;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGPIPE);
    int error = ::posix_spawnattr_setflags(
        attributes.Get(), POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (error == 0) {
        error = ::posix_spawnattr_setsigmask(attributes.Get(), &blocked);
    }
    if (error == 0) {
        error = ::posix_spawnattr_setsigdefault(attributes.Get(), &defaults);
    }

    // Nothing to read, both output streams into the pipe, and no other descriptor of ours.
    if (error == 0) {
        error = ::posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null",
                                                   O_RDONLY, 0);
    }
    if (error == 0) {
        error = ::posix_spawn_file_actions_adddup2(actions.Get(), outputFd, STDOUT_FILENO);
    }
    if (error == 0) {
        error = ::posix_spawn_file_actions_adddup2(actions.Get(), outputFd, STDERR_FILENO);
    }
    if (error == 0) {
        error = ::posix_spawn_file_actions_addclosefrom_np(actions.Get(), STDERR_FILENO + 1);
    }
    if (error != 0) {
        return error;
    }

    // Ignored as well as blocked: an encoder started through a shell script gets a fresh signal
    // mask from the shell, but a shell keeps an ignored signal ignored for what it runs. The
    // encoder inherits the disposition this process has at the start, so it is set around the
    // start only and this process keeps its own.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction previous {};
    ::sigaction(SIGPIPE, &ignore, &previous);
    struct RestoreSigpipe {
        const struct sigaction& action;
        ~RestoreSigpipe() { ::sigaction(SIGPIPE, &action, nullptr); }
    } restore{previous};

    // The console draws what a terminal of this type would show; lame then erases and redraws
    // its progress lines and histogram in place instead of padding them out.
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "TERM=", 5) != 0) {
            envp.push_back(*entry);
        }
    }
    static char term[] = "TERM=xterm";
    envp.push_back(term);
    envp.push_back(nullptr);

    std::vector<char*> argv;
    argv.reserve(command.arguments.size() + 2);
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const std::string& argument : command.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return ::posix_spawn(&pid, command.program.c_str(), actions.Get(), attributes.Get(),
                         argv.data(), envp.data());
}

// Hands the encoder's output on in whole UTF-8 characters: a character split between two reads
// waits for its remaining bytes.
class Utf8Forwarder {
public:
    explicit Utf8Forwarder(OutputSink& sink) : m_sink(sink) {}

    void Forward(const char* data, std::size_t size) {
        m_pending.append(data, size);
        const std::size_t complete = Utf8CompleteLength(m_pending);
        if (complete > 0) {
            m_sink.Append(std::string_view(m_pending.data(), complete));
            m_pending.erase(0, complete);
        }
    }

    void Flush() {
        if (!m_pending.empty()) {
            m_sink.Append(m_pending);
            m_pending.clear();
        }
    }

private:
    OutputSink& m_sink;
    std::string m_pending;
};

enum class ReadResult { Data, Again, End };

// The encoder's pipe: room for a megabyte of output (what an unprivileged process may ask for),
// read at most every few milliseconds.
constexpr int kPipeBytes = 1 << 20;
constexpr int kReadPauseMs = 5;

ReadResult ReadOnce(int fd, Utf8Forwarder& output) {
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            output.Forward(buffer, static_cast<std::size_t>(count));
            return ReadResult::Data;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? ReadResult::Again
                                                                      : ReadResult::End;
    }
}

// Reaps the child if it has ended. False while it is still running.
bool Reap(idtype_t type, id_t id, RunOutcome& outcome) {
    siginfo_t info{};
    int result = 0;
    do {
        result = ::waitid(type, id, &info, WEXITED | WNOHANG);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // The wait itself failed: that counts as the end, with an outcome that is not a success.
        outcome.state = RunOutcome::State::Exited;
        outcome.exitStatus = -1;
        outcome.error = std::strerror(errno);
        return true;
    }
    if (info.si_pid == 0) {
        return false;
    }
    if (info.si_code == CLD_EXITED) {
        outcome.state = RunOutcome::State::Exited;
        outcome.exitStatus = info.si_status;
    } else {
        outcome.state = RunOutcome::State::Killed;
        outcome.signal = info.si_status;
    }
    return true;
}

}  // namespace

// The pipe, the process and the notifiers of one run. The end is handed on through a queued call
// to `m_context`, so that whoever is told may destroy the run then; a run destroyed first drops
// the call with its context.
class TEncoderRun::Impl {
public:
    Impl(const EncoderCommand& command, OutputSink& sink, Ended ended)
        : m_output(sink), m_ended(std::move(ended)) {
        if (QCoreApplication::instance() == nullptr) {
            Report(NotStarted("no application to run in"));
            return;
        }
        int pipeFds[2] = {-1, -1};
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
            Report(NotStarted(std::strerror(errno)));
            return;
        }
        m_readEnd.Reset(AboveStandardStreams(pipeFds[0]));
        TUniqueFd writeEnd(AboveStandardStreams(pipeFds[1]));
        if (!m_readEnd.Valid() || !writeEnd.Valid()) {
            Report(NotStarted(std::strerror(errno)));
            return;
        }
        const int spawnError = Spawn(command, writeEnd.Get(), m_pid);
        // Only the encoder writes, so the pipe ends when the encoder (and anything it started)
        // is done.
        writeEnd.Reset();
        if (spawnError != 0) {
            Report(NotStarted(std::strerror(spawnError)));
            return;
        }
        m_started = true;
        ::fcntl(m_readEnd.Get(), F_SETFL, ::fcntl(m_readEnd.Get(), F_GETFL) | O_NONBLOCK);
        // glibc's <sys/pidfd.h> has no extern "C" for C++, so the system call is made directly.
        m_pidFd.Reset(static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0)));
        WatchOutput();
        WatchEnd();
    }

    bool Started() const { return m_started; }
    const RunOutcome& StartFailure() const { return m_startFailure; }

    std::optional<RunOutcome> EndedByNow() {
        if (!m_started) {
            return m_startFailure;
        }
        if (!m_endedAs) {
            RunOutcome outcome;
            const bool reaped = m_pidFd.Valid() ? Reap(static_cast<idtype_t>(P_PIDFD),
                                                       static_cast<id_t>(m_pidFd.Get()), outcome)
                                                : Reap(P_PID, static_cast<id_t>(m_pid), outcome);
            if (reaped) {
                if (m_endNotifier) {
                    m_endNotifier->setEnabled(false);
                }
                m_endPoll.stop();
                Finish(outcome);
            }
        }
        return m_endedAs;
    }

private:
    static RunOutcome NotStarted(std::string why) {
        RunOutcome outcome;
        outcome.error = std::move(why);
        return outcome;
    }

    // The output is read in gulps: after each, the pipe is left alone for a few milliseconds, so
    // that an encoder writing many small progress updates fills a roomy pipe instead of waking
    // this process for every one. The pipe holds far more than the encoder writes meanwhile, so
    // it never waits on us; the encoder's end is noticed through its pidfd, never held back by
    // this.
    void WatchOutput() {
        ::fcntl(m_readEnd.Get(), F_SETPIPE_SZ, kPipeBytes);
        m_outputNotifier =
            std::make_unique<QSocketNotifier>(m_readEnd.Get(), QSocketNotifier::Read);
        m_readPause.setSingleShot(true);
        m_readPause.setInterval(kReadPauseMs);
        QObject::connect(&m_readPause, &QTimer::timeout, &m_context,
                         [this] { m_outputNotifier->setEnabled(!m_outputEnded); });
        QObject::connect(m_outputNotifier.get(), &QSocketNotifier::activated, &m_context, [this] {
            // A bounded number of reads per gulp keeps the rest of the window answering.
            for (int reads = 0; reads < 16; ++reads) {
                const ReadResult result = ReadOnce(m_readEnd.Get(), m_output);
                m_outputEnded = result == ReadResult::End;
                if (result != ReadResult::Data) {
                    break;
                }
            }
            m_outputNotifier->setEnabled(false);
            if (!m_outputEnded) {
                m_readPause.start();
            }
        });
    }

    void WatchEnd() {
        if (m_pidFd.Valid()) {
            // A pidfd becomes readable when the process ends: noticed at once, without polling.
            m_endNotifier = std::make_unique<QSocketNotifier>(m_pidFd.Get(), QSocketNotifier::Read);
            QObject::connect(m_endNotifier.get(), &QSocketNotifier::activated, &m_context, [this] {
                RunOutcome outcome;
                if (Reap(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(m_pidFd.Get()),
                         outcome)) {
                    m_endNotifier->setEnabled(false);
                    Finish(outcome);
                }
            });
        } else {
            // Only where pidfds are not allowed (an old kernel, a sandbox): look every few
            // milliseconds instead.
            m_endPoll.setInterval(5);
            QObject::connect(&m_endPoll, &QTimer::timeout, &m_context, [this] {
                RunOutcome outcome;
                if (Reap(P_PID, static_cast<id_t>(m_pid), outcome)) {
                    m_endPoll.stop();
                    Finish(outcome);
                }
            });
            m_endPoll.start();
        }
    }

    void Finish(const RunOutcome& outcome) {
        // What the encoder wrote just before it ended may still be in the pipe.
        m_readPause.stop();
        if (m_outputNotifier) {
            m_outputNotifier->setEnabled(false);
        }
        while (ReadOnce(m_readEnd.Get(), m_output) == ReadResult::Data) {
        }
        m_output.Flush();
        Report(outcome);
    }

    void Report(const RunOutcome& outcome) {
        if (!m_started) {
            m_startFailure = outcome;
        }
        m_endedAs = outcome;
        QMetaObject::invokeMethod(
            &m_context, [ended = m_ended, outcome] { ended(outcome); }, Qt::QueuedConnection);
    }

    QObject m_context;
    Utf8Forwarder m_output;
    Ended m_ended;
    bool m_started = false;
    RunOutcome m_startFailure;
    std::optional<RunOutcome> m_endedAs;  // once the end is known, told or not
    pid_t m_pid = 0;
    TUniqueFd m_readEnd;
    TUniqueFd m_pidFd;
    std::unique_ptr<QSocketNotifier> m_outputNotifier;
    QTimer m_readPause;
    bool m_outputEnded = false;
    std::unique_ptr<QSocketNotifier> m_endNotifier;
    QTimer m_endPoll;
};

TEncoderRun::TEncoderRun(const EncoderCommand& command, OutputSink& sink, Ended ended)
    : m_impl(std::make_unique<Impl>(command, sink, std::move(ended))) {}

TEncoderRun::~TEncoderRun() = default;

bool TEncoderRun::Started() const {
    return m_impl->Started();
}

const RunOutcome& TEncoderRun::StartFailure() const {
    return m_impl->StartFailure();
}

std::optional<RunOutcome> TEncoderRun::EndedByNow() {
    return m_impl->EndedByNow();
}

RunOutcome ExecAppWait(const EncoderCommand& command, OutputSink& sink) {
    RunOutcome outcome;
    bool ended = false;
    QEventLoop loop;
    const TEncoderRun run(command, sink, [&](const RunOutcome& result) {
        outcome = result;
        ended = true;
        loop.quit();
    });
    if (!run.Started()) {
        return run.StartFailure();
    }

    // Inside a running event loop, only the application's quit (which ends every loop of the
    // thread) can end ours before the encoder does. Without one, nothing can ask the wait to end,
    // and QCoreApplication::exit() would leave every new loop ending at once, so events are
    // handled directly instead.
    const bool insideEventLoop = QThread::currentThread()->loopLevel() > 0;
    while (!ended) {
        if (insideEventLoop) {
            loop.exec();
            if (!ended) {
                outcome = {};
                outcome.state = RunOutcome::State::LeftRunning;
                return outcome;
            }
        } else {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    return outcome;
}

}  // namespace quaddle
