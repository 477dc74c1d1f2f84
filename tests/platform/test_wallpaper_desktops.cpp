// Each desktop's way, against the desktop's own background drawer or
// settings store, started here on a private X server and session bus. A
// test is skipped where its desktop is not installed (scripts/install-deps
// --tests installs them all).
#include "platform/linux/DesktopWallpaper.h"
#include "platform/linux/Process.h"

#include "BmpFile.h"
#include "DesktopSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tokinoe::platform;
using tokinoe::test::Bmp24;
using tokinoe::test::DesktopSession;
using tokinoe::test::TRgb;

namespace {

// The size of the private screen and the default size of the pictures, so that a picture covers
// the screen without scaling.
constexpr int Width = 320;
constexpr int Height = 240;
// Near the top left corner, the centre, and near the bottom right corner: 314 and 234 lie five
// pixels inside the last column, 319, and the last row, 239. A picture that covers only part of
// the screen misses at least one of them if it leaves a corner bare.
const std::vector<std::pair<int, int>> Spots{{5, 5}, {160, 120}, {314, 234}};

// Stops at the first tool that is not found and names it in missing, which is left untouched when
// all are there.
bool Installed(std::initializer_list<const char*> tools, std::string& missing)
{
    for (const char* tool : tools)
        if (FindProgram(tool).empty()) {
            missing = tool;
            return false;
        }
    return true;
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave only the helper, and the test would go on. The do-while makes it a single statement.
#define REQUIRE_TOOLS(...)                                                                  \
    do {                                                                                    \
        std::string missing;                                                                \
        if (!Installed({__VA_ARGS__}, missing))                                             \
            GTEST_SKIP() << missing << " is not installed (scripts/install-deps --tests)"; \
    } while (0)

// Gives the bytes of a one-colour bitmap. The colour is 0xRRGGBB, and each cast keeps the low
// eight bits: 0xC02010 gives 0xC0, 0x20 and 0x10.
std::string Plain(long rgb, int width = Width, int height = Height)
{
    const TRgb c{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                 static_cast<std::uint8_t>(rgb)};
    return Bmp24(width, height, [c](int, int) { return c; });
}

// A file that cannot be opened reads as empty text. Callers that poll for a file can therefore
// call this before the file exists.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a command that is expected to succeed and drops the line breaks at its end, so that the
// result compares directly with a value. On failure it records the message and returns whatever
// was printed.
std::string Output(const std::vector<std::string>& argv)
{
    std::string out;
    const TResult r = RunCommand(argv, &out);
    EXPECT_TRUE(r) << r.Message;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The one copy the setter left in our cache folder.
std::string OnlyCopy(const DesktopSession& s)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(s.Home.Folder() + "cache/tokinoe"))
        names.push_back(e.path().string());
    // ASSERT_EQ cannot be used in a function that returns a value, so the empty case is handled
    // below instead of reading from an empty list.
    EXPECT_EQ(names.size(), 1u);
    return names.empty() ? std::string() : names.front();
}

// Starts xfdesktop and waits until it has read the monitors, which is when
// it writes its settings.
bool StartXfdesktop(DesktopSession& s)
{
    // The settings are listed over and over until a last-image property appears. Before that,
    // SetWallpaper would find no monitor entry to change.
    return s.Start({"xfdesktop", "--disable-wm-check"}, "xfdesktop.log") &&
           DesktopSession::WaitFor(
               [] {
                   std::string out;
                   return RunCommand({"xfconf-query", "-c", "xfce4-desktop", "-l"}, &out) &&
                          out.find("last-image") != std::string::npos;
               },
               20);
}

}  // namespace

