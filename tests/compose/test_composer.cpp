// The composition's rules, with no GUI toolkit: pictures are made and read
// back as our own TPicture, and text goes through a painter that draws every
// character as a box, so the same assertions run on every system. What
// needs a real font renderer is in test_composer_qt.
#include "BlockTextPainter.h"
#include "PictureFixtures.h"
#include "PngFile.h"
#include "SystemDecoders.h"
#include "TempDir.h"
#include "compose/BmpWriter.h"
#include "compose/Composer.h"
#include "compose/Placement.h"
#include "picture/PictureLoader.h"
#include "platform/Cp932.h"
#ifdef TOKINOE_TEST_LIBJPEG
#include "JpegFile.h"
#endif

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

using namespace tokinoe;
using tokinoe::test::Crop;
using tokinoe::test::PixelAt;
using tokinoe::test::SamePixels;
using tokinoe::test::SetPixel;
using tokinoe::test::Solid;
using tokinoe::test::TColor;
using tokinoe::test::TempDir;

namespace {

constexpr std::uint32_t Blue = 0xFF0000;  // 0x00BBGGRR
constexpr std::uint32_t Red = 0x0000FF;
constexpr TColor BlueRgb{0, 0, 255};

class Composer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::UseSystemDecoders(); }

    static constexpr TComposeDate Date{2026, 12, 15};

    TempDir Dir;
    test::TBlockTextPainter Painter;

    std::string Wallpaper() const { return Dir.File("OriginalPaper.bmp"); }

    // A picture file of our own, saved as a 24-bit bitmap.
    std::string Picture(const std::string& name, const TPicture& picture) const
    {
        SaveBmp24(picture, Dir.File(name));
        return Dir.File(name);
    }

    static TWallEntry Entry(std::uint8_t layout = 0, const std::string& path = {})
    {
        TWallEntry e = DefaultEntry();
        e.Layout = layout;
        e.BackColor = Blue;
        e.ImagePath.Assign(Cp932FromUtf8(path));
        return e;
    }

    // The saved wallpaper, read back from its file.
    TPicture Saved(const TWallEntry& e, int w, int h)
    {
        ComposeWallpaperFile(e, Date, w, h, Wallpaper(), Painter);
        return LoadPicture(Wallpaper());
    }

    // The preview composes over a white canvas of the caller's.
    TPicture Preview(const TWallEntry& e, int w, int h)
    {
        TPicture target(w, h, TPixelFormat::Bgr24);
        target.Fill(0xFFFFFF);
        ComposePreview(e, Date, target, Painter);
        return target;
    }

    TPicture Canvas(const TWallEntry& e, int w, int h, const TPictureSource& source = {})
    {
        return ComposeCanvas(e, Date, w, h, Wallpaper(), Painter, source);
    }
};

}  // namespace

