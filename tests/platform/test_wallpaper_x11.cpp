// Our root-window setter against a real X server.
#include "platform/linux/DesktopWallpaper.h"
#include "platform/linux/Process.h"

#include "BmpFile.h"
#include "RgbShot.h"
#include "TempDir.h"
#include "XServer.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <utility>

using namespace tokinoe::platform;
using tokinoe::test::Bmp24;
using tokinoe::test::TempDir;
using tokinoe::test::TRgb;
using tokinoe::test::XServer;

namespace {

constexpr int ScreenWidth = 1280;
constexpr int ScreenHeight = 1024;

// What the root window shows, through ImageMagick's import; the test fails
// when it cannot be read.
struct Screenshot {
    tokinoe::test::TRgbShot Shot;
    // Splits a packed 0xRRGGBB value by shifting and keeping the low eight bits: 0x090807 gives
    // {9, 8, 7}.
    TRgb At(int x, int y) const
    {
        const long rgb = Shot.At(x, y);
        return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                static_cast<std::uint8_t>(rgb)};
    }
};

Screenshot RootPixels(const std::string& display)
{
    Screenshot shot{tokinoe::test::RootScreenshot(display)};
    // A fatal ASSERT cannot be used in a function that returns a value, so the failure is recorded
    // here and the caller goes on with the empty shot.
    EXPECT_GT(shot.Shot.Width, 0) << "no screenshot of " << display;
    return shot;
}

// The pixmap a root property names, as xprop reports it; 0 when unset.
unsigned long RootPixmapProperty(const std::string& display, const std::string& name)
{
    std::string out;
    if (!RunCommand({"xprop", "-display", display, "-root", name}, &out))
        return 0;
    // xprop ends the line of a set property with something like "# 0x200001". Skipping two
    // characters leaves "0x200001", whose prefix stoul accepts in base 16. An unset property
    // prints no such part and gives 0.
    const auto hash = out.find("# 0x");
    return hash == std::string::npos ? 0 : std::stoul(out.substr(hash + 2), nullptr, 16);
}

// Asks the server for the drawable's geometry over a connection of its own: an id that is no
// longer in use brings an error and a null reply. A failed connection also gives a null reply, so
// it reads as false too.
bool PixmapExists(const std::string& display, unsigned long id)
{
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    xcb_generic_error_t* error = nullptr;
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, static_cast<xcb_drawable_t>(id)), &error);
    const bool exists = reply != nullptr;
    std::free(reply);
    std::free(error);
    xcb_disconnect(c);
    return exists;
}

// Red follows x and green follows y, so a shifted or transposed picture shows. Both wrap at 256,
// where blue still tells the places apart. Pattern(641, 877) is {129, 109, 41}: 641 - 512, 877 -
// 768, and 6308 >> 2 = 1577, less 1536.
TRgb Pattern(int x, int y)
{
    return {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
            static_cast<std::uint8_t>((x * 3 + y * 5) >> 2)};
}

class X11Root : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "import", "xprop"})
            if (FindProgram(tool).empty())
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it)";
        Server = std::make_unique<XServer>(ScreenWidth, ScreenHeight);
        ASSERT_TRUE(Server->Running()) << "Xvfb did not start";
        Env.Display = Server->Display();
    }

    // A pointer, so that the server starts only after SetUp has found the tools. Each test gets a
    // fresh server, whose root carries nothing from the test before.
    std::unique_ptr<XServer> Server;
    TDesktopEnvironment Env;
    TempDir Dir;
};

}  // namespace

