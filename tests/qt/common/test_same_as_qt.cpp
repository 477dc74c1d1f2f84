// The composition's own pixel work against Qt's, value for value: blending a
// premultiplied picture over the canvas, premultiplying and unpremultiplying,
// and the preview's unsmoothed stretch. The Qt front end used to draw with
// these Qt calls, and the wallpapers must come out byte for byte as before.
#include "compose/PictureDrawing.h"
#include "picture/Picture.h"
#include "qt/common/QtPicture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstring>

using namespace tokinoe;

namespace {

// Rows of two same-sized pictures that differ, with the first differing
// pixel, for a message; empty when they are alike.
std::string FirstDifference(const QImage& expected, const TPicture& actual)
{
    // Sizes are compared first, because the loops below take their bounds from `actual` and would
    // read outside a smaller `expected`.
    if (expected.width() != actual.Width() || expected.height() != actual.Height())
        return "sizes differ";
    // The pixel size comes from `actual` and is used for both sides, so callers must pass a QImage
    // with the same number of bytes per pixel.
    const int bpp = actual.BytesPerPixel();
    for (int y = 0; y < actual.Height(); ++y) {
        // Rows are fetched one by one, since the two classes may pad their lines differently and
        // the padding must not count.
        const std::uint8_t* e = expected.constScanLine(y);
        const std::uint8_t* a = actual.Row(y);
        for (int x = 0; x < actual.Width(); ++x)
            if (std::memcmp(e + x * bpp, a + x * bpp, std::size_t(bpp)) != 0)
                return "first at " + std::to_string(x) + "," + std::to_string(y) + ": Qt " +
                       std::to_string(e[x * bpp]) + "," + std::to_string(e[x * bpp + 1]) + "," +
                       std::to_string(e[x * bpp + 2]) + " ours " + std::to_string(a[x * bpp]) + "," +
                       std::to_string(a[x * bpp + 1]) + "," + std::to_string(a[x * bpp + 2]);
    }
    return {};
}

// Every premultiplied (colour, alpha) pair: row a holds alpha a, column c
// the colour min(c, a) in blue, other colours of the pair in green and red.
QImage EveryPremultipliedPair()
{
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    for (int a = 0; a < 256; ++a) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(a));
        for (int c = 0; c < 256; ++c) {
            // A premultiplied colour may not exceed its alpha, and the three formulas keep to
            // that. For a = 100 and c = 30 they give blue 30, red 70 and green 210 % 101 = 8.
            // Dividing by a + 1 also keeps alpha 0 from dividing by zero.
            const int blue = std::min(c, a);
            row[c] = qRgba(a - blue, (c * 7) % (a + 1), blue, a);
        }
    }
    return image;
}

}  // namespace

TEST(SameAsQt, BlendingEveryAlphaAndColourOverEveryBackground)
{
    const QImage source = EveryPremultipliedPair();
    const TPicture picture = PictureFromImage(source);
    ASSERT_TRUE(picture.HasAlpha());
    for (int d = 0; d < 256; ++d) {
        // The background has red in its lowest byte, while QColor takes red first: d = 2 is
        // 0x4AFD02 here and QColor(2, 253, 74) below. As 37 is odd, d * 37 modulo 256 takes each
        // value once, so all three channels run through the full range.
        const std::uint32_t background = std::uint32_t(d) | std::uint32_t(255 - d) << 8 | std::uint32_t((d * 37) & 255) << 16;
        QImage expected(256, 256, QImage::Format_BGR888);
        expected.fill(QColor(d, 255 - d, (d * 37) & 255));
        // The painter is a temporary that ends with the statement, so the drawing is finished
        // before `expected` is read.
        QPainter(&expected).drawImage(QPoint(0, 0), source);
        const TPicture actual = OnBackground(picture, background);
        const std::string difference = FirstDifference(expected, actual);
        // Stops at the first background that differs, instead of reporting the same fault up to
        // 256 times.
        ASSERT_EQ(difference, "") << "background " << d;
    }
}