// pcmanfm's desktop window covers the root window: the picture must reach
// pcmanfm, under the profile the session started it with.
TEST(Lxde, PcmanfmDesktopDrawsThePictureOfItsProfile)
{
    REQUIRE_TOOLS("Xvfb", "import", "pcmanfm");
    DesktopSession s;
    ASSERT_TRUE(s.StartX(Width, Height));
    // Has to come before FromProcess, which takes the desktop's name from the process environment.
    s.Vars.Set("XDG_CURRENT_DESKTOP", "LXDE-pi");
    s.Home.Write("red.bmp", Plain(0xFF0000));
    // Without its desktop the root window is what shows.
    EXPECT_EQ(WallpaperBackendName(ChooseWallpaperBackend(TDesktopEnvironment::FromProcess())),
              "x11-root");

    ASSERT_TRUE(s.Start({"pcmanfm", "--desktop", "--profile", "LXDE-pi"}, "pcmanfm.log"));
    // Each try builds a new environment, since PcmanfmDesktop holds what was true when FromProcess
    // ran.
    ASSERT_TRUE(DesktopSession::WaitFor(
        [] { return TDesktopEnvironment::FromProcess().PcmanfmDesktop; }, 20))
        << s.Log("pcmanfm.log");
    const auto env = TDesktopEnvironment::FromProcess();
    ASSERT_EQ(ChooseWallpaperBackend(env), TWallpaperBackend::Lxde);
    const TResult set = SetWallpaper(s.Home.File("red.bmp"), ChooseWallpaperBackend(env), env);
    ASSERT_TRUE(set) << set.Message;
    EXPECT_TRUE(s.WaitForColour(0xFF0000, Spots, 10)) << s.Describe(Spots) << s.Log("pcmanfm.log");
    const std::string copy = OnlyCopy(s);
    // The file sits under the profile's name, so this also shows that the right profile was
    // written. The line break ends the match at the whole value rather than at a longer path that
    // starts the same way.
    EXPECT_NE(ReadText(s.Home.Folder() + "config/pcmanfm/LXDE-pi/desktop-items-0.conf")
                  .find("wallpaper=" + copy + "\n"),
              std::string::npos);

    // The next picture replaces it.
    s.Home.Write("red.bmp", Plain(0x0000FF));
    // The source has the same path as before, and env can be used again because pcmanfm is still
    // running.
    ASSERT_TRUE(SetWallpaper(s.Home.File("red.bmp"), TWallpaperBackend::Lxde, env));
    EXPECT_TRUE(s.WaitForColour(0x0000FF, Spots, 10));
}

TEST(Lxde, LeftoverSocketWithoutDesktopIsNotPcmanfm)
{
    REQUIRE_TOOLS("Xvfb");
    DesktopSession s;
    ASSERT_TRUE(s.StartX(Width, Height));
    // A socket that nobody serves, left by a pcmanfm that crashed: asking
    // pcmanfm would wait for ever, so the root window is set.
    auto env = TDesktopEnvironment::FromProcess();
    // bind creates the socket file and close leaves it in place. As listen is never called, a
    // connection to it is refused, just as after a crash.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array; snprintf keeps the path within it and ends it with a zero.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", PcmanfmSocket(env).c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    // Read again now that the socket file exists, so that the detection has it to judge.
    env = TDesktopEnvironment::FromProcess();
    EXPECT_FALSE(env.PcmanfmDesktop);
    // The name alone would suggest pcmanfm. The choice still falls on the root window because no
    // desktop of pcmanfm was found.
    env.CurrentDesktop = "LXDE";
    EXPECT_EQ(ChooseWallpaperBackend(env), TWallpaperBackend::X11Root);
    // The socket's name ends in the display without its colon: ":5" gives "pcmanfm-socket--5".
    EXPECT_EQ(PcmanfmSocket(env), s.Home.Folder() + "runtime/pcmanfm-socket--" +
                                      env.Display.substr(1));
}

TEST(Xfce, XfdesktopDrawsThePictureOfEveryMonitorSetting)
{
    REQUIRE_TOOLS("Xvfb", "import", "xfdesktop", "xfconf-query", "dbus-daemon");
    DesktopSession s;
    ASSERT_TRUE(s.StartX(Width, Height));
    // The bus has to be up before xfdesktop and xfconf-query start, since Xfce's settings are
    // reached over it.
    ASSERT_TRUE(s.StartBus());
    s.Vars.Set("XDG_CURRENT_DESKTOP", "XFCE");
    s.Home.Write("green.bmp", Plain(0x00FF00));
    ASSERT_TRUE(StartXfdesktop(s)) << s.Log("xfdesktop.log");
    // A second workspace the settings know of gets the picture too.
    ASSERT_TRUE(RunCommand({"xfconf-query", "-c", "xfce4-desktop", "-p",
                            "/backdrop/screen0/monitorscreen/workspace1/last-image", "-n", "-t",
                            "string", "-s", "/nowhere.png"}));

    const auto env = TDesktopEnvironment::FromProcess();
    ASSERT_EQ(ChooseWallpaperBackend(env), TWallpaperBackend::Xfce);
    const TResult set = SetWallpaper(s.Home.File("green.bmp"), TWallpaperBackend::Xfce, env);
    ASSERT_TRUE(set) << set.Message;
    EXPECT_TRUE(s.WaitForColour(0x00FF00, Spots, 10)) << s.Log("xfdesktop.log");
    const std::string copy = OnlyCopy(s);
    // workspace1 held /nowhere.png until now, so finding the copy there proves that the setter
    // walks through the existing entries and does not stop at the first workspace.
    for (const char* workspace : {"workspace0", "workspace1"})
        EXPECT_EQ(Output({"xfconf-query", "-c", "xfce4-desktop", "-p",
                          std::string("/backdrop/screen0/monitorscreen/") + workspace + "/last-image"}),
                  copy);
}

