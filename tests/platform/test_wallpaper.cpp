/*
 * Checks how a desktop session is mapped to a wallpaper backend, how text for the desktops is
 * quoted, how picture copies are cached and how failures come back. The selection and cache folder
 * tests fill a TDesktopEnvironment by hand, so their results do not depend on the session they run
 * in. Tests that write files work in a TempDir and keep the cache below it. A TResult is true on
 * success and otherwise carries a Message, of which the tests look for a telling fragment rather
 * than the whole text.
 */
#include "platform/linux/DesktopWallpaper.h"
#include "platform/linux/Process.h"

#include "BmpFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace tokinoe::platform;
using tokinoe::test::Bmp24;
using tokinoe::test::TempDir;
using tokinoe::test::TRgb;

TEST(WallpaperBackend, ChosenFromTheSession)
{
    // A colon list is decided by its first known name: "Unknown:XFCE:GNOME" gives xfce, not gnome.
    // Letter case does not matter, as "KDE" and "kde" show. The rows with an empty CurrentDesktop
    // cover the weaker hints, down to a bare X display, which gives x11-root.
    const struct {
        const char* CurrentDesktop;
        const char* DesktopSession;
        const char* Display;
        const char* SwaySocket;
        bool Kde;
        const char* Expected;
    } cases[] = {
        {"GNOME", "", ":0", "", false, "gnome"},
        {"ubuntu:GNOME", "", "", "", false, "gnome"},
        {"Unity", "", ":0", "", false, "gnome"},
        {"Budgie:GNOME", "", ":0", "", false, "gnome"},
        {"gnome-classic:gnome", "", ":0", "", false, "gnome"},
        {"X-Cinnamon", "", ":0", "", false, "cinnamon"},
        {"MATE", "", ":0", "", false, "mate"},
        {"XFCE", "", ":0", "", false, "xfce"},
        {"KDE", "", ":0", "", false, "kde"},
        {"kde", "", "", "", false, "kde"},
        {"LXQt", "", ":0", "", false, "lxqt"},
        {"sway", "", "", "/run/user/1000/sway-ipc.sock", false, "sway"},
        {"wlroots", "", "", "", false, "sway"},
        {"Unknown:XFCE:GNOME", "", ":0", "", false, "xfce"},
        {"Pantheon", "", ":0", "", false, "x11-root"},
        {"LXDE", "", ":1", "", false, "x11-root"},
        {"", "plasma", "", "", false, "kde"},
        {"", "xfce", ":0", "", false, "xfce"},
        {"", "", "", "", true, "kde"},
        {"", "", "", "/run/user/1000/sway-ipc.sock", false, "sway"},
        {"", "", ":0", "", false, "x11-root"},
        {"Hyprland", "", "", "", false, "none"},
        {"", "", "", "", false, "none"},
    };
    for (const auto& c : cases) {
        // A new environment for each row, so that no field of the row before carries over.
        TDesktopEnvironment env;
        env.CurrentDesktop = c.CurrentDesktop;
        env.DesktopSession = c.DesktopSession;
        env.Display = c.Display;
        env.SwaySocket = c.SwaySocket;
        env.KdeFullSession = c.Kde;
        EXPECT_EQ(WallpaperBackendName(ChooseWallpaperBackend(env)), c.Expected)
            << "XDG_CURRENT_DESKTOP=" << c.CurrentDesktop << " DESKTOP_SESSION=" << c.DesktopSession;
    }
}

TEST(WallpaperBackend, WaylandNeverTheRootWindowAndPcmanfmWhereItDraws)
{
    const struct {
        const char* CurrentDesktop;
        const char* Wayland;
        bool Pcmanfm;
        const char* Expected;
    } cases[] = {
        {"LXDE", "", true, "lxde"},
        {"LXDE-pi", "", true, "lxde"},
        {"LXDE", "", false, "x11-root"},
        {"", "", true, "lxde"},         // another X session with pcmanfm's desktop
        {"Openbox", "", false, "x11-root"},
        {"GNOME", "wayland-0", false, "gnome"},
        {"KDE", "wayland-0", false, "kde"},
        {"sway", "wayland-1", false, "sway"},
        {"Hyprland", "wayland-1", false, "none"},  // Xwayland's DISPLAY is not used
        {"", "wayland-0", true, "none"},
    };
    for (const auto& c : cases) {
        TDesktopEnvironment env;
        env.CurrentDesktop = c.CurrentDesktop;
        // Each row has an X display, as a Wayland session with Xwayland does. The rows expecting
        // "none" thus show that WaylandDisplay rules out the root window.
        env.Display = ":0";
        env.WaylandDisplay = c.Wayland;
        env.PcmanfmDesktop = c.Pcmanfm;
        EXPECT_EQ(WallpaperBackendName(ChooseWallpaperBackend(env)), c.Expected)
            << c.CurrentDesktop << " " << c.Wayland << " " << c.Pcmanfm;
        // CanSetWallpaper must agree with the choice in every row. Expected becomes a std::string
        // because comparing two char pointers would compare addresses, not text.
        EXPECT_EQ(static_cast<bool>(CanSetWallpaper(env)), std::string(c.Expected) != "none");
    }
    TDesktopEnvironment wayland;
    wayland.CurrentDesktop = "Hyprland";
    wayland.WaylandDisplay = "wayland-1";
    const TResult why = CanSetWallpaper(wayland);
    // The refusal has to name both the cause and the desktop, so that a user can tell why nothing
    // was set.
    EXPECT_NE(why.Message.find("Wayland"), std::string::npos) << why.Message;
    EXPECT_NE(why.Message.find("Hyprland"), std::string::npos) << why.Message;
}

