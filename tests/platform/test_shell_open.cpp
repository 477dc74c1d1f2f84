#include "platform/ShellOpen.h"

#include "EnvironmentOverride.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using tokinoe::platform::OpenAsShell;
using tokinoe::platform::OpenLink;
using tokinoe::platform::TResult;
using tokinoe::test::TempDir;

namespace {

// Waits for a file that a started program writes; the program runs on its
// own, so there is nothing else to wait on.
std::string AwaitFile(const TempDir& dir, const std::string& name)
{
    const std::string path = dir.File(name);
    for (int i = 0; i < 200 && !std::filesystem::exists(path + ".done"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return dir.Read(name);
}

void WriteScript(const std::string& path, const std::string& body)
{
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
}

class PathOverride {
public:
    explicit PathOverride(const std::string& path) : Old_(std::getenv("PATH"))
    {
        setenv("PATH", path.c_str(), 1);
    }
    ~PathOverride() { setenv("PATH", Old_.c_str(), 1); }

private:
    std::string Old_;
};

}  // namespace

TEST(ShellOpen, ExecutableStartsOnItsOwnWithNoArgumentsAndNoShell)
{
    TempDir dir;
    const std::string folder = dir.Folder() + "a b;c $(x) `y`";
    std::filesystem::create_directory(folder);
    const std::string program = folder + "/run me;touch pwned.sh";
    const std::string out = dir.File("out");
    WriteScript(program, "echo \"$0|$#|$PPID\" > '" + out + "'\n"
                         "ps -o sid= -p $$ | tr -d ' ' >> '" + out + "'\n"
                         "touch '" + out + ".done'\n");

    const TResult result = OpenAsShell(program);
    ASSERT_TRUE(result) << result.Message;
    const std::string text = AwaitFile(dir, "out");
    std::istringstream in(text);
    std::string first, session;
    std::getline(in, first);
    std::getline(in, session);
    EXPECT_EQ(first.substr(0, first.find('|')), program);
    EXPECT_EQ(first.substr(first.find('|'), 3), "|0|");
    // Not our child, in a session of its own, and nothing left to reap.
    EXPECT_NE(std::stol(first.substr(first.rfind('|') + 1)), static_cast<long>(::getpid()));
    if (!session.empty()) {
        EXPECT_NE(std::stol(session), static_cast<long>(::getsid(0)));
    }
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_FALSE(std::filesystem::exists("pwned.sh"));
}

TEST(ShellOpen, OtherFilesGoToTheDesktopsOpenerAsOneArgument)
{
    TempDir dir;
    std::filesystem::create_directory(dir.Folder() + "bin");
    const std::string log = dir.File("opened");
    WriteScript(dir.Folder() + "bin/xdg-open",
                "printf '%s|' \"$#\" \"$@\" > '" + log + "'\ntouch '" + log + ".done'\n");
    const std::string document = dir.Folder() + "ヘルプ; rm -rf x.html";
    dir.Write("ヘルプ; rm -rf x.html", "<html></html>");

    PathOverride path(dir.Folder() + "bin:/usr/bin:/bin");
    const TResult result = OpenAsShell(document);
    ASSERT_TRUE(result) << result.Message;
    EXPECT_EQ(AwaitFile(dir, "opened"), "1|" + document + "|");
}

TEST(ShellOpen, FailuresAreReported)
{
    TempDir dir;
    EXPECT_FALSE(OpenAsShell(dir.File("missing")));
    EXPECT_FALSE(OpenAsShell(""));

    // Executable, but no program the system can run.
    dir.Write("broken", "neither a script nor a binary");
    ::chmod(dir.File("broken").c_str(), 0755);
    const TResult broken = OpenAsShell(dir.File("broken"));
    EXPECT_FALSE(broken);
    EXPECT_NE(broken.Message.find("broken"), std::string::npos) << broken.Message;

    dir.Write("notes.txt", "text");
    PathOverride path(dir.Folder());
    const TResult noOpener = OpenAsShell(dir.File("notes.txt"));
    EXPECT_FALSE(noOpener);
    EXPECT_NE(noOpener.Message.find("xdg-open"), std::string::npos) << noOpener.Message;
}

// The real opener, in an environment where nothing is set up to open a link
// (no desktop, no handlers, a "browser" that fails): it says so at once, and
// that is a failure; one that opens it is not.
TEST(ShellOpen, AnOpenerThatFindsNothingToOpenWithIsAFailure)
{
    if (tokinoe::platform::MissingDesktopOpener().size())
        GTEST_SKIP() << "xdg-open is not installed";
    TempDir dir;
    std::filesystem::create_directory(dir.Folder() + "data");
    tokinoe::test::EnvironmentOverride env;
    // No desktop for the opener to detect, not even a session bus it could
    // ask for one, and no handlers of the machine's.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                             "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "DBUS_SESSION_BUS_ADDRESS"})
        env.Unset(name);
    env.Set("XDG_CONFIG_DIRS", dir.Folder() + "data");
    env.Set("HOME", dir.Folder());
    env.Set("XDG_CONFIG_HOME", dir.Folder() + "data");
    env.Set("XDG_DATA_HOME", dir.Folder() + "data");
    env.Set("XDG_DATA_DIRS", dir.Folder() + "data");

    env.Set("BROWSER", "false");
    const TResult none = OpenLink("mailto:someone@example.org");
    EXPECT_FALSE(none);
    EXPECT_NE(none.Message.find("exit status 3"), std::string::npos) << none.Message;

    env.Set("BROWSER", "true");
    const TResult opened = OpenLink("mailto:someone@example.org");
    EXPECT_TRUE(opened) << opened.Message;
}