// Two monitors of different sizes on one wide screen: xfdesktop keeps a
// picture per RandR output, and each monitor gets the picture composed for
// it. (Xvfb has one output; a monitor without an output is not one GTK
// shows, so xfdesktop draws the first monitor only.)
TEST(Xfce, EachMonitorGetsItsOwnPicture)
{
    REQUIRE_TOOLS("Xvfb", "import", "xfdesktop", "xfconf-query", "dbus-daemon", "xrandr");
    DesktopSession s;
    // Wide enough for both monitors side by side, 500 + 300, and as high as the taller one, 300.
    ASSERT_TRUE(s.StartX(800, 300));
    ASSERT_TRUE(s.StartBus());
    // The geometry reads width/mm x height/mm + x + y. The left monitor takes columns 0 to 499 and
    // the right one 500 to 799, with only 200 rows.
    ASSERT_TRUE(RunCommand({"xrandr", "--setmonitor", "left", "500/130x300/80+0+0", "screen"}));
    ASSERT_TRUE(RunCommand({"xrandr", "--setmonitor", "right", "300/80x200/50+500+0", "none"}));
    s.Home.Write("left.bmp", Plain(0xFF0000, 500, 300));
    s.Home.Write("right.bmp", Plain(0x0000FF, 300, 200));
    s.Home.Write("whole.bmp", Plain(0x00FF00, 800, 300));
    ASSERT_TRUE(StartXfdesktop(s)) << s.Log("xfdesktop.log");
    // First the picture of the whole desktop, then one per monitor with its x, y, width and
    // height. The rectangles repeat those given to xrandr, so that pictures and monitors can be
    // matched. The three colours differ, which makes a mix-up visible.
    const TWallpaper w{s.Home.File("whole.bmp"),
                       {{s.Home.File("left.bmp"), 0, 0, 500, 300},
                        {s.Home.File("right.bmp"), 500, 0, 300, 200}}};
    const auto env = TDesktopEnvironment::FromProcess();
    const TResult set = SetWallpaper(w, TWallpaperBackend::Xfce, env);
    ASSERT_TRUE(set) << set.Message;
    const std::string image =
        Output({"xfconf-query", "-c", "xfce4-desktop", "-p",
                "/backdrop/screen0/monitorscreen/workspace0/last-image"});
    // The copy has a new name, so its bytes are what tells which of the three pictures was chosen
    // for this monitor.
    EXPECT_EQ(ReadText(image), s.Home.Read("left.bmp"));
    // Spots would not do here, as it is made for the small screen. These points lie inside the
    // left monitor, with 494 and 294 five pixels from its last column and row.
    const std::vector<std::pair<int, int>> left{{5, 5}, {250, 150}, {494, 294}};
    EXPECT_TRUE(s.WaitForColour(0xFF0000, left, 20)) << s.Describe(left) << s.Log("xfdesktop.log");
}

TEST(Mate, CajaDrawsThePictureOfItsSettings)
{
    REQUIRE_TOOLS("Xvfb", "import", "caja", "gsettings", "dbus-daemon");
    DesktopSession s;
    ASSERT_TRUE(s.StartX(Width, Height));
    ASSERT_TRUE(s.StartBus());
    // gsettings can be installed without MATE's schemas, so the check for tools is not enough.
    // Without the schema there is no key to set.
    if (!RunCommand({"gsettings", "list-keys", "org.mate.background"}))
        GTEST_SKIP() << "the MATE schemas (mate-desktop-common) are not installed";
    s.Vars.Set("XDG_CURRENT_DESKTOP", "MATE");
    s.Home.Write("red.bmp", Plain(0xC02010));
    ASSERT_TRUE(s.Start({"caja", "-n", "--force-desktop"}, "caja.log"));
    const auto env = TDesktopEnvironment::FromProcess();
    ASSERT_EQ(ChooseWallpaperBackend(env), TWallpaperBackend::Mate);
    const TResult set = SetWallpaper(s.Home.File("red.bmp"), TWallpaperBackend::Mate, env);
    ASSERT_TRUE(set) << set.Message;
    // caja fades from the old background to the new one.
    EXPECT_TRUE(s.WaitForColour(0xC02010, Spots, 20, 2)) << s.Log("caja.log");
    // gsettings prints a string with single quotes around it, hence the quotes here. MATE's key
    // holds a plain path, where Cinnamon's holds a URI.
    EXPECT_EQ(Output({"gsettings", "get", "org.mate.background", "picture-filename"}),
              "'" + OnlyCopy(s) + "'");
}