TEST(WallpaperText, PlasmaScriptGivesEachScreenItsPicture)
{
    const std::string script = PlasmaWallpaperScript({"file:///a/1.bmp", "file:///a/2.bmp"});
    EXPECT_NE(script.find(R"(var images = ["file:///a/1.bmp", "file:///a/2.bmp"];)"), std::string::npos)
        << script;
    // The script picks the picture by Plasma's screen number: screen 0 gets 1.bmp and screen 1
    // gets 2.bmp, so the order of the list matters.
    EXPECT_NE(script.find("images[d.screen]"), std::string::npos) << script;
}

TEST(WallpaperText, FileUriEncodesEverythingButPlainCharacters)
{
    EXPECT_EQ(FileUri("/home/me/OriginalPaper.bmp"), "file:///home/me/OriginalPaper.bmp");
    // Encoding works on UTF-8 bytes, so と becomes the three groups E3, 81 and A8. The slashes stay
    // as they are, and the percent sign itself turns into %25.
    EXPECT_EQ(FileUri("/a b/100%#?'\"/と.bmp"),
              "file:///a%20b/100%25%23%3F%27%22/%E3%81%A8.bmp");
    // A relative path names a file of the current folder.
    EXPECT_EQ(FileUri("x.bmp"), FileUri(std::filesystem::current_path().string() + "/x.bmp"));
}

TEST(WallpaperText, LiteralsReadBackAsTheOriginalText)
{
    // JSON allows no raw control character or bare quote inside a string. If one were left
    // unescaped, parse would throw instead of giving the text back.
    const std::string odd = "a\"b'c\\d\ne\tf/ときのえ\x01";
    EXPECT_EQ(nlohmann::json::parse(JsonString(odd)).get<std::string>(), odd);
    // The expected values are raw literals, so their backslashes count as written: the apostrophe
    // gains one, a backslash is doubled, and a line break turns into a backslash and an n.
    EXPECT_EQ(GVariantString("it's a \\ path"), R"('it\'s a \\ path')");
    EXPECT_EQ(GVariantString("line\nbreak"), R"('line\nbreak')");
}

TEST(WallpaperCache, EveryCopyHasANewNameAndOnlyTheNewestStays)
{
    TempDir dir;
    dir.Write("OriginalPaper.bmp", "first");
    // The concatenation relies on Folder() ending in a slash.
    const std::string cache = dir.Folder() + "cache/tokinoe";
    std::string first, second;
    ASSERT_TRUE(FreshWallpaperCopy(dir.File("OriginalPaper.bmp"), cache, first));
    // Same source path, other content: the second copy still needs a name of its own, or a desktop
    // could go on showing the picture it has cached under the old one.
    dir.Write("OriginalPaper.bmp", "second");
    ASSERT_TRUE(FreshWallpaperCopy(dir.File("OriginalPaper.bmp"), cache, second));
    EXPECT_NE(first, second);
    // Making a copy deletes nothing; that is left to RemoveOlderCopies, once the new picture is in
    // use.
    EXPECT_TRUE(std::filesystem::exists(first));
    dir.Write("cache/tokinoe/notes.txt", "not ours");

    // The list names the copies to keep. notes.txt is not in it and must survive all the same,
    // because it is not a wallpaper copy.
    RemoveOlderCopies(cache, {second});
    EXPECT_FALSE(std::filesystem::exists(first));
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(cache))
        left.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order. After sorting, notes.txt comes first, as the
    // copies' names start with a later letter.
    std::sort(left.begin(), left.end());
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0], "notes.txt");
    EXPECT_EQ(cache + "/" + left[1], second);
    EXPECT_EQ(dir.Read("cache/tokinoe/" + left[1]), "second");
}

