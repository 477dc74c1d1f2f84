#include "QtTestSupport.h"
#include "TempDir.h"
#include "compose/BmpWriter.h"
#include "compose/Composer.h"
#include "platform/Cp932.h"
#include "compose/Placement.h"
#include "picture/PictureLoader.h"
#include "qt/common/Fonts.h"
#include "qt/common/QtPicture.h"
#include "qt/common/QtTextPainter.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QPainter>

#include <iterator>
#include <string>

using namespace tokinoe;
using tokinoe::test::TempDir;

namespace {

constexpr std::uint32_t Blue = 0xFF0000;  // 0x00BBGGRR
constexpr std::uint32_t Red = 0x0000FF;

class Composer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::EnsureGuiApplication(); }

    static constexpr TComposeDate Date{2026, 12, 15};

    TempDir Dir;
    TQtTextPainter Painter;

    std::string Wallpaper() const { return Dir.File("OriginalPaper.bmp"); }

    // A picture file of our own, saved as a 24-bit bitmap.
    std::string Picture(const std::string& name, const QImage& image) const
    {
        SaveBmp24(PictureFromImage(image), Dir.File(name));
        return Dir.File(name);
    }

    static QImage Solid(int w, int h, QColor c)
    {
        QImage i(w, h, QImage::Format_BGR888);
        i.fill(c);
        return i;
    }

    static TWallEntry Entry(std::uint8_t layout = 0, const std::string& path = {})
    {
        TWallEntry e = DefaultEntry();
        e.Layout = layout;
        e.BackColor = Blue;
        e.ImagePath.Assign(Cp932FromUtf8(path));
        return e;
    }

    QImage Saved(const TWallEntry& e, QSize size)
    {
        ComposeWallpaperFile(e, Date, size.width(), size.height(), Wallpaper(), Painter);
        return QImage(QString::fromStdString(Wallpaper())).convertToFormat(QImage::Format_BGR888);
    }

    // The preview composes over a white canvas of the caller's; `wallpaper`
    // is there to show that no wallpaper file is read.
    QImage Preview(const TWallEntry& e, QSize size, const std::string& wallpaper)
    {
        (void)wallpaper;
        TPicture target(size.width(), size.height(), TPixelFormat::Bgr24);
        target.Fill(0xFFFFFF);
        ComposePreview(e, Date, target, Painter);
        return ImageOnRows(target).copy();
    }

    // ComposeCanvas as a QImage.
    QImage Canvas(const TWallEntry& e, QSize size, const TPictureSource& source = {})
    {
        TPicture canvas = ComposeCanvas(e, Date, size.width(), size.height(), Wallpaper(), Painter, source);
        return ImageOnRows(canvas).copy();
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
    const std::string pic = Picture("wide.bmp", Solid(40, 10, QColor(10, 200, 30)));
    const QImage out = Saved(Entry(0, pic), {20, 20});
    ASSERT_EQ(out.size(), QSize(20, 20));
    EXPECT_EQ(out.pixelColor(5, 0), QColor(0, 0, 255));  // margin above
    EXPECT_EQ(out.pixelColor(5, 6), QColor(0, 0, 255));
    EXPECT_EQ(out.pixelColor(0, 7), QColor(10, 200, 30));  // fitted 20x5 at y 7
    EXPECT_EQ(out.pixelColor(19, 11), QColor(10, 200, 30));
    EXPECT_EQ(out.pixelColor(5, 12), QColor(0, 0, 255));
    // The saved file is an uncompressed 24-bit bitmap: 54 + 20 rows of 60 bytes.
    EXPECT_EQ(std::filesystem::file_size(Wallpaper()), 54u + 20 * 60);
}

TEST_F(Composer, StretchedPictureCoversTheCanvas)
{
    const std::string pic = Picture("small.bmp", Solid(3, 2, QColor(200, 100, 50)));
    for (bool preview : {false, true}) {
        const QImage out = preview ? Preview(Entry(1, pic), {9, 7}, Wallpaper()) : Saved(Entry(1, pic), {9, 7});
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(out.pixelColor(x, y), QColor(200, 100, 50)) << preview << x << y;
    }
}