TEST(Lxqt, PcmanfmQtDesktopDrawsThePicture)
{
    REQUIRE_TOOLS("Xvfb", "import", "pcmanfm-qt", "dbus-daemon");
    DesktopSession s;
    ASSERT_TRUE(s.StartX(Width, Height));
    ASSERT_TRUE(s.StartBus());
    s.Vars.Set("XDG_CURRENT_DESKTOP", "LXQt");
    // Makes Qt draw on the private X server instead of choosing a platform from the surrounding
    // session.
    s.Vars.Set("QT_QPA_PLATFORM", "xcb");
    ASSERT_TRUE(s.Start({"pcmanfm-qt", "--desktop"}, "pcmanfm-qt.log"));
    // The desktop is up when its instance owns its name on the bus.
    ASSERT_TRUE(DesktopSession::WaitFor(
        [] {
            std::string names;
            return RunCommand({"dbus-send", "--session", "--print-reply",
                               "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus.ListNames"},
                              &names) &&
                   names.find("org.pcmanfm.PCManFM") != std::string::npos;
        },
        20))
        << s.Log("pcmanfm-qt.log");
    const auto env = TDesktopEnvironment::FromProcess();
    ASSERT_EQ(ChooseWallpaperBackend(env), TWallpaperBackend::Lxqt);
    // The two colours differ in all three channels, so the first picture left on the screen cannot
    // pass for the second.
    for (const long colour : {0x0000FFL, 0xFFFF00L}) {
        // The same file again with another picture: a fresh copy makes
        // pcmanfm-qt read it, past its cache.
        s.Home.Write("OriginalPaper.bmp", Plain(colour));
        const TResult set = SetWallpaper(s.Home.File("OriginalPaper.bmp"), TWallpaperBackend::Lxqt, env);
        ASSERT_TRUE(set) << set.Message;
        EXPECT_TRUE(s.WaitForColour(colour, Spots, 10)) << s.Describe(Spots) << s.Log("pcmanfm-qt.log");
    }
}

TEST(Cinnamon, SettingsNameACopyOfThePicture)
{
    // No X server is asked for: nothing is drawn here, and the test only reads back what was
    // stored. That is also why tiny pictures will do.
    REQUIRE_TOOLS("gsettings", "dbus-daemon");
    DesktopSession s;
    ASSERT_TRUE(s.StartBus());
    if (!RunCommand({"gsettings", "list-keys", "org.cinnamon.desktop.background"}))
        GTEST_SKIP() << "the Cinnamon schemas (cinnamon-desktop-data) are not installed";
    s.Vars.Set("XDG_CURRENT_DESKTOP", "X-Cinnamon");
    s.Home.Write("OriginalPaper.bmp", Plain(0x123456, 8, 8));
    const auto env = TDesktopEnvironment::FromProcess();
    ASSERT_EQ(ChooseWallpaperBackend(env), TWallpaperBackend::Cinnamon);
    ASSERT_TRUE(SetWallpaper(s.Home.File("OriginalPaper.bmp"), TWallpaperBackend::Cinnamon, env));
    const std::string uri = Output({"gsettings", "get", "org.cinnamon.desktop.background", "picture-uri"});
    EXPECT_EQ(uri, "'" + FileUri(OnlyCopy(s)) + "'");
    // The copy holds the source's bytes unchanged, with no conversion on the way.
    EXPECT_EQ(ReadText(OnlyCopy(s)), s.Home.Read("OriginalPaper.bmp"));
    EXPECT_EQ(Output({"gsettings", "get", "org.cinnamon.desktop.background", "picture-options"}),
              "'zoom'");

    // Several monitors: the picture of the whole desktop, spanned.
    s.Home.Write("whole.bmp", Plain(0x654321, 16, 8));
    // Two monitors of 8 by 8 next to each other make up the 16 by 8 picture. Cinnamon's setting
    // has room for one picture only, so the whole one must be used and the monitors' own files
    // ignored.
    const TWallpaper two{s.Home.File("whole.bmp"),
                         {{s.Home.File("OriginalPaper.bmp"), 0, 0, 8, 8},
                          {s.Home.File("OriginalPaper.bmp"), 8, 0, 8, 8}}};
    ASSERT_TRUE(SetWallpaper(two, TWallpaperBackend::Cinnamon, env));
    EXPECT_EQ(Output({"gsettings", "get", "org.cinnamon.desktop.background", "picture-options"}),
              "'spanned'");
    const std::string spanned =
        Output({"gsettings", "get", "org.cinnamon.desktop.background", "picture-uri"});
    std::string path = spanned.substr(std::string("'file://").size());
    path.pop_back();
    EXPECT_EQ(ReadText(path), s.Home.Read("whole.bmp"));
}