TEST(WallpaperCache, CacheFolderFollowsXdgCacheHomeThenHome)
{
    TDesktopEnvironment env;
    env.Home = "/home/me";
    EXPECT_EQ(WallpaperCacheFolder(env), "/home/me/.cache/tokinoe");
    env.CacheHome = "/var/cache/me";
    EXPECT_EQ(WallpaperCacheFolder(env), "/var/cache/me/tokinoe");
    env.CacheHome = "relative";  // not absolute: ignored, as the XDG rules say
    EXPECT_EQ(WallpaperCacheFolder(env), "/home/me/.cache/tokinoe");
}

TEST(WallpaperSet, FailedDesktopCallReportsItsErrorAndKeepsTheShownCopy)
{
    TempDir dir;
    dir.Write("OriginalPaper.bmp", Bmp24(2, 2, [](int, int) { return TRgb{1, 2, 3}; }));
    std::filesystem::create_directories(dir.Folder() + "cache/tokinoe");
    dir.Write("cache/tokinoe/wallpaper-1.bmp", "shown now");
    // No Plasma answers on a bus that does not exist: whichever D-Bus tool
    // is found fails.
    const char* oldBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // setenv may invalidate the pointer from getenv, so the text is copied first. Afterwards
    // oldBus only tells whether the variable was set at all.
    const std::string savedBus = oldBus ? oldBus : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir.File("no-bus")).c_str(), 1);
    TDesktopEnvironment env;
    env.CacheHome = dir.Folder() + "cache";
    const TResult result = SetWallpaper(dir.File("OriginalPaper.bmp"), TWallpaperBackend::Kde, env);
    if (oldBus)
        setenv("DBUS_SESSION_BUS_ADDRESS", savedBus.c_str(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_FALSE(result);
    EXPECT_NE(result.Message.find("kde"), std::string::npos) << result.Message;
    EXPECT_EQ(dir.Read("cache/tokinoe/wallpaper-1.bmp"), "shown now");
    // Exactly one file: the copy made for the failed call must be gone again, while the shown one
    // stays.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Folder() + "cache/tokinoe"),
                            std::filesystem::directory_iterator()),
              1);

    EXPECT_FALSE(SetWallpaper(dir.File("missing.bmp"), TWallpaperBackend::Gnome, env));
    const TResult none = SetWallpaper(dir.File("OriginalPaper.bmp"), TWallpaperBackend::None, env);
    EXPECT_FALSE(none);
    EXPECT_FALSE(none.Message.empty());
}

TEST(WallpaperSet, SwayRefusesPathsItsCommandParserWouldReinterpret)
{
    TempDir dir;
    dir.Write("OriginalPaper.bmp", "x");
    TDesktopEnvironment env;
    // The cache path holds blanks and a command substitution. Had a shell expanded it, the file
    // pwned would exist afterwards.
    env.CacheHome = dir.Folder() + "my cache $(touch " + dir.File("pwned") + ")";
    const TResult result = SetWallpaper(dir.File("OriginalPaper.bmp"), TWallpaperBackend::Sway, env);
    EXPECT_FALSE(result);
    EXPECT_NE(result.Message.find("sway would read"), std::string::npos) << result.Message;
    EXPECT_FALSE(std::filesystem::exists(dir.File("pwned")));
}

TEST(Commands, RunWithLiteralArgumentsAndReportFailures)
{
    std::string out;
    // printf repeats its format for each argument, so every argument ends in a bar. Splitting "a
    // b" would show up as "a|b|".
    ASSERT_TRUE(RunCommand({"printf", "%s|", "a b", "$HOME", ";ls", "`id`", "'"}, &out));
    EXPECT_EQ(out, "a b|$HOME|;ls|`id`|'|");

    const TResult failed = RunCommand({"sh", "-c", "echo 'no such schema' >&2; exit 3"});
    EXPECT_FALSE(failed);
    EXPECT_NE(failed.Message.find("exit status 3"), std::string::npos) << failed.Message;
    EXPECT_NE(failed.Message.find("no such schema"), std::string::npos) << failed.Message;

    const TResult missing = RunCommand({"tokinoe-no-such-program"});
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.Message.find("not found"), std::string::npos) << missing.Message;

    // sleep would run for ten seconds, so the limit of 200 has to end the wait first.
    const TResult slow = RunCommand({"sleep", "10"}, nullptr, 200);
    EXPECT_FALSE(slow);
    EXPECT_NE(slow.Message.find("no answer"), std::string::npos) << slow.Message;
}

