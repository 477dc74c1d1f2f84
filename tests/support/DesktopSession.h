// A private desktop session for one test: a temporary home with its own
// XDG folders, a session bus of its own, an X server, and the desktop's own
// programs started in it; all of them stopped again however the test ends.
#pragma once

#include "platform/linux/Process.h"

#include "EnvironmentOverride.h"
#include "RgbShot.h"
#include "TempDir.h"
#include "XServer.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace tokinoe::test {

// Whether two colours differ by at most `tolerance` in every channel.
inline bool Near(long a, long b, int tolerance)
{
    if (a < 0 || b < 0)
        return false;
    for (int shift : {0, 8, 16})
        if (std::abs(((a >> shift) & 255) - ((b >> shift) & 255)) > tolerance)
            return false;
    return true;
}

class DesktopSession {
public:
    DesktopSession()
    {
        Vars.Set("HOME", Home.Folder() + "home");
        Vars.Set("XDG_CONFIG_HOME", Home.Folder() + "config");
        Vars.Set("XDG_CACHE_HOME", Home.Folder() + "cache");
        Vars.Set("XDG_DATA_HOME", Home.Folder() + "data");
        std::filesystem::create_directories(Home.Folder() + "home");
        std::filesystem::create_directory(Home.Folder() + "runtime");
        ::chmod((Home.Folder() + "runtime").c_str(), 0700);
        Vars.Set("XDG_RUNTIME_DIR", Home.Folder() + "runtime");
        Vars.Set("GSETTINGS_BACKEND", "dconf");
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "SWAYSOCK", "WAYLAND_DISPLAY", "SESSION_MANAGER", "DISPLAY"})
            Vars.Unset(name);
    }
    ~DesktopSession()
    {
        // Desktop programs may ignore a polite signal while they start.
        for (auto it = Pids_.rbegin(); it != Pids_.rend(); ++it) {
            ::kill(*it, SIGKILL);
            ::waitpid(*it, nullptr, 0);
        }
        if (BusPid_ > 0)
            ::kill(BusPid_, SIGTERM);
    }
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    bool StartBus()
    {
        std::string out;
        if (!platform::RunCommand(
                {"dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"}, &out))
            return false;
        std::istringstream lines(out);
        std::string address;
        lines >> address >> BusPid_;
        if (address.empty() || BusPid_ <= 0)
            return false;
        Vars.Set("DBUS_SESSION_BUS_ADDRESS", address);
        return true;
    }

    bool StartX(int width, int height)
    {
        X = std::make_unique<XServer>(width, height);
        if (!X->Running())
            return false;
        Vars.Set("DISPLAY", X->Display());
        return true;
    }

    // Starts a program of the desktop in this session; its output goes to
    // `log` in the home folder.
    bool Start(const std::vector<std::string>& argv, const std::string& log)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
        const std::string path = Home.File(log);
        posix_spawn_file_actions_addopen(&actions, 1, path.c_str(), 01 | 0100 | 01000, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_t pid = 0;
        const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            return false;
        Pids_.push_back(pid);
        return true;
    }

    // Asks `done` every 100 ms for up to `seconds`.
    static bool WaitFor(const std::function<bool()>& done, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (true) {
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // What the X server shows, through ImageMagick's import.
    TRgbShot RootPixels() const { return RootScreenshot(X->Display()); }

    // Waits until the root window shows `rgb` (within `tolerance`) at every
    // one of `points`.
    bool WaitForColour(long rgb, const std::vector<std::pair<int, int>>& points, double seconds,
                       int tolerance = 0) const
    {
        return WaitFor(
            [&] {
                const TRgbShot shot = RootPixels();
                for (const auto& [x, y] : points)
                    if (!Near(shot.At(x, y), rgb, tolerance))
                        return false;
                return true;
            },
            seconds);
    }

    // "x,y=#RRGGBB ..." of the root window, for failure messages.
    std::string Describe(const std::vector<std::pair<int, int>>& points) const
    {
        const TRgbShot shot = RootPixels();
        std::string text = "root window:";
        for (const auto& [x, y] : points) {
            char colour[16];
            std::snprintf(colour, sizeof colour, "#%06lX", shot.At(x, y));
            text += " " + std::to_string(x) + "," + std::to_string(y) + "=" + colour;
        }
        return text;
    }

    std::string Log(const std::string& name) const { return Home.Read(name); }

    TempDir Home;
    EnvironmentOverride Vars;
    std::unique_ptr<XServer> X;

private:
    std::vector<pid_t> Pids_;
    pid_t BusPid_ = -1;
};

}  // namespace tokinoe::test