// The saved wallpaper reads a BMP or JPEG by rows into the resampler; with
// a picture source of the caller's (a cache of whole pictures) the same
// entry goes through the whole picture. Both must give the same canvas.
TEST_F(Composer, PictureReadByRowsGivesTheWholePicturesWallpaper)
{
    QImage noise(803, 601, QImage::Format_BGR888);
    std::uint32_t seed = 7;
    for (int y = 0; y < noise.height(); ++y) {
        std::uint8_t* row = noise.scanLine(y);
        for (int k = 0; k < noise.width() * 3; ++k) {
            seed = seed * 1664525u + 1013904223u;
            row[k] = static_cast<std::uint8_t>((seed >> 24) / 2 + (k / 3 + y) % 128);
        }
    }
    const std::string bmp = Picture("noise.bmp", noise);
    noise.save(QString::fromStdString(Dir.File("noise.jpg")), "JPEG", 90);
    const TPictureSource whole = [](const std::string& path) {
        return std::make_shared<const TPicture>(LoadPicture(path));
    };
    for (const std::string& path : {bmp, Dir.File("noise.jpg")}) {
        for (std::uint8_t layout : {std::uint8_t{0}, std::uint8_t{1}}) {
            for (const QSize canvas : {QSize(1920, 1080), QSize(640, 1000), QSize(37, 23)}) {
                SCOPED_TRACE(testing::Message() << path << " layout " << int(layout) << " on "
                                                << canvas.width() << "x" << canvas.height());
                TWallEntry e = Entry(layout, path);
                e.CalendarOn = 1;
                const QImage byRows = Canvas(e, canvas);
                const QImage fromWhole = Canvas(e, canvas, whole);
                EXPECT_TRUE(byRows == fromWhole);
            }
        }
    }
    // Damage found part way through the rows fails the composition.
    const std::string jpeg = Dir.Read("noise.jpg");
    Dir.Write("cut.jpg", jpeg.substr(0, jpeg.size() / 2));
    EXPECT_THROW(Canvas(Entry(0, Dir.File("cut.jpg")), {1920, 1080}), TPictureError);
}

TEST_F(Composer, TilesStartAtTheTopLeft)
{
    QImage tile = Solid(3, 2, QColor(0, 255, 0));
    tile.setPixelColor(0, 0, QColor(255, 0, 0));
    const QImage out = Saved(Entry(2, Picture("tile.bmp", tile)), {7, 5});
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(out.pixelColor(x, y),
                      (x % 3 == 0 && y % 2 == 0) ? QColor(255, 0, 0) : QColor(0, 255, 0))
                << x << "," << y;
}

TEST_F(Composer, AnchoredPictureLargerThanTheCanvasIsClipped)
{
    QImage wide(9, 1, QImage::Format_BGR888);
    for (int x = 0; x < 9; ++x)
        wide.setPixelColor(x, 0, QColor(x * 20, 0, 0));
    const std::string pic = Picture("wide.bmp", wide);
    // Centre: x = (4 - 9) / 2 = -2, so canvas column 0 shows picture column 2.
    QImage out = Saved(Entry(7, pic), {4, 3});
    EXPECT_EQ(out.pixelColor(0, 1), QColor(40, 0, 0));
    EXPECT_EQ(out.pixelColor(3, 1), QColor(100, 0, 0));
    EXPECT_EQ(out.pixelColor(0, 0), QColor(0, 0, 255));
    // Bottom right: x = 4 - 9 = -5.
    out = Saved(Entry(11, pic), {4, 3});
    EXPECT_EQ(out.pixelColor(0, 2), QColor(100, 0, 0));
    // Layout 12 and above draw no picture.
    out = Saved(Entry(12, pic), {4, 3});
    EXPECT_EQ(out, Solid(4, 3, QColor(0, 0, 255)));
}

