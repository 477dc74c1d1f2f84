// A private Xvfb server for one test, stopped again however the test ends.
#pragma once

#include <chrono>
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

extern char** environ;

namespace tokinoe::test {

class XServer {
public:
    // `-noreset` keeps the server's state when its last client leaves, as the
    // window manager of a real session would by staying connected.
    XServer(int width, int height)
    {
        for (int n = 91; n < 200 && Pid_ <= 0; ++n) {
            if (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock") ||
                std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)))
                continue;
            Display_ = ":" + std::to_string(n);
            const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
            const char* argv[] = {"Xvfb", Display_.c_str(), "-screen", "0", screen.c_str(),
                                  "-noreset", "-nolisten", "tcp", nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 01, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 01, 0);
            pid_t pid = 0;
            const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr,
                                        const_cast<char* const*>(argv), environ);
            posix_spawn_file_actions_destroy(&actions);
            if (rc != 0)
                return;
            if (WaitUntilReady(pid))
                Pid_ = pid;
        }
    }
    ~XServer()
    {
        if (Pid_ > 0) {
            ::kill(Pid_, SIGTERM);
            ::waitpid(Pid_, nullptr, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Running() const { return Pid_ > 0; }
    const std::string& Display() const { return Display_; }

private:
    bool WaitUntilReady(pid_t pid)
    {
        for (int i = 0; i < 200; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return false;  // died: display taken after all, or no Xvfb
            xcb_connection_t* c = xcb_connect(Display_.c_str(), nullptr);
            const bool ok = !xcb_connection_has_error(c);
            xcb_disconnect(c);
            if (ok)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return false;
    }

    pid_t Pid_ = -1;
    std::string Display_;
};

}  // namespace tokinoe::test
