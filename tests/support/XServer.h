// A private Xvfb server for one test, stopped again however the test ends.
#pragma once

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tokinoe::test {

class XServer {
public:
    // Xvfb chooses a free display itself and writes its number to fd 3 once
    // it accepts connections. `-noreset` keeps the server's state when its
    // last client leaves, as the window manager of a real session would by
    // staying connected; a resetting server also hangs up on clients that
    // connect during the reset.
    XServer(int width, int height)
    {
        // Both ends close on exec and sit above fd 3, so the one duplication
        // onto 3 is all the child keeps, whatever descriptors are free here.
        int fds[2];
        if (!PipeAbove3(fds))
            return;
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(),
                              "-noreset", "-nolisten", "tcp", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 01, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 01, 0);
        pid_t pid = 0;
        const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr,
                                    const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            return;
        }
        // The read ends at the newline, when Xvfb exits (end of file), or
        // after 20 s of silence from a server that hangs.
        std::string number;
        char c = 0;
        pollfd ready{fds[0], POLLIN, 0};
        while (::poll(&ready, 1, 20000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.empty()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return;
        }
        Display_ = ":" + number;
        Pid_ = pid;
    }
    ~XServer()
    {
        if (Pid_ > 0) {
            // A server that a client keeps busy may not get to its end:
            // it has three seconds.
            ::kill(Pid_, SIGTERM);
            for (int i = 0; i < 60 && ::waitpid(Pid_, nullptr, WNOHANG) == 0; ++i)
                ::usleep(50000);
            if (::kill(Pid_, SIGKILL) == 0)
                ::waitpid(Pid_, nullptr, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Running() const { return Pid_ > 0; }
    const std::string& Display() const { return Display_; }

private:
    static bool PipeAbove3(int fds[2])
    {
        int raw[2];
        if (::pipe2(raw, O_CLOEXEC) != 0)
            return false;
        fds[0] = ::fcntl(raw[0], F_DUPFD_CLOEXEC, 4);
        fds[1] = ::fcntl(raw[1], F_DUPFD_CLOEXEC, 4);
        ::close(raw[0]);
        ::close(raw[1]);
        if (fds[0] >= 0 && fds[1] >= 0)
            return true;
        if (fds[0] >= 0)
            ::close(fds[0]);
        if (fds[1] >= 0)
            ::close(fds[1]);
        return false;
    }

    pid_t Pid_ = -1;
    std::string Display_;
};

}  // namespace tokinoe::test