TEST_F(X11Root, RootWindowShowsThePictureAndPublishesItsPixmap)
{
    ASSERT_EQ(ChooseWallpaperBackend(Env), TWallpaperBackend::X11Root);
    // An odd width pads every row in the file; the picture is taller than
    // one band of the upload, and smaller than the screen, which is black
    // beyond it.
    const int width = 1201, height = 1000;
    // A row takes 1201 * 3 = 3603 bytes, which the format pads to 3604; a reader that missed the
    // extra byte would slant the picture.
    Dir.Write("OriginalPaper.bmp", Bmp24(width, height, Pattern));
    const TResult result = SetWallpaper(Dir.File("OriginalPaper.bmp"), ChooseWallpaperBackend(Env), Env);
    ASSERT_TRUE(result) << result.Message;

    const Screenshot shot = RootPixels(Server->Display());
    ASSERT_EQ(shot.Shot.Width, ScreenWidth);
    ASSERT_EQ(shot.Shot.Height, ScreenHeight);
    // The four corners of the picture, then points inside it.
    for (const auto& [x, y] : {std::pair{0, 0}, {1200, 0}, {0, 999}, {1200, 999}, {641, 877},
                               {333, 901}, {1000, 500}}) {
        EXPECT_EQ(shot.At(x, y), Pattern(x, y)) << x << "," << y;
    }
    // The picture sits at the top left, so column 1201 and row 1000 are the first ones outside it.
    for (const auto& [x, y] : {std::pair{1201, 0}, {1279, 1023}, {0, 1000}, {700, 1010}})
        EXPECT_EQ(shot.At(x, y), (TRgb{0, 0, 0})) << x << "," << y;

    const unsigned long pixmap = RootPixmapProperty(Server->Display(), "_XROOTPMAP_ID");
    // RootPixmapProperty also returns 0 when xprop fails, so without this check two failed reads
    // would pass as equal below.
    EXPECT_NE(pixmap, 0u);
    EXPECT_EQ(RootPixmapProperty(Server->Display(), "ESETROOT_PMAP_ID"), pixmap);
    // It outlives the connection that made it.
    EXPECT_TRUE(PixmapExists(Server->Display(), pixmap));
}

TEST_F(X11Root, NextPictureReplacesAndFreesThePreviousPixmap)
{
    Dir.Write("a.bmp", Bmp24(64, 48, [](int, int) { return TRgb{255, 0, 0}; }));
    Dir.Write("b.bmp", Bmp24(64, 48, [](int, int) { return TRgb{0, 0, 255}; }));
    ASSERT_TRUE(SetWallpaper(Dir.File("a.bmp"), TWallpaperBackend::X11Root, Env));
    // The id has to be read before the second call, which replaces the property.
    const unsigned long first = RootPixmapProperty(Server->Display(), "_XROOTPMAP_ID");
    ASSERT_TRUE(SetWallpaper(Dir.File("b.bmp"), TWallpaperBackend::X11Root, Env));
    const unsigned long second = RootPixmapProperty(Server->Display(), "_XROOTPMAP_ID");

    EXPECT_NE(first, second);
    EXPECT_FALSE(PixmapExists(Server->Display(), first)) << "the old pixmap was kept";
    EXPECT_TRUE(PixmapExists(Server->Display(), second));
    EXPECT_EQ(RootPixels(Server->Display()).At(10, 10), (TRgb{0, 0, 255}));
}

TEST_F(X11Root, RefusedPictureLeavesTheRootAsItWas)
{
    Dir.Write("a.bmp", Bmp24(16, 16, [](int, int) { return TRgb{0, 255, 0}; }));
    ASSERT_TRUE(SetWallpaper(Dir.File("a.bmp"), TWallpaperBackend::X11Root, Env));
    const unsigned long before = RootPixmapProperty(Server->Display(), "_XROOTPMAP_ID");
    // The name says .bmp but the contents do not, so the refusal has to come from the bytes. The
    // escape \x89 ends at the P, which is not a hexadecimal digit.
    Dir.Write("png.bmp", "\x89PNG\r\n\x1a\n not a bitmap at all, but long enough to have a header");
    const TResult refused = SetWallpaper(Dir.File("png.bmp"), TWallpaperBackend::X11Root, Env);
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.Message.find("no BM signature"), std::string::npos) << refused.Message;
    EXPECT_EQ(RootPixmapProperty(Server->Display(), "_XROOTPMAP_ID"), before);
    EXPECT_EQ(RootPixels(Server->Display()).At(5, 5), (TRgb{0, 255, 0}));
}

// Uses no fixture, so it also runs where Xvfb and the other tools are not installed.
TEST(X11RootNoServer, UnreachableDisplayIsReportedByName)
{
    TempDir dir;
    dir.Write("a.bmp", Bmp24(4, 4, [](int, int) { return TRgb{1, 1, 1}; }));
    TDesktopEnvironment env;
    env.Display = ":250";
    const TResult result = SetWallpaper(dir.File("a.bmp"), TWallpaperBackend::X11Root, env);
    EXPECT_FALSE(result);
    EXPECT_NE(result.Message.find(":250"), std::string::npos) << result.Message;
}