TEST(Kde, PlasmashellKeepsThePictureInItsConfiguration)
{
    REQUIRE_TOOLS("Xvfb", "plasmashell", "dbus-daemon", "dbus-send");
    DesktopSession s;
    ASSERT_TRUE(s.StartX(Width, Height));
    ASSERT_TRUE(s.StartBus());
    s.Vars.Set("XDG_CURRENT_DESKTOP", "KDE");
    s.Vars.Set("KDE_FULL_SESSION", "true");
    // As with pcmanfm-qt, Qt has to be told to use the X server started above.
    s.Vars.Set("QT_QPA_PLATFORM", "xcb");
    // No GPU here: Qt Quick draws in software.
    s.Vars.Set("QT_QUICK_BACKEND", "software");
    s.Vars.Set("LIBGL_ALWAYS_SOFTWARE", "1");
    ASSERT_TRUE(s.Start({"plasmashell", "--no-respawn"}, "plasmashell.log"));
    // Up once its scripting interface answers with a desktop to script.
    ASSERT_TRUE(DesktopSession::WaitFor(
        [] {
            // A plasmashell that does not answer yet makes RunCommand fail, and one that has no
            // desktop yet replies with the string "0". Both mean another try, because a script run
            // too early would have no desktop to change.
            std::string out;
            return RunCommand({"dbus-send", "--session", "--print-reply",
                               "--dest=org.kde.plasmashell", "/PlasmaShell",
                               "org.kde.PlasmaShell.evaluateScript",
                               "string:print(desktops().length)"},
                              &out) &&
                   out.find("string \"0\"") == std::string::npos;
        },
        25))
        << s.Log("plasmashell.log");
    s.Home.Write("OriginalPaper.bmp", Plain(0x00FFFF));
    const auto env = TDesktopEnvironment::FromProcess();
    ASSERT_EQ(ChooseWallpaperBackend(env), TWallpaperBackend::Kde);
    const TResult set = SetWallpaper(s.Home.File("OriginalPaper.bmp"), TWallpaperBackend::Kde, env);
    ASSERT_TRUE(set) << set.Message;
    // Read only after SetWallpaper has succeeded, when the older copies are gone and a single one
    // is left.
    const std::string copy = OnlyCopy(s);
    const std::string config = s.Home.Folder() + "config/plasma-org.kde.plasma.desktop-appletsrc";
    // Plasma writes its configuration a moment later.
    EXPECT_TRUE(DesktopSession::WaitFor(
        [&] { return ReadText(config).find("Image=" + FileUri(copy) + "\n") != std::string::npos; }, 15))
        << ReadText(config);
    // Matches the header of a numbered containment and then, line by line, anything that does not
    // open a new group, up to the plugin's name. The setting thus has to be in the containment's
    // own group: a header such as [Containments][1][General] does not match, as a line break must
    // follow the number's bracket.
    const std::regex group(R"(\[Containments\]\[\d+\]\n(?:[^\[\n][^\n]*\n|\n)*?wallpaperplugin=org\.kde\.image)");
    EXPECT_TRUE(std::regex_search(ReadText(config), group)) << ReadText(config);
}

