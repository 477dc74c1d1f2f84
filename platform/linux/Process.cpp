#include "platform/linux/Process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tokinoe::platform {

namespace {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : Fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return Fd_; }
    void Reset(int fd = -1)
    {
        if (Fd_ >= 0)
            ::close(Fd_);
        Fd_ = fd;
    }

private:
    int Fd_ = -1;
};

bool MakePipe(Fd& readEnd, Fd& writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd.Reset(fds[0]);
    writeEnd.Reset(fds[1]);
    return true;
}

std::vector<char*> ArgPointers(const std::vector<std::string>& argv)
{
    std::vector<char*> pointers;
    for (const auto& a : argv)
        pointers.push_back(const_cast<char*>(a.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    return text;
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

struct SpawnActions {
    posix_spawn_file_actions_t Actions;
    SpawnActions() { posix_spawn_file_actions_init(&Actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&Actions); }
};

}  // namespace

std::string FindProgram(const std::string& name)
{
    if (name.empty())
        return {};
    if (name.find('/') != std::string::npos)
        return IsExecutableFile(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        // An empty entry is the current folder.
        std::string candidate = end == start ? std::string(".") : dirs.substr(start, end - start);
        candidate += '/';
        candidate += name;
        if (IsExecutableFile(candidate))
            return candidate;
        start = end + 1;
    }
    return {};
}

TResult RunCommand(const std::vector<std::string>& argv, std::string* output, int timeoutMs)
{
    if (argv.empty())
        return TResult::Failure("no command given");
    const std::string& name = argv.front();
    Fd outRead, outWrite, errRead, errWrite;
    if (!MakePipe(outRead, outWrite) || !MakePipe(errRead, errWrite))
        return TResult::Failure(name + ": " + std::strerror(errno));

    SpawnActions actions;
    posix_spawn_file_actions_addopen(&actions.Actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions.Actions, outWrite.Get(), 1);
    posix_spawn_file_actions_adddup2(&actions.Actions, errWrite.Get(), 2);
    auto args = ArgPointers(argv);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, name.c_str(), &actions.Actions, nullptr, args.data(), environ);
    if (rc != 0) {
        if (rc == ENOENT)
            return TResult::Failure(name + ": program not found");
        return TResult::Failure(name + ": " + std::strerror(rc));
    }
    outWrite.Reset();
    errWrite.Reset();

    std::string out, err;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    while (outRead.Get() >= 0 || errRead.Get() >= 0) {
        pollfd fds[2] = {{outRead.Get(), POLLIN, 0}, {errRead.Get(), POLLIN, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            break;
        Fd* ends[2] = {&outRead, &errRead};
        std::string* sinks[2] = {&out, &err};
        for (int i = 0; i < 2; ++i) {
            if (ends[i]->Get() < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(ends[i]->Get(), buffer, sizeof buffer);
            if (n > 0)
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                ends[i]->Reset();
        }
    }
    if (timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (output)
        *output = out;
    if (timedOut)
        return TResult::Failure(name + ": no answer within " + std::to_string(timeoutMs / 1000) +
                                " s");
    err = Trimmed(err);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return TResult::Success();
    std::string message = name;
    if (WIFEXITED(status))
        message += ": exit status " + std::to_string(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        message += ": ended by signal " + std::to_string(WTERMSIG(status));
    if (!err.empty())
        message += ": " + err;
    return TResult::Failure(message);
}

TResult SpawnDetached(const std::vector<std::string>& argv)
{
    return SpawnDetachedWatched(argv, 0);
}

TResult SpawnDetachedWatched(const std::vector<std::string>& argv, int watchMs, int* exitStatus)
{
    if (exitStatus)
        *exitStatus = -1;
    if (argv.empty())
        return TResult::Failure("no command given");
    const std::string& name = argv.front();
    auto args = ArgPointers(argv);
    // The grandchild reports a failed exec through this pipe; a successful
    // exec closes it (close-on-exec) and the parent reads end of file.
    Fd errorRead, errorWrite;
    if (!MakePipe(errorRead, errorWrite))
        return TResult::Failure(name + ": " + std::strerror(errno));

    // Only async-signal-safe calls between fork and exec: the caller may be
    // a multi-threaded program.
    const pid_t child = ::fork();
    if (child < 0)
        return TResult::Failure(name + ": " + std::strerror(errno));
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild < 0) {
            const int e = errno;
            (void)!::write(errorWrite.Get(), &e, sizeof e);
            ::_exit(1);
        }
        if (grandchild > 0) {
            // The middle process watches the program's first moments and
            // reports an early failing status as {-1, status}.
            for (int waited = 0; waited < watchMs; waited += 10) {
                int status = 0;
                const pid_t ended = ::waitpid(grandchild, &status, WNOHANG);
                if (ended == grandchild) {
                    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
                        const int report[2] = {-1, WEXITSTATUS(status)};
                        (void)!::write(errorWrite.Get(), report, sizeof report);
                    }
                    break;
                }
                const timespec step{0, 10 * 1000 * 1000};
                ::nanosleep(&step, nullptr);
            }
            ::_exit(0);
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction dflt {};
        dflt.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &dflt, nullptr);
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0) {
            ::dup2(devNull, 0);
            if (devNull != 0)
                ::close(devNull);
        }
        ::execve(args[0], args.data(), environ);
        const int e = errno;
        (void)!::write(errorWrite.Get(), &e, sizeof e);
        ::_exit(127);
    }
    errorWrite.Reset();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // An exec failure is one errno; an early failing status two numbers.
    int report[2] = {0, 0};
    std::size_t got = 0;
    for (;;) {
        const ssize_t n = ::read(errorRead.Get(), reinterpret_cast<char*>(report) + got, sizeof report - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got >= sizeof(int) && report[0] != -1)
        return TResult::Failure(name + ": " + std::strerror(report[0]));
    if (got == sizeof report) {
        if (exitStatus)
            *exitStatus = report[1];
        return TResult::Failure(name + ": exit status " + std::to_string(report[1]));
    }
    return TResult::Success();
}

}  // namespace tokinoe::platform
