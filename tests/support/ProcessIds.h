// Process ids for the tests of what writers leave behind: one that is
// provably gone, and one that lives as long as the object.
#pragma once

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tokinoe::test {

// The id of a process that has ended and been reaped.
inline pid_t DeadPid()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// A child that only waits, killed with the object.
class LiveProcess {
public:
    LiveProcess() : Pid_(::fork())
    {
        if (Pid_ == 0)
            for (;;)
                ::pause();
    }
    ~LiveProcess()
    {
        ::kill(Pid_, SIGKILL);
        ::waitpid(Pid_, nullptr, 0);
    }
    LiveProcess(const LiveProcess&) = delete;
    LiveProcess& operator=(const LiveProcess&) = delete;
    pid_t Pid() const { return Pid_; }

private:
    pid_t Pid_;
};

// The temporary name a writer with `pid` gives the new contents of `file`.
inline std::string TempNameOf(const std::string& file, pid_t pid)
{
    return file + ".tokinoe-tmp-" + std::to_string(pid) + "-a1B2c3";
}

}  // namespace tokinoe::test