TEST(SameAsQt, BlendingClipsAtEveryEdgeAsQtDoes)
{
    const QImage source = EveryPremultipliedPair().copy(0, 100, 40, 30);
    const TPicture picture = PictureFromImage(source);
    // The canvas is 50x40 and the picture 40x30. At (45, 25) 5 columns and 15 rows remain, at
    // (-39, -29) a single pixel; (50, 40) and (-40, 0) lie just outside and must draw nothing.
    const struct {
        int X, Y;
    } places[] = {{-5, -7}, {0, 0}, {20, 10}, {45, 25}, {-39, -29}, {50, 40}, {-40, 0}};
    for (const auto& at : places) {
        QImage expected(50, 40, QImage::Format_BGR888);
        expected.fill(QColor(30, 160, 90));
        QPainter(&expected).drawImage(QPoint(at.X, at.Y), source);
        TPicture actual(50, 40, TPixelFormat::Bgr24);
        // The same colour as QColor(30, 160, 90) above, with red in the lowest byte: 0x1E, 0xA0,
        // 0x5A.
        actual.Fill(0x5AA01E);
        DrawNatural(actual, picture, at.X, at.Y);
        EXPECT_EQ(FirstDifference(expected, actual), "") << at.X << "," << at.Y;
    }
}

TEST(SameAsQt, PremultiplyingEveryAlphaAndColour)
{
    QImage straight(256, 256, QImage::Format_ARGB32);
    for (int a = 0; a < 256; ++a) {
        auto* row = reinterpret_cast<QRgb*>(straight.scanLine(a));
        // Across a row each of the three formulas yields every value from 0 to 255 once, so each
        // channel meets each alpha.
        for (int c = 0; c < 256; ++c)
            row[c] = qRgba(c, 255 - c, c ^ 0x5A, a);
    }
    // Our picture holds the same straight bytes before Premultiply.
    TPicture ours(256, 256, TPixelFormat::Bgra32Premultiplied);
    for (int y = 0; y < 256; ++y)
        std::memcpy(ours.Row(y), straight.constScanLine(y), 256 * 4);
    ours.Premultiply();
    QImage expected = straight;
    expected.convertTo(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(FirstDifference(expected, ours), "");
}

TEST(SameAsQt, UnpremultiplyingEveryAlphaAndColour)
{
    const QImage source = EveryPremultipliedPair();
    // Dividing the alpha out again seldom comes out even: 30 at alpha 100 is 76.5, so the rounding
    // has to agree with Qt's. At alpha 0 there is no colour to recover, and the result must still
    // match.
    const TPicture straight = StraightBgr(PictureFromImage(source));
    EXPECT_EQ(FirstDifference(source.convertToFormat(QImage::Format_BGR888), straight), "");
}

TEST(SameAsQt, UnsmoothedStretchOfEverySizeKind)
{
    const struct {
        int Width, Height, TargetWidth, TargetHeight;
    } cases[] = {
        {1, 1, 1, 1},        {1, 1, 7, 5},        {3, 2, 9, 7},          {5, 5, 2, 3},
        {7, 3, 1, 1},        {2, 3000, 1, 1},     {1, 9, 13, 1},         {301, 203, 1024, 640},
        {301, 203, 480, 720}, {640, 480, 640, 480}, {4000, 3000, 1920, 1080}, {4000, 7, 2500, 3},
        {640, 480, 3840, 2160}, {97, 61, 4100, 3},  {3, 1, 16384, 1},      {1920, 1080, 1366, 768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << " to " << c.TargetWidth << "x"
                                        << c.TargetHeight);
        // Every pixel tells its place.
        QImage source(c.Width, c.Height, QImage::Format_BGR888);
        for (int y = 0; y < c.Height; ++y) {
            std::uint8_t* row = source.scanLine(y);
            for (int x = 0; x < c.Width; ++x) {
                // Column 3999 is stored as 159 and 15, its low and high byte. The row value wraps
                // at 256, so neighbouring rows differ but rows 256 apart look alike.
                row[3 * x] = std::uint8_t(x);
                row[3 * x + 1] = std::uint8_t(x >> 8);
                row[3 * x + 2] = std::uint8_t(y * 13);
            }
        }
        // The fast transformation picks source pixels without mixing them. The conversion
        // guarantees the three bytes per pixel that FirstDifference assumes.
        const QImage expected =
            source.scaled(c.TargetWidth, c.TargetHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                .convertToFormat(QImage::Format_BGR888);
        TPicture actual(c.TargetWidth, c.TargetHeight, TPixelFormat::Bgr24);
        // Gives the target known contents, so a pixel the stretch leaves out shows up the same way
        // on each run.
        actual.Fill(0);
        DrawStretched(actual, PictureFromImage(source), 0, 0, c.TargetWidth, c.TargetHeight);
        EXPECT_EQ(FirstDifference(expected, actual), "");
    }
}
