/*
 * Starts programs for the end-to-end tests with fork() and execve(), captures their output in
 * memory files, and ends them by process group. The constructor builds argv, the environment and
 * the working directory before fork(). The child then reports a failed chdir() or execve() as an
 * errno through a close-on-exec pipe, which the parent reads to decide whether to throw.
 * trackedPids() is the shared record: the constructor fills it, and running() or a failed start
 * erases from it. strayChildren() compares it with the children listed in /proc. running() is the
 * only place a tracked process gets reaped and its status stored, and waitForExit() and stop()
 * both rely on it.
 */
#include "Process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

namespace {

// Pids started by ChildProcess and not reaped yet; everything else among our children is a stray.
std::set<pid_t>& trackedPids() {
    // A function-local static, so the set exists on first use whatever the order of static
    // initialisation.
    static std::set<pid_t> pids;
    return pids;
}

// Gives shell-style numbers: exit(3) gives 3, and death by SIGKILL (9) gives 137.
int statusFromWait(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return 128 + WTERMSIG(status);
}

// pread() from an explicit offset leaves the shared file offset alone; the child writes through
// the same open file, so moving that offset with read() would move where its next output lands.
// The loop stops at end of file or on an error and keeps what it read so far.
QByteArray readAll(int fd) {
    if (fd < 0) {
        return {};
    }
    QByteArray data;
    char buffer[8192];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, offset);
        if (n <= 0) {
            break;
        }
        data.append(buffer, n);
        offset += n;
    }
    return data;
}

// Waits for `pid` to end, at most `timeout`; returns its status, or nothing if it still runs.
std::optional<int> reap(pid_t pid, Millis timeout) {
    std::optional<int> result;
    // Polls every 10ms. The lambda gives true once the process is reaped, or on ECHILD, when there
    // is nothing to wait for, and then the result stays empty.
    waitUntil(
        [&] {
            int status = 0;
            const pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                result = statusFromWait(status);
                return true;
            }
            // Not our child (any more): nothing to wait for.
            return r < 0 && errno == ECHILD;
        },
        timeout, 10ms);
    return result;
}

}  // namespace

// The condition is checked before the deadline, so a zero timeout still calls it once. A condition
// that is true at the first call wins however short the timeout is.
bool waitUntil(const std::function<bool()>& condition, Millis timeout, Millis interval) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(interval);
    }
}

void pause(Millis duration) {
    std::this_thread::sleep_for(duration);
}

namespace {

std::vector<std::string> ToStdStrings(const QStringList& strings) {
    std::vector<std::string> converted;
    for (const QString& s : strings) {
        converted.push_back(s.toStdString());
    }
    return converted;
}

}  // namespace

// The pointers are taken only after strings_ holds its final contents, and strings_ is never
// resized afterwards, so they stay valid for execve().
ExecStrings::ExecStrings(std::vector<std::string> strings) : strings_(std::move(strings)) {
    for (std::string& s : strings_) {
        pointers_.push_back(s.data());
    }
    pointers_.push_back(nullptr);
}

ExecStrings::ExecStrings(const QStringList& strings) : ExecStrings(ToStdStrings(strings)) {}

ChildProcess::ChildProcess(const QString& program, const QStringList& arguments,
                           const QProcessEnvironment& env)
    : ChildProcess(program, arguments, env, Options{}) {}

ChildProcess::ChildProcess(const QString& program, const QStringList& arguments,
                           const QProcessEnvironment& env, const Options& options)
    : ChildProcess(program, ToStdStrings(arguments), env, options) {}

ChildProcess::ChildProcess(const QString& program, std::vector<std::string> arguments,
                           const QProcessEnvironment& env, const Options& options)
    : program_(program) {
    QString path = program;
    // A bare name is looked up on the test process's own PATH, not on the PATH in `env`.
    if (!program.contains(QLatin1Char('/'))) {
        path = QStandardPaths::findExecutable(program);
        if (path.isEmpty()) {
            throw std::runtime_error("not found on PATH: " + program.toStdString());
        }
    }

    // Everything the child needs is prepared before fork(): after it, only system calls.
    arguments.insert(arguments.begin(), QFile::encodeName(path).toStdString());
    // argv[0] is the resolved path, which is also what execve() receives as the file to run.
    ExecStrings argv(std::move(arguments));
    ExecStrings envp(env.toStringList());
    const std::string workDir = QFile::encodeName(options.workingDirectory).toStdString();

    // Memory files instead of pipes: the child never blocks on a full pipe, and its output can
    // still be read after it has ended. dup2() onto descriptors 1 and 2 drops the MFD_CLOEXEC
    // flag, so only those copies survive exec.
    outFd_ = memfd_create("e2e-stdout", MFD_CLOEXEC);
    errFd_ = memfd_create("e2e-stderr", MFD_CLOEXEC);
    // Both ends are close-on-exec: a successful execve() closes the write end, so the parent reads
    // 0 bytes, and a failure writes an errno first.
    int execPipe[2];
    if (outFd_ < 0 || errFd_ < 0 || pipe2(execPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot set up a child process: " + std::string(strerror(errno)));
    }

    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed: " + std::string(strerror(errno)));
    }
    if (pid_ == 0) {
        // Its own process group, so that stop() can signal the child together with everything it
        // starts.
        setpgid(0, 0);
        // Should the test process be killed (a test timeout), its children go with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A blocked mask and ignored signals survive execve(), so they are reset here rather than
        // inherited from the test.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        // stdin is /dev/null so the child never reads the test's input.
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        dup2(outFd_, 1);
        dup2(errFd_, 2);
        // dup2(3, 3) would do nothing and leave close-on-exec set, so when the descriptor is
        // already 3 the flag is cleared directly.
        if (options.passFd == 3) {
            fcntl(3, F_SETFD, 0);
        } else if (options.passFd >= 0) {
            dup2(options.passFd, 3);  // dup2 clears close-on-exec on the new descriptor
        }
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) {
            const int e = errno;
            (void)!write(execPipe[1], &e, sizeof e);
            _exit(127);
        }
        execve(argv.data()[0], argv.data(), envp.data());
        const int e = errno;
        (void)!write(execPipe[1], &e, sizeof e);
        _exit(127);
    }
    setpgid(pid_, pid_);  // also here, so that the group exists before any kill(-pid)
    trackedPids().insert(pid_);
    // The parent's copy of the write end must be closed, or the read below would never see end of
    // file.
    close(execPipe[1]);
    int childErrno = 0;
    ssize_t n;
    do {
        n = read(execPipe[0], &childErrno, sizeof childErrno);
    } while (n < 0 && errno == EINTR);
    close(execPipe[0]);
    // A positive count means the child wrote its errno and exits 127. It is reaped and forgotten,
    // so the destructor's stop() does nothing, and a missing working directory is reported as
    // "cannot start …: No such file or directory".
    if (n > 0) {
        reap(pid_, 5s);
        trackedPids().erase(pid_);
        pid_ = -1;
        throw std::runtime_error("cannot start " + path.toStdString() + ": " +
                                 strerror(childErrno));
    }
}