TEST(Placement, AnchorsByIndexWithTheirMargins)
{
    struct Case {
        int Index, W, H, CanvasW, CanvasH;
        TMargins Margins;
        TPoint Expected;
    };
    const Case cases[] = {
        {8, 300, 200, 1024, 768, TMargins::Picture, {724, 568}},
        {4, 300, 200, 1024, 768, TMargins::Picture, {362, 284}},
        {8, 200, 16, 1024, 768, TMargins::Text, {804, 692}},
        {0, 200, 16, 1024, 768, TMargins::Text, {20, 20}},
        {4, 105, 10, 100, 10, TMargins::Picture, {-2, 0}},  // 5 wider: truncates to -2
        {4, 95, 10, 100, 10, TMargins::Picture, {2, 0}},
        {4, 105, 10, 100, 10, TMargins::Text, {-2, 0}},     // centre ignores margins
        {2, 10, 10, 100, 100, TMargins::Text, {20, 30}},
        {6, 10, 10, 100, 100, TMargins::Text, {70, 20}},
        {9, 10, 10, 100, 100, TMargins::Text, {0, 0}},
        {255, 10, 10, 100, 100, TMargins::Text, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnchoredPlacement(c.Index, c.W, c.H, c.CanvasW, c.CanvasH, c.Margins), c.Expected)
            << c.Index << " " << c.W << "x" << c.H;
}

TEST(FitPicture, ScalesByTheSmallerRatioAndRoundsHalvesToEven)
{
    struct Case {
        int W, H, CanvasW, CanvasH;
        TFit Expected;
    };
    const Case cases[] = {
        {2000, 500, 1024, 768, {0, 256, 1024, 256}},
        {500, 2000, 1024, 768, {416, 0, 192, 768}},
        {800, 600, 1024, 768, {0, 0, 1024, 768}},  // equal ratios: the horizontal branch
        {4, 1, 10, 10, {0, 4, 10, 2}},              // 2.5 rounds to 2
        {4, 3, 10, 10, {0, 1, 10, 8}},              // 7.5 rounds to 8
        {1, 10000, 100, 100, {50, 0, 0, 100}},      // the width rounds to nothing
    };
    for (const Case& c : cases) {
        const TFit f = FitPicture(c.W, c.H, c.CanvasW, c.CanvasH);
        EXPECT_EQ((std::array{f.X, f.Y, f.Width, f.Height}),
                  (std::array{c.Expected.X, c.Expected.Y, c.Expected.Width, c.Expected.Height}))
            << c.W << "x" << c.H;
    }
}

TEST_F(Composer, FittedPictureIsResampledBetweenBackgroundMargins)
{
    const TColor green{10, 200, 30};
    const std::string pic = Picture("wide.bmp", Solid(40, 10, green));
    const TPicture out = Saved(Entry(0, pic), 20, 20);
    ASSERT_EQ((std::array{out.Width(), out.Height()}), (std::array{20, 20}));
    EXPECT_EQ(PixelAt(out, 5, 0), BlueRgb);  // margin above
    EXPECT_EQ(PixelAt(out, 5, 6), BlueRgb);
    EXPECT_EQ(PixelAt(out, 0, 7), green);  // fitted 20x5 at y 7
    EXPECT_EQ(PixelAt(out, 19, 11), green);
    EXPECT_EQ(PixelAt(out, 5, 12), BlueRgb);
    // The saved file is an uncompressed 24-bit bitmap: 54 + 20 rows of 60 bytes.
    EXPECT_EQ(std::filesystem::file_size(PathFromUtf8(Wallpaper())), 54u + 20 * 60);
}

TEST_F(Composer, StretchedPictureCoversTheCanvas)
{
    const TColor colour{200, 100, 50};
    const std::string pic = Picture("small.bmp", Solid(3, 2, colour));
    for (bool preview : {false, true}) {
        const TPicture out = preview ? Preview(Entry(1, pic), 9, 7) : Saved(Entry(1, pic), 9, 7);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(PixelAt(out, x, y), colour) << preview << x << y;
    }
}

// The saved wallpaper reads a BMP or JPEG by rows into the resampler; with
// a picture source of the caller's (a cache of whole pictures) the same
// entry goes through the whole picture. Both must give the same canvas.
TEST_F(Composer, PictureReadByRowsGivesTheWholePicturesWallpaper)
{
    TPicture noise(803, 601, TPixelFormat::Bgr24);
    std::uint32_t seed = 7;
    for (int y = 0; y < noise.Height(); ++y) {
        std::uint8_t* row = noise.Row(y);
        for (int k = 0; k < noise.Width() * 3; ++k) {
            seed = seed * 1664525u + 1013904223u;
            row[k] = static_cast<std::uint8_t>((seed >> 24) / 2 + (k / 3 + y) % 128);
        }
    }
    std::vector<std::string> paths = {Picture("noise.bmp", noise)};
#ifdef TOKINOE_TEST_LIBJPEG
    Dir.Write("noise.jpg", test::JpegOf(noise, 90));
    paths.push_back(Dir.File("noise.jpg"));
#endif
    const TPictureSource whole = [](const std::string& path) {
        return std::make_shared<const TPicture>(LoadPicture(path));
    };
    for (const std::string& path : paths) {
        for (std::uint8_t layout : {std::uint8_t{0}, std::uint8_t{1}}) {
            for (const auto& [w, h] : {std::pair{1920, 1080}, {640, 1000}, {37, 23}}) {
                SCOPED_TRACE(testing::Message() << path << " layout " << int(layout) << " on " << w
                                                << "x" << h);
                TWallEntry e = Entry(layout, path);
                e.CalendarOn = 1;
                const TPicture byRows = Canvas(e, w, h);
                const TPicture fromWhole = Canvas(e, w, h, whole);
                EXPECT_TRUE(SamePixels(byRows, fromWhole));
            }
        }
    }
#ifdef TOKINOE_TEST_LIBJPEG
    // Damage found part way through the rows fails the composition.
    const std::string jpeg = Dir.Read("noise.jpg");
    Dir.Write("cut.jpg", jpeg.substr(0, jpeg.size() / 2));
    EXPECT_THROW(Canvas(Entry(0, Dir.File("cut.jpg")), 1920, 1080), TPictureError);
#endif
}

TEST_F(Composer, TilesStartAtTheTopLeft)
{
    const TColor red{255, 0, 0}, green{0, 255, 0};
    TPicture tile = Solid(3, 2, green);
    SetPixel(tile, 0, 0, red);
    const TPicture out = Saved(Entry(2, Picture("tile.bmp", tile)), 7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(PixelAt(out, x, y), (x % 3 == 0 && y % 2 == 0) ? red : green) << x << "," << y;
}

TEST_F(Composer, AnchoredPictureLargerThanTheCanvasIsClipped)
{
    TPicture wide(9, 1, TPixelFormat::Bgr24);
    for (int x = 0; x < 9; ++x)
        SetPixel(wide, x, 0, {x * 20, 0, 0});
    const std::string pic = Picture("wide.bmp", wide);
    // Centre: x = (4 - 9) / 2 = -2, so canvas column 0 shows picture column 2.
    TPicture out = Saved(Entry(7, pic), 4, 3);
    EXPECT_EQ(PixelAt(out, 0, 1), (TColor{40, 0, 0}));
    EXPECT_EQ(PixelAt(out, 3, 1), (TColor{100, 0, 0}));
    EXPECT_EQ(PixelAt(out, 0, 0), BlueRgb);
    // Bottom right: x = 4 - 9 = -5.
    out = Saved(Entry(11, pic), 4, 3);
    EXPECT_EQ(PixelAt(out, 0, 2), (TColor{100, 0, 0}));
    // Layout 12 and above draw no picture.
    out = Saved(Entry(12, pic), 4, 3);
    EXPECT_TRUE(SamePixels(out, Solid(4, 3, BlueRgb)));
}

TEST_F(Composer, ReloadDrawsThePreviousWallpaperOnlyWhenSaving)
{
    const TColor red{255, 0, 0}, green{0, 255, 0};
    SaveBmp24(Solid(6, 4, red), Wallpaper());
    TWallEntry e = Entry(0, Dir.File("missing.jpg"));
    e.ReloadCurrent = 1;
    e.OverlayA.Path.Assign(Cp932FromUtf8(Picture("dot.bmp", Solid(1, 1, green))));
    e.OverlayA.X = 1;
    e.OverlayA.Y = 1;
    const TPicture preview = Preview(e, 8, 6);
    EXPECT_EQ(PixelAt(preview, 0, 0), BlueRgb);
    EXPECT_EQ(PixelAt(preview, 1, 1), green);
    const TPicture saved = Saved(e, 8, 6);
    EXPECT_EQ(PixelAt(saved, 0, 0), red);  // previous file, unscaled
    EXPECT_EQ(PixelAt(saved, 5, 3), red);
    EXPECT_EQ(PixelAt(saved, 6, 0), BlueRgb);  // beyond it: background
    EXPECT_EQ(PixelAt(saved, 1, 1), green);    // overlays on top
    // ReloadCurrent counts only when exactly 1.
    e.ReloadCurrent = 2;
    EXPECT_EQ(PixelAt(Saved(e, 8, 6), 0, 0), BlueRgb);
}

TEST_F(Composer, OverlaysOpaqueKeyedAndOffTheCanvas)
{
    const TColor magenta{255, 0, 255}, green{0, 255, 0};
    TPicture overlay = Solid(3, 3, green);
    SetPixel(overlay, 0, 2, magenta);  // the key
    SetPixel(overlay, 2, 0, magenta);
    const std::string path = Picture("ov.bmp", overlay);
    TWallEntry e = Entry(12);
    e.OverlayA.Path.Assign(Cp932FromUtf8(path));
    e.OverlayA.X = 1;
    e.OverlayA.Y = 1;
    e.OverlayB.Path.Assign(Cp932FromUtf8(path));
    e.OverlayB.X = 5;
    e.OverlayB.Y = 1;
    e.OverlayB.Transparent = 1;
    const TPicture out = Saved(e, 8, 5);
    EXPECT_EQ(PixelAt(out, 1, 3), magenta);  // opaque copies the key colour
    EXPECT_EQ(PixelAt(out, 5, 3), BlueRgb);  // keyed: the canvas shows
    EXPECT_EQ(PixelAt(out, 7, 1), BlueRgb);
    EXPECT_EQ(PixelAt(out, 6, 2), green);
    e.OverlayA.X = 65535;
    e.OverlayB.X = 65535;
    EXPECT_TRUE(SamePixels(Saved(e, 8, 5), Solid(8, 5, BlueRgb)));
}

TEST_F(Composer, CaptionOutlineRingComesBeforeTheText)
{
    const TColor white{255, 255, 255}, black{0, 0, 0};
    TWallEntry e = Entry(12);
    e.BackColor = 0;
    e.CaptionText.Assign(Cp932FromUtf8("時計 12:00"));
    e.CaptionPos = 4;
    e.FontColor = 0xFFFFFF;
    e.FontSize = 20;
    const TPicture plain = Saved(e, 200, 60);
    e.Outline = 1;
    e.OutlineColor = Red;
    const TPicture ringed = Saved(e, 200, 60);
    int whites = 0;
    bool ring = false;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) {
            if (PixelAt(plain, x, y) == white) {
                ++whites;
                EXPECT_EQ(PixelAt(ringed, x, y), white);
            }
            ring = ring || PixelAt(ringed, x, y) == TColor{255, 0, 0};
        }
    EXPECT_GT(whites, 20);
    EXPECT_TRUE(ring);
    // Outline counts only when exactly 1; an empty caption draws nothing.
    e.Outline = 2;
    EXPECT_TRUE(SamePixels(Saved(e, 200, 60), plain));
    e.Outline = 1;
    e.CaptionText.Len = 0;
    EXPECT_TRUE(SamePixels(Saved(e, 200, 60), Solid(200, 60, black)));
}

TEST_F(Composer, CaptionOutsideThePositionsStandsAtTheOrigin)
{
    TWallEntry e = Entry(12);
    e.BackColor = 0;
    e.CaptionText.Assign("MMMM");
    e.FontColor = 0xFFFFFF;
    e.CaptionPos = 9;
    const TPicture origin = Saved(e, 100, 60);
    e.CaptionPos = 0;
    const TPicture topLeft = Saved(e, 100, 60);
    EXPECT_TRUE(SamePixels(Crop(origin, 0, 0, 60, 30), Crop(topLeft, 20, 20, 60, 30)));
    // The caption is there to be moved.
    EXPECT_EQ(PixelAt(origin, 2, 2), (TColor{255, 255, 255}));
}

TEST_F(Composer, PreviewLeavesTheWallpaperFileAlone)
{
    const std::string pic = Picture("p.bmp", Solid(4, 4, {1, 2, 3}));
    TWallEntry e = Entry(0, pic);
    e.CalendarOn = 1;
    const TPicture target = Preview(e, 300, 300);
    EXPECT_FALSE(std::filesystem::exists(PathFromUtf8(Wallpaper())));
    EXPECT_EQ(PixelAt(target, 20, 280), (TColor{1, 2, 3}));
    // A smaller target is clipped; it keeps its own size.
    TPicture small(10, 10, TPixelFormat::Bgr24);
    ComposePreview(e, Date, small, Painter);
    EXPECT_EQ((std::array{small.Width(), small.Height()}), (std::array{10, 10}));
}

TEST_F(Composer, FailuresLeaveThePreviousWallpaperByteIdentical)
{
    SaveBmp24(Solid(5, 5, {9, 9, 9}), Wallpaper());
    const std::string previous = Dir.Read("OriginalPaper.bmp");
    Dir.Write("picture.tif", std::string("II*\0", 4));
    Dir.Write("broken.jpg", "\xFF\xD8\xFF\xE0 not really a jpeg");
    Picture("whole.bmp", Solid(50, 50, {255, 0, 0}));
    const std::string bmp = Dir.Read("whole.bmp");
    Dir.Write("short.bmp", bmp.substr(0, 500));
    // A bitmap header that promises 20000 x 20000 pixels.
    std::string huge = bmp.substr(0, 54);
    huge[18] = '\x20';
    huge[19] = '\x4E';
    huge[22] = '\x20';
    huge[23] = '\x4E';
    Dir.Write("huge.bmp", huge);
    for (const char* name : {"picture.tif", "broken.jpg", "short.bmp", "huge.bmp"}) {
        TWallEntry e = Entry(0, Dir.File(name));
        try {
            ComposeWallpaperFile(e, Date, 64, 48, Wallpaper(), Painter);
            ADD_FAILURE() << name << " composed";
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
        }
        EXPECT_EQ(Dir.Read("OriginalPaper.bmp"), previous) << name;
        // An overlay fails the same way.
        e = Entry(12);
        e.OverlayB.Path.Assign(Cp932FromUtf8(Dir.File(name)));
        EXPECT_ANY_THROW(ComposeWallpaperFile(e, Date, 64, 48, Wallpaper(), Painter));
        EXPECT_EQ(Dir.Read("OriginalPaper.bmp"), previous) << name;
    }
    // No temporary file is left behind.
    for (const std::string& n : Dir.Names())
        EXPECT_EQ(n.find("OriginalPaper.bmp."), std::string::npos) << n;
}

// A picture with transparent parts shows the background through them in
// every display mode, on the wallpaper and in the preview alike.
TEST_F(Composer, TransparentPartsShowTheBackgroundInEveryMode)
{
    // Left column opaque red, right column fully transparent, 2 x 2.
    Dir.Write("p.png", test::PngRgba(2, 2, [](int x, int) {
                  return x == 0 ? TColor{255, 0, 0} : TColor{0, 0, 0, 0};
              }));
    for (std::uint8_t layout = 0; layout <= 11; ++layout)
        for (bool preview : {false, true}) {
            SCOPED_TRACE(testing::Message() << "layout " << int(layout) << (preview ? " preview" : ""));
            const TWallEntry e = Entry(layout, Dir.File("p.png"));
            const TPicture out = preview ? Preview(e, 8, 4) : Saved(e, 8, 4);
            int red = 0;
            for (int y = 0; y < out.Height(); ++y)
                for (int x = 0; x < out.Width(); ++x) {
                    const TColor c = PixelAt(out, x, y);
                    // Smooth resampling mixes the two columns at their seam.
                    EXPECT_TRUE(c == BlueRgb || c.R > 0) << x << "," << y;
                    EXPECT_EQ(c.G, 0) << x << "," << y;
                    red += c == TColor{255, 0, 0};
                    // The transparent column's place is the background, never black.
                    EXPECT_NE(c, (TColor{0, 0, 0})) << x << "," << y;
                }
            EXPECT_GT(red, 0);
        }
}

TEST_F(Composer, KeyedOverlayWithTransparencyBlendsAndSkipsItsKey)
{
    // 3 x 2: key (bottom left) opaque green; a half-transparent white, a
    // transparent pixel, an opaque red and another green.
    const TColor pixels[2][3] = {
        {{255, 255, 255, 128}, {0, 0, 0, 0}, {255, 0, 0}},
        {{0, 255, 0}, {0, 255, 0}, {0, 255, 0, 128}},
    };
    Dir.Write("ov.png", test::PngRgba(3, 2, [&](int x, int y) { return pixels[y][x]; }));
    TWallEntry e = Entry(12);
    e.OverlayA.Path.Assign(Cp932FromUtf8(Dir.File("ov.png")));
    e.OverlayA.Transparent = 1;
    const TPicture out = Saved(e, 4, 3);
    const TColor half = PixelAt(out, 0, 0);  // white at half over blue
    EXPECT_NEAR(half.R, 128, 1);
    EXPECT_NEAR(half.G, 128, 1);
    EXPECT_EQ(half.B, 255);
    EXPECT_EQ(PixelAt(out, 1, 0), BlueRgb);  // transparent: the canvas
    EXPECT_EQ(PixelAt(out, 2, 0), (TColor{255, 0, 0}));
    EXPECT_EQ(PixelAt(out, 0, 1), BlueRgb);  // the key colour is skipped
    EXPECT_EQ(PixelAt(out, 1, 1), BlueRgb);
    const TColor halfGreen = PixelAt(out, 2, 1);  // not the key: its alpha differs
    EXPECT_NEAR(halfGreen.G, 128, 1);
    EXPECT_NEAR(halfGreen.B, 127, 1);
}