// sway headless with its software renderer; the wallpaper goes through its
// IPC and is read back with grim. sway refuses to run as root: there it runs
// as nobody, and the pictures' folders are opened to it.
TEST(Sway, HeadlessSwayShowsThePicture)
{
    REQUIRE_TOOLS("sway", "swaymsg", "swaybg", "grim", "setpriv");
    DesktopSession s;
    // A runtime folder of its own, because it may have to belong to another user than the rest of
    // the session's files.
    const std::string runtime = s.Home.Folder() + "sway-runtime";
    std::filesystem::create_directory(runtime);
    std::vector<std::string> argv{"sway", "-c", s.Home.File("sway.conf")};
    if (::geteuid() == 0) {
        // nobody has to pass through both folders to reach sway.conf and the pictures. The cache
        // folder is made here so that its mode can be set before the setter uses it.
        for (const std::string& folder : {s.Home.Folder(), s.Home.Folder() + "cache"}) {
            std::filesystem::create_directories(folder);
            ::chmod(folder.c_str(), 0755);
        }
        // Even root may be refused this, for example in a container that does not map the id.
        if (::chown(runtime.c_str(), 65534, 65534) != 0)
            GTEST_SKIP() << "cannot hand a folder to nobody";
        // Put in front, so that setpriv changes the user and then runs sway with the arguments
        // already in the list. The supplementary groups are dropped as well, or the process would
        // keep those of root.
        argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    ::chmod(runtime.c_str(), 0700);
    // No X server for X clients: none come, and sway is ended with SIGKILL,
    // which would leave Xwayland's lock and socket behind in /tmp.
    s.Home.Write("sway.conf", "output HEADLESS-1 resolution 320x240\nxwayland disable\n");
    ::chmod(s.Home.File("sway.conf").c_str(), 0644);
    // These must be set before sway starts: it puts its sockets into the runtime folder and picks
    // its output, input and renderer from the WLR variables. It would otherwise look for input
    // devices and refuse to start without one.
    s.Vars.Set("XDG_RUNTIME_DIR", runtime);
    s.Vars.Set("WLR_BACKENDS", "headless");
    s.Vars.Set("WLR_LIBINPUT_NO_DEVICES", "1");
    s.Vars.Set("WLR_RENDERER", "pixman");
    ASSERT_TRUE(s.Start(argv, "sway.log"));
    std::string socket;
    ASSERT_TRUE(DesktopSession::WaitFor(
        [&] {
            // The socket's name contains ids that are not known beforehand, so the folder is
            // searched. rfind with position 0 tests only the start of the name.
            for (const auto& e : std::filesystem::directory_iterator(runtime))
                if (e.path().filename().string().rfind("sway-ipc.", 0) == 0)
                    socket = e.path().string();
            return !socket.empty();
        },
        20))
        << s.Log("sway.log");
    // Known only once sway is up, so the variables come after the wait and before FromProcess.
    // swaymsg finds sway through SWAYSOCK, grim through WAYLAND_DISPLAY.
    s.Vars.Set("SWAYSOCK", socket);
    s.Vars.Set("WAYLAND_DISPLAY", "wayland-1");
    s.Vars.Set("XDG_CURRENT_DESKTOP", "sway");
    s.Home.Write("OriginalPaper.bmp", Plain(0xFF00FF));
    ::chmod(s.Home.File("OriginalPaper.bmp").c_str(), 0644);
    const auto env = TDesktopEnvironment::FromProcess();
    ASSERT_EQ(ChooseWallpaperBackend(env), TWallpaperBackend::Sway);
    const TResult set = SetWallpaper(s.Home.File("OriginalPaper.bmp"), TWallpaperBackend::Sway, env);
    ASSERT_TRUE(set) << set.Message;
    // The copy gets its name during the set, so its mode can be changed only now. When sway runs
    // as nobody, it reads the file as a stranger.
    for (const auto& e : std::filesystem::directory_iterator(s.Home.Folder() + "cache/tokinoe"))
        ::chmod(e.path().c_str(), 0644);
    // Kept outside the lambda so that the message of a failed wait can show the last picture
    // taken.
    tokinoe::test::TRgbShot shot;
    EXPECT_TRUE(DesktopSession::WaitFor(
        [&] {
            std::string ppm;
            // The dash sends the picture to standard output, where RunCommand collects it. A grim
            // that fails counts as not ready and is tried again.
            if (!RunCommand({"grim", "-t", "ppm", "-"}, &ppm))
                return false;
            shot = tokinoe::test::ParsePpm(ppm);
            // All the spots have to match in the same shot; one that differs means waiting for
            // another. They fit because sway.conf gives the output the same 320x240.
            for (const auto& [x, y] : Spots)
                if (shot.At(x, y) != 0xFF00FF)
                    return false;
            return true;
        },
        10))
        << shot.At(160, 120) << s.Log("sway.log");
}