ChildProcess::~ChildProcess() {
    // Ends the process group before the output files are closed.
    stop();
    if (outFd_ >= 0) {
        close(outFd_);
    }
    if (errFd_ >= 0) {
        close(errFd_);
    }
}

// status_ is cached once the process is reaped. waitpid() returning 0 means it is still running.
// An error such as ECHILD gives false without a status.
bool ChildProcess::running() {
    if (pid_ < 0 || status_) {
        return false;
    }
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        status_ = statusFromWait(status);
        trackedPids().erase(pid_);
        return false;
    }
    return r == 0;
}

bool ChildProcess::waitForExit(Millis timeout) {
    return waitUntil([this] { return !running(); }, timeout, 20ms);
}

QString ChildProcess::standardOutput() const {
    // Reads the whole memory file from the start, so each call returns everything written so far,
    // even while the process runs.
    return QString::fromUtf8(readAll(outFd_));
}

QString ChildProcess::standardError() const {
    return QString::fromUtf8(readAll(errFd_));
}

QByteArray ChildProcess::standardOutputBytes() const {
    return readAll(outFd_);
}

void ChildProcess::stop(Millis grace) {
    if (pid_ < 0) {
        return;
    }
    // The whole group, also when the leader has already ended: what it started may still run.
    kill(-pid_, SIGTERM);
    if (running() && !waitForExit(grace)) {
        kill(-pid_, SIGKILL);
        waitForExit(30s);
    }
    // This last SIGKILL also hits group members that ignored SIGTERM while the leader ended within
    // `grace`.
    kill(-pid_, SIGKILL);
}

QString ToolResult::describe() const {
    // For example "exit status 1, stderr: no such file", or "timed out".
    QString s = exitStatus ? QStringLiteral("exit status %1").arg(*exitStatus)
                           : QStringLiteral("timed out");
    if (!err.isEmpty()) {
        s += QStringLiteral(", stderr: ") + err.trimmed();
    }
    return s;
}

ToolResult runTool(const QString& program, const QStringList& arguments,
                   const QProcessEnvironment& env, Millis timeout) {
    ChildProcess child(program, arguments, env);
    ToolResult result;
    // On timeout exitStatus stays empty. stop() runs in both cases, so leftovers in the group end
    // too. The output is read after stop(), so it is complete.
    if (child.waitForExit(timeout)) {
        result.exitStatus = child.exitStatus();
    }
    child.stop();
    result.out = child.standardOutput();
    result.err = child.standardError();
    return result;
}

std::vector<pid_t> childProcesses() {
    const QString self = QString::number(getpid());
    std::vector<pid_t> children;
    // Every numeric directory in /proc is a process. Its "PPid:" line is compared as text with our
    // own pid, and a process that vanished during the scan is skipped.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid) {
            continue;
        }
        QFile status(QStringLiteral("/proc/%1/status").arg(entry));
        if (!status.open(QIODevice::ReadOnly)) {
            continue;  // ended meanwhile
        }
        const QStringList lines = QString::fromLatin1(status.readAll()).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            if (line.startsWith(QStringLiteral("PPid:"))) {
                if (line.mid(5).trimmed() == self) {
                    children.push_back(pid);
                }
                break;
            }
        }
    }
    return children;
}

std::vector<pid_t> strayChildren() {
    std::vector<pid_t> strays = childProcesses();
    // Removes every pid that a ChildProcess still tracks.
    std::erase_if(strays, [](pid_t pid) { return trackedPids().count(pid) != 0; });
    return strays;
}

void reapStrayChildren() {
    // Each round ends the strays found; their own children then become ours and show up in the
    // next. A tree deeper than this is not something the tests start.
    for (int round = 0; round < 16; ++round) {
        const std::vector<pid_t> strays = strayChildren();
        if (strays.empty()) {
            return;
        }
        // SIGTERM goes to all strays first, so they end in parallel. Each then gets 5s before
        // SIGKILL.
        for (const pid_t pid : strays) {
            kill(pid, SIGTERM);
        }
        for (const pid_t pid : strays) {
            if (!reap(pid, 5s)) {
                kill(pid, SIGKILL);
                reap(pid, 30s);
            }
        }
    }
}

}  // namespace e2e