TEST_F(Composer, ReloadDrawsThePreviousWallpaperOnlyWhenSaving)
{
    SaveBmp24(PictureFromImage(Solid(6, 4, QColor(255, 0, 0))), Wallpaper());
    TWallEntry e = Entry(0, Dir.File("missing.jpg"));
    e.ReloadCurrent = 1;
    e.OverlayA.Path.Assign(Cp932FromUtf8(Picture("dot.bmp", Solid(1, 1, QColor(0, 255, 0)))));
    e.OverlayA.X = 1;
    e.OverlayA.Y = 1;
    const QImage preview = Preview(e, {8, 6}, Wallpaper());
    EXPECT_EQ(preview.pixelColor(0, 0), QColor(0, 0, 255));
    EXPECT_EQ(preview.pixelColor(1, 1), QColor(0, 255, 0));
    const QImage saved = Saved(e, {8, 6});
    EXPECT_EQ(saved.pixelColor(0, 0), QColor(255, 0, 0));  // previous file, unscaled
    EXPECT_EQ(saved.pixelColor(5, 3), QColor(255, 0, 0));
    EXPECT_EQ(saved.pixelColor(6, 0), QColor(0, 0, 255));  // beyond it: background
    EXPECT_EQ(saved.pixelColor(1, 1), QColor(0, 255, 0));  // overlays on top
    // ReloadCurrent counts only when exactly 1.
    e.ReloadCurrent = 2;
    EXPECT_EQ(Saved(e, {8, 6}).pixelColor(0, 0), QColor(0, 0, 255));
}

TEST_F(Composer, OverlaysOpaqueKeyedAndOffTheCanvas)
{
    QImage overlay = Solid(3, 3, QColor(0, 255, 0));
    overlay.setPixelColor(0, 2, QColor(255, 0, 255));  // the key
    overlay.setPixelColor(2, 0, QColor(255, 0, 255));
    const std::string path = Picture("ov.bmp", overlay);
    TWallEntry e = Entry(12);
    e.OverlayA.Path.Assign(Cp932FromUtf8(path));
    e.OverlayA.X = 1;
    e.OverlayA.Y = 1;
    e.OverlayB.Path.Assign(Cp932FromUtf8(path));
    e.OverlayB.X = 5;
    e.OverlayB.Y = 1;
    e.OverlayB.Transparent = 1;
    const QImage out = Saved(e, {8, 5});
    EXPECT_EQ(out.pixelColor(1, 3), QColor(255, 0, 255));  // opaque copies the key colour
    EXPECT_EQ(out.pixelColor(5, 3), QColor(0, 0, 255));    // keyed: the canvas shows
    EXPECT_EQ(out.pixelColor(7, 1), QColor(0, 0, 255));
    EXPECT_EQ(out.pixelColor(6, 2), QColor(0, 255, 0));
    e.OverlayA.X = 65535;
    e.OverlayB.X = 65535;
    EXPECT_EQ(Saved(e, {8, 5}), Solid(8, 5, QColor(0, 0, 255)));
}

TEST_F(Composer, CaptionOutlineRingComesBeforeTheText)
{
    TWallEntry e = Entry(12);
    e.BackColor = 0;
    e.CaptionText.Assign(Cp932FromUtf8("時計 12:00"));
    e.CaptionPos = 4;
    e.FontColor = 0xFFFFFF;
    e.FontSize = 20;
    const QImage plain = Saved(e, {200, 60});
    e.Outline = 1;
    e.OutlineColor = Red;
    const QImage ringed = Saved(e, {200, 60});
    int white = 0;
    bool ring = false;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) {
            if (plain.pixelColor(x, y) == QColor(Qt::white)) {
                ++white;
                EXPECT_EQ(ringed.pixelColor(x, y), QColor(Qt::white));
            }
            ring = ring || ringed.pixelColor(x, y) == QColor(255, 0, 0);
        }
    EXPECT_GT(white, 20);
    EXPECT_TRUE(ring);
    // Outline counts only when exactly 1; an empty caption draws nothing.
    e.Outline = 2;
    EXPECT_EQ(Saved(e, {200, 60}), plain);
    e.Outline = 1;
    e.CaptionText.Len = 0;
    EXPECT_EQ(Saved(e, {200, 60}), Solid(200, 60, Qt::black));
}

TEST_F(Composer, ScheduleTypefacesAreDrawnWithTheIpaFaces)
{
    const char* const faces[] = {"IPAGothic", "IPAPGothic", "IPAMincho", "IPAPMincho"};
    for (std::size_t i = 0; i < std::size(ScheduleFamilies); ++i)
        EXPECT_EQ(InstalledFace(QString::fromUtf8(ScheduleFamilies[i])), QString::fromUtf8(faces[i % 4]))
            << ScheduleFamilies[i];
}

