// The GNOME way, against real gsettings and dconf on a private session bus.
#include "platform/linux/DesktopWallpaper.h"
#include "platform/linux/Process.h"

#include "BmpFile.h"
#include "EnvironmentOverride.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace tokinoe::platform;
using tokinoe::test::Bmp24;
using tokinoe::test::EnvironmentOverride;
using tokinoe::test::TempDir;
using tokinoe::test::TRgb;

namespace {

// A session bus of our own, with the user's folders in a temporary home so
// the settings written land there and not in the real user's.
class GnomeSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"gsettings", "dbus-daemon", "gio"})
            if (FindProgram(tool).empty())
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it)";
        // The folders and the settings backend are set before the bus starts, because programs the
        // bus starts on demand, such as dconf's writer, inherit the bus's environment.
        Vars.Set("HOME", Home.Folder() + "home");
        Vars.Set("XDG_CONFIG_HOME", Home.Folder() + "config");
        Vars.Set("XDG_CACHE_HOME", Home.Folder() + "cache");
        // The runtime folder must belong to the user alone, so its mode is set explicitly; a umask
        // of 022 would leave it at 0755.
        std::filesystem::create_directory(Home.Folder() + "runtime");
        ::chmod((Home.Folder() + "runtime").c_str(), 0700);
        Vars.Set("XDG_RUNTIME_DIR", Home.Folder() + "runtime");
        // Without this gsettings may fall back to its in-memory backend, where a value is gone
        // once the process that wrote it ends, before Get could read it.
        Vars.Set("GSETTINGS_BACKEND", "dconf");

        std::string out;
        // With --fork the command returns while the daemon runs on. Both prints go to standard
        // output (descriptor 1), the address line first and then the process id.
        const TResult bus = RunCommand(
            {"dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"}, &out);
        ASSERT_TRUE(bus) << bus.Message;
        std::istringstream lines(out);
        std::string address;
        // When no number follows the address, BusPid stays -1 or becomes 0, and the checks below
        // stop the test either way.
        lines >> address >> BusPid;
        ASSERT_FALSE(address.empty());
        ASSERT_GT(BusPid, 0);
        Vars.Set("DBUS_SESSION_BUS_ADDRESS", address);

        // A skip at this point still runs TearDown, which ends the bus started above.
        if (!RunCommand({"gsettings", "list-keys", "org.gnome.desktop.background"}))
            GTEST_SKIP() << "the GNOME schemas (gsettings-desktop-schemas) are not installed";
        Env = TDesktopEnvironment::FromProcess();
        Env.CurrentDesktop = "ubuntu:GNOME";
    }
    void TearDown() override
    {
        // BusPid is still -1 when a tool was missing, and kill with -1 would signal every process
        // the user may signal.
        if (BusPid > 0)
            ::kill(BusPid, SIGTERM);
    }

    // gsettings prints a string value in single quotes and ends it with a newline. Only the
    // newline is removed, so callers compare with the quotes, as in 'zoom'.
    static std::string Get(const std::string& key)
    {
        std::string out;
        const TResult r = RunCommand({"gsettings", "get", "org.gnome.desktop.background", key}, &out);
        EXPECT_TRUE(r) << r.Message;
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }

    // The iterator throws when the cache folder does not exist, and its order is unspecified, so
    // the test checks the count before it takes an element.
    std::vector<std::string> CacheCopies() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(Home.Folder() + "cache/tokinoe"))
            names.push_back(e.path().string());
        return names;
    }

    TempDir Home;
    EnvironmentOverride Vars;
    pid_t BusPid = -1;
    TDesktopEnvironment Env;
};

}  // namespace

TEST_F(GnomeSession, StoresAFreshCopyUnderBothPictureKeys)
{
    ASSERT_EQ(ChooseWallpaperBackend(Env), TWallpaperBackend::Gnome);
    const std::string folder = Home.Folder() + "my pictures 100% #1 ときのえ";
    std::filesystem::create_directory(folder);
    const std::string wallpaper = folder + "/OriginalPaper.bmp";
    // The unnamed stream closes at the end of this statement, so the whole picture is in the file
    // before SetWallpaper reads it.
    std::ofstream(wallpaper, std::ios::binary) << Bmp24(8, 8, [](int, int) { return TRgb{9, 8, 7}; });

    TResult result = SetWallpaper(wallpaper, ChooseWallpaperBackend(Env), Env);
    ASSERT_TRUE(result) << result.Message;
    auto copies = CacheCopies();
    ASSERT_EQ(copies.size(), 1u);
    const std::string first = copies[0];
    const std::string uri = FileUri(first);
    EXPECT_EQ(Get("picture-uri"), "'" + uri + "'");
    EXPECT_EQ(Get("picture-uri-dark"), "'" + uri + "'");
    EXPECT_EQ(Get("picture-options"), "'zoom'");
    // GLib itself resolves the stored address to the copy, byte for byte.
    std::string info;
    ASSERT_TRUE(RunCommand({"gio", "info", "-a", "standard::size", uri}, &info));
    EXPECT_NE(info.find("standard::size: " + std::to_string(std::filesystem::file_size(wallpaper))),
              std::string::npos)
        << info;

    // The same path again: the desktop gets a new name, the old copy goes.
    result = SetWallpaper(wallpaper, ChooseWallpaperBackend(Env), Env);
    ASSERT_TRUE(result) << result.Message;
    copies = CacheCopies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(copies[0], first);
    EXPECT_EQ(Get("picture-uri"), "'" + FileUri(copies[0]) + "'");
}
