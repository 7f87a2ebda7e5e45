// Stands in for the encoder in the soak: `soak_encoder ARGS...`, copied into the soak's folder and
// named there as the program's Encoder. What it does comes from a tag in the input file's name,
// so that a soak run is reproducible from its seed: the name's part after its last '~' and before
// the extension ("take~fail.wav" fails). The tags:
//
//   ok       runs the real /usr/bin/lame with the same arguments (also: no tag, an unknown tag)
//   fail     writes nothing and ends with status 1
//   kill     writes nothing and ends by SIGKILL
//   none     writes nothing and ends with status 0
//   trunc    runs lame into a file of its own, writes the first half of that to its output and
//            ends with status 0
//   junk     writes text to its output and ends with status 0
//   copy     runs lame into a file of its own, copies that into its output and ends with status 0
//   move     runs lame into a file beside its output and renames that over its output, so that
//            the output path then names another file than the one it was given
//   hold-X   waits until a file named "release" exists beside its executable, then does X; it
//            holds its input open meanwhile (as a hard link of its own), as an encoder that has
//            started reads the file it was given, whatever is renamed to that path later
//
// Beside its executable it appends to encoder.log, one write per line:
//   start PID TAG INPUT OUTPUT   (the paths percent-encoded: bytes outside printable ASCII, the
//                                 space and '%')
//   held PID                     (a hold-X run, before it waits)
//   end PID STATUS               (every run that ends by itself; STATUS as it exits)
//   killed PID                   (a kill run, just before it ends by SIGKILL)
// A program rather than a script: a shell clears the signal mask that the program under test
// hands its encoder, and lame must run exactly as the program starts it.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A held run's own link to its input, removed when the run ends.
std::string g_link;

void ForgetLink() {
    if (!g_link.empty()) {
        ::unlink(g_link.c_str());
        g_link.clear();
    }
}

fs::path Here() {
    return fs::read_symlink("/proc/self/exe").parent_path();
}

std::string Encoded(const std::string& bytes) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string text;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F || b == '%') {
            text += '%';
            text += kHex[b >> 4];
            text += kHex[b & 0xF];
        } else {
            text += c;
        }
    }
    return text;
}

void Log(const std::string& line) {
    const std::string text = line + '\n';
    const int fd =
        ::open((Here() / "encoder.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        (void)!::write(fd, text.data(), text.size());
        ::close(fd);
    }
}

std::string TagOf(const std::string& input) {
    const std::string name = fs::path(input).filename().string();
    const std::size_t tilde = name.rfind('~');
    if (tilde == std::string::npos) {
        return "ok";
    }
    const std::size_t dot = name.find('.', tilde);
    return name.substr(tilde + 1, dot == std::string::npos ? std::string::npos : dot - tilde - 1);
}

// Runs lame with `args` (the first is its own name) and returns how it ended.
int RunLame(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execv("/usr/bin/lame", argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
        return 127;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    // As an encoder opens its output: the path is followed, the file emptied.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0;
}

std::string ReadFile(const std::string& path) {
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
            bytes.append(buffer, n);
        }
        std::fclose(f);
    }
    return bytes;
}

int Behave(const std::string& tag, const std::vector<std::string>& args,
           const std::string& output) {
    if (tag == "fail") {
        std::fprintf(stderr, "soak_encoder: failing as its tag asks\n");
        return 1;
    }
    if (tag == "kill") {
        ForgetLink();
        Log("killed " + std::to_string(::getpid()));
        std::fflush(nullptr);
        ::raise(SIGKILL);
    }
    if (tag == "none") {
        return 0;
    }
    if (tag == "junk") {
        return WriteFile(output, std::string(4096, 'j')) ? 0 : 1;
    }
    if (tag == "trunc" || tag == "copy" || tag == "move") {
        // lame writes into a file of this run's own first.
        const std::string mine = tag == "move"
                                     ? output + ".part"
                                     : (Here() / "tmp" / std::to_string(::getpid())).string();
        std::vector<std::string> own = args;
        own.back() = mine;
        const int status = RunLame(own);
        if (status != 0) {
            ::unlink(mine.c_str());
            return status;
        }
        if (tag == "move") {
            return std::rename(mine.c_str(), output.c_str()) == 0 ? 0 : 1;
        }
        std::string bytes = ReadFile(mine);
        ::unlink(mine.c_str());
        if (tag == "trunc") {
            bytes.resize(bytes.size() / 2);
        }
        return WriteFile(output, bytes) ? 0 : 1;
    }
    return RunLame(args);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: soak_encoder [SWITCHES...] INPUT OUTPUT\n");
        return 2;
    }
    const std::string input = argv[argc - 2];
    const std::string output = argv[argc - 1];
    std::string tag = TagOf(input);
    const std::string pid = std::to_string(::getpid());
    Log("start " + pid + ' ' + tag + ' ' + Encoded(input) + ' ' + Encoded(output));

    std::vector<std::string> args{"lame"};
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    if (tag.rfind("hold-", 0) == 0) {
        tag = tag.substr(5);
        // Where the input cannot be linked (another file system), it is read by its path.
        const std::string name = fs::path(input).filename().string();
        const std::size_t dot = name.rfind('.');
        const std::string link =
            (Here() / "tmp" / (pid + (dot == std::string::npos ? "" : name.substr(dot)))).string();
        if (::linkat(AT_FDCWD, input.c_str(), AT_FDCWD, link.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            g_link = link;
            args[args.size() - 2] = link;
        }
        Log("held " + pid);
        // Bounded, so that nothing the soak leaves behind waits for ever.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(15);
        while (!fs::exists(Here() / "release") && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    const int status = Behave(tag, args, output);
    ForgetLink();
    Log("end " + pid + ' ' + std::to_string(status));
    return status;
}