namespace {

// Ink of white text on black: the sum of its grey levels.
double Ink(const QImage& image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    return sum;
}

// How far the ink's centre moves right per row downwards (least squares
// over the rows that hold ink): negative for text that leans right.
double Lean(const QImage& image)
{
    double n = 0, sy = 0, sx = 0, syy = 0, sxy = 0;
    for (int y = 0; y < image.height(); ++y) {
        double ink = 0, moment = 0;
        for (int x = 0; x < image.width(); ++x) {
            ink += qGray(image.pixel(x, y));
            moment += x * double(qGray(image.pixel(x, y)));
        }
        if (ink < 255)
            continue;
        const double cx = moment / ink;
        n += 1;
        sy += y;
        sx += cx;
        syy += double(y) * y;
        sxy += y * cx;
    }
    return (n * sxy - sy * sx) / (n * syy - sy * sy);
}

}  // namespace

TEST_F(Composer, CaptionBoldAndItalicAreDrawnAtEverySizeWhereTheFaceHasOnlyRegular)
{
    // The IPA faces have only a regular style: bold and italic are made, at
    // every size the font dialog offers (typed sizes go up to 255 points),
    // and bold thickens the strokes by the same share of the em above and
    // below 48 points, where the rasteriser stops caching glyphs.
    ASSERT_EQ(QFontDatabase::styles(QStringLiteral("IPAGothic")), QStringList{QStringLiteral("Regular")});
    ASSERT_EQ(QFontDatabase::styles(QStringLiteral("IPAPMincho")), QStringList{QStringLiteral("Regular")});
    for (const char* family : {"ＭＳ ゴシック", "ＭＳ Ｐ明朝"}) {
        double reference = 0;  // bold's ink over regular's at 24 points
        for (int points : {24, 12, 47, 48, 72, 255}) {
            SCOPED_TRACE(std::string(family) + " at " + std::to_string(points) + " points");
            TWallEntry e = Entry(12);
            e.BackColor = 0;
            e.CaptionText.Assign(Cp932FromUtf8(points > 100 ? "壁紙" : "壁紙の予定"));
            e.FontName.Assign(Cp932FromUtf8(family));
            e.FontColor = 0xFFFFFF;
            e.FontSize = static_cast<std::uint8_t>(points);
            const int em = PixelSizeForPoints(points);
            const QSize canvas(40 + (points > 100 ? 3 : 6) * em, 40 + 2 * em);
            const auto drawn = [&](std::uint8_t style) {
                e.FontStyle = style;
                return Canvas(e, canvas);
            };
            const QImage regular = drawn(0), bold = drawn(1), italic = drawn(2), both = drawn(3);
            const double growth = Ink(bold) / Ink(regular);
            if (points == 24)
                reference = growth;
            EXPECT_GT(growth, 1.2);
            EXPECT_NEAR(growth - 1, reference - 1, 0.15 * (reference - 1));
            EXPECT_NEAR(Ink(both) / Ink(italic), growth, 0.15 * (reference - 1));
            // Slanting moves the strokes without thickening them.
            EXPECT_NEAR(Ink(italic), Ink(regular), 0.05 * Ink(regular));
            EXPECT_LT(Lean(italic), Lean(regular) - 0.1);
            EXPECT_LT(Lean(both), Lean(bold) - 0.1);
        }
    }
}

TEST_F(Composer, CaptionOutsideThePositionsStandsAtTheOrigin)
{
    TWallEntry e = Entry(12);
    e.BackColor = 0;
    e.CaptionText.Assign("MMMM");
    e.FontColor = 0xFFFFFF;
    e.CaptionPos = 9;
    const QImage origin = Saved(e, {100, 60});
    e.CaptionPos = 0;
    const QImage topLeft = Saved(e, {100, 60});
    EXPECT_EQ(origin.copy(0, 0, 60, 30), topLeft.copy(20, 20, 60, 30));
}

TEST_F(Composer, PreviewLeavesTheWallpaperFileAlone)
{
    const std::string pic = Picture("p.bmp", Solid(4, 4, QColor(1, 2, 3)));
    TWallEntry e = Entry(0, pic);
    e.CalendarOn = 1;
    const QImage target = Preview(e, {300, 300}, Wallpaper());
    EXPECT_FALSE(std::filesystem::exists(Wallpaper()));
    EXPECT_EQ(target.pixelColor(20, 280), QColor(1, 2, 3));
    // A smaller target is clipped; it keeps its own size.
    TPicture small(10, 10, TPixelFormat::Bgr24);
    ComposePreview(e, Date, small, Painter);
    EXPECT_EQ(ImageOnRows(small).size(), QSize(10, 10));
}

TEST_F(Composer, FailuresLeaveThePreviousWallpaperByteIdentical)
{
    SaveBmp24(PictureFromImage(Solid(5, 5, QColor(9, 9, 9))), Wallpaper());
    const std::string previous = Dir.Read("OriginalPaper.bmp");
    Dir.Write("picture.tif", "II*\0");
    Dir.Write("broken.jpg", "\xFF\xD8\xFF\xE0 not really a jpeg");
    const std::string bmp = Dir.Read(std::filesystem::path(Picture("whole.bmp", Solid(50, 50, Qt::red))).filename());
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
    QImage picture(2, 2, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    picture.setPixelColor(0, 0, QColor(255, 0, 0));
    picture.setPixelColor(0, 1, QColor(255, 0, 0));
    ASSERT_TRUE(picture.save(QString::fromStdString(Dir.File("p.png")), "png"));
    const QColor blue(0, 0, 255);
    for (std::uint8_t layout = 0; layout <= 11; ++layout)
        for (bool preview : {false, true}) {
            SCOPED_TRACE(testing::Message() << "layout " << int(layout) << (preview ? " preview" : ""));
            const TWallEntry e = Entry(layout, Dir.File("p.png"));
            const QImage out = preview ? Preview(e, {8, 4}, Wallpaper()) : Saved(e, {8, 4});
            int red = 0;
            for (int y = 0; y < out.height(); ++y)
                for (int x = 0; x < out.width(); ++x) {
                    const QColor c = out.pixelColor(x, y);
                    // Smooth resampling mixes the two columns at their seam.
                    EXPECT_TRUE(c == blue || c.red() > 0) << x << "," << y;
                    EXPECT_EQ(c.green(), 0) << x << "," << y;
                    red += c == QColor(255, 0, 0);
                }
            EXPECT_GT(red, 0);
            // The transparent column's place is the background, never black.
            for (int y = 0; y < out.height(); ++y)
                for (int x = 0; x < out.width(); ++x)
                    EXPECT_NE(out.pixelColor(x, y), QColor(0, 0, 0)) << x << "," << y;
        }
}

TEST_F(Composer, KeyedOverlayWithTransparencyBlendsAndSkipsItsKey)
{
    // 3 x 2: key (bottom left) opaque green; a half-transparent white, a
    // transparent pixel, an opaque red and another green.
    QImage overlay(3, 2, QImage::Format_ARGB32);
    overlay.setPixelColor(0, 0, QColor(255, 255, 255, 128));
    overlay.setPixelColor(1, 0, QColor(0, 0, 0, 0));
    overlay.setPixelColor(2, 0, QColor(255, 0, 0));
    overlay.setPixelColor(0, 1, QColor(0, 255, 0));
    overlay.setPixelColor(1, 1, QColor(0, 255, 0));
    overlay.setPixelColor(2, 1, QColor(0, 255, 0, 128));
    ASSERT_TRUE(overlay.save(QString::fromStdString(Dir.File("ov.png")), "png"));
    TWallEntry e = Entry(12);
    e.OverlayA.Path.Assign(Cp932FromUtf8(Dir.File("ov.png")));
    e.OverlayA.Transparent = 1;
    const QImage out = Saved(e, {4, 3});
    const QColor half = out.pixelColor(0, 0);  // white at half over blue
    EXPECT_NEAR(half.red(), 128, 1);
    EXPECT_NEAR(half.green(), 128, 1);
    EXPECT_EQ(half.blue(), 255);
    EXPECT_EQ(out.pixelColor(1, 0), QColor(0, 0, 255));  // transparent: the canvas
    EXPECT_EQ(out.pixelColor(2, 0), QColor(255, 0, 0));
    EXPECT_EQ(out.pixelColor(0, 1), QColor(0, 0, 255));  // the key colour is skipped
    EXPECT_EQ(out.pixelColor(1, 1), QColor(0, 0, 255));
    const QColor halfGreen = out.pixelColor(2, 1);  // not the key: its alpha differs
    EXPECT_NEAR(halfGreen.green(), 128, 1);
    EXPECT_NEAR(halfGreen.blue(), 127, 1);
}
