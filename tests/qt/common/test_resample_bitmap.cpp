// ResampleBitmap, the resampler on Qt's pictures, which the Qt programs'
// tests and benchmarks use.
#include "ResampleReference.h"
#include "picture/Resample.h"
#include "qt/common/ResampleBitmap.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace tokinoe;
using tokinoe::test::FirstDifference;
using tokinoe::test::ResampleReference;

namespace {

// The strip is one pixel thick, so only one axis of the resampler has neighbours to weigh. Blue,
// green and red are equal, which keeps the expected numbers free of the channel order.
QImage GreyImage(const std::vector<int>& values, bool asColumn)
{
    const int n = static_cast<int>(values.size());
    QImage image(asColumn ? 1 : n, asColumn ? n : 1, QImage::Format_BGR888);
    for (int i = 0; i < n; ++i)
        image.setPixel(asColumn ? 0 : i, asColumn ? i : 0, qRgb(values[i], values[i], values[i]));
    return image;
}

// Every channel of every pixel, in order along the row or column.
std::vector<int> Channels(const QImage& image)
{
    std::vector<int> out;
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* row = image.constScanLine(y);
        // Only width × 3 bytes are read, because QImage pads its scan lines to a multiple of four
        // bytes. In a column image three bytes of a line count and the fourth is padding.
        for (int k = 0; k < image.width() * 3; ++k)
            out.push_back(row[k]);
    }
    return out;
}

QImage Filled(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_BGR888);
    image.fill(colour);
    return image;
}

}  // namespace

TEST(ResampleBitmap, GoldenRowsAndColumns)
{
    struct TCase {
        std::vector<int> Source;
        int TargetSize;
        std::vector<int> Expected;
    };
    // In the second row the border pixel weighs 3/4 for itself and 1/8 for the neighbour it
    // replaces: 7/8 of 100 is 87.5, which like the 12.5 falls just short and gives 87.
    const TCase cases[] = {
        // Same size: 1/8, 3/4, 1/8 of the neighbours, the side values just below 12.5.
        {{0, 0, 0, 100, 0, 0, 0}, 7, {0, 0, 12, 75, 12, 0, 0}},
        // A border pixel stands in for its missing neighbour.
        {{100, 0, 0}, 3, {87, 12, 0}},
        {{0, 100, 200, 255}, 2, {56, 221}},
    };
    for (const TCase& c : cases) {
        for (bool asColumn : {false, true}) {
            // The other axis stays at size 1 and must leave the values unchanged, so rows and
            // columns can share one table.
            const QImage out = ResampleBitmap(GreyImage(c.Source, asColumn),
                                              asColumn ? 1 : c.TargetSize,
                                              asColumn ? c.TargetSize : 1);
            std::vector<int> expected;
            for (int v : c.Expected)
                expected.insert(expected.end(), {v, v, v});
            EXPECT_EQ(Channels(out), expected) << (asColumn ? "column" : "row");
        }
    }
}

TEST(ResampleBitmap, SingleColourSurvivesReductionAndEnlargementUpToAHundredfold)
{
    struct TCase {
        int Width, Height, TargetWidth, TargetHeight;
    };
    const TCase cases[] = {
        {5, 4, 1, 1},     {640, 480, 7, 5},    {97, 89, 13, 11},  {1000, 2, 3, 1},
        {13, 17, 20, 30}, {3, 2, 300, 200},    {1, 1, 100, 100},  {7, 3, 700, 300},
    };
    // 255 has the most to lose when the weights add up to slightly less than one. At a hundredfold
    // on both axes the formula of the one-pixel test below gives 255 × 0.9999 × 0.9999 = 254.95,
    // still rounded to 255.
    for (QRgb colour : {qRgb(255, 255, 255), qRgb(128, 1, 255), qRgb(0, 37, 254)}) {
        for (const TCase& c : cases) {
            const QImage out = ResampleBitmap(Filled(c.Width, c.Height, colour), c.TargetWidth,
                                              c.TargetHeight);
            EXPECT_EQ(out, Filled(c.TargetWidth, c.TargetHeight, colour))
                << c.Width << "x" << c.Height << " -> " << c.TargetWidth << "x" << c.TargetHeight
                << " colour " << std::hex << colour;
        }
    }
}

TEST(ResampleBitmap, WhiteDarkensOneStepAtAThousandfold)
{
    // Both axes grow a thousandfold: 255 × 0.999 × 0.999 = 254.49, which rounds to 254. One axis
    // alone would give 254.745 and still round to 255.
    const QImage out = ResampleBitmap(Filled(2, 1, qRgb(255, 255, 255)), 2000, 1000);
    EXPECT_EQ(out, Filled(2000, 1000, qRgb(254, 254, 254)));
}

TEST(ResampleBitmap, OnePixelSourceLosesTheFootprintShortfallOnBothAxes)
{
    struct TCase {
        int Value, TargetWidth, TargetHeight, Expected;
    };
    const TCase cases[] = {
        {255, 1024, 768, 255},
        {255, 1280, 1024, 254},
        {200, 1920, 1080, 199},
        {100, 3000, 7, 100},
        {1, 4000, 1, 1},
    };
    for (const TCase& c : cases) {
        // With a one-pixel source the target size is also the scale, and an axis loses a millionth
        // for each step of it. 255 at 1024x768 gives 254.54 and stays 255; at 1280x1024 it gives
        // 254.41 and becomes 254.
        const double formula = std::nearbyint(c.Value * (1 - 0.000001 * c.TargetWidth) *
                                              (1 - 0.000001 * c.TargetHeight));
        // The table is checked against the formula first, so a mistyped row is not taken for an
        // error of the resampler.
        ASSERT_EQ(formula, c.Expected) << "table row for " << c.Value;
        const QImage out =
            ResampleBitmap(Filled(1, 1, qRgb(c.Value, c.Value, c.Value)), c.TargetWidth, c.TargetHeight);
        EXPECT_EQ(out, Filled(c.TargetWidth, c.TargetHeight, qRgb(c.Expected, c.Expected, c.Expected)))
            << c.Value << " at " << c.TargetWidth << "x" << c.TargetHeight;
    }
}

TEST(ResampleBitmap, ConvertsOtherFormatsAndLeavesTheSourceAlone)
{
    std::mt19937 rng(3);
    QImage source(37, 23, QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, static_cast<QRgb>(rng()) | 0xff000000u);
    // copy() duplicates the pixels. A plain assignment would share the buffer, and a write into
    // the source could then change both and go unseen.
    const QImage before = source.copy();

    const QImage out = ResampleBitmap(source, 50, 9);

    EXPECT_EQ(source, before);
    EXPECT_EQ(source.format(), QImage::Format_RGB32);
    // The copying loop below reads 50 × 3 bytes from a line, so a wrong format or size has to end
    // the test here.
    ASSERT_EQ(out.format(), QImage::Format_BGR888);
    ASSERT_EQ(out.size(), QSize(50, 9));
    const QImage bgr = source.convertToFormat(QImage::Format_BGR888);
    // The reference works on raw bytes and needs the stride: 37 pixels take 111 bytes, but the
    // lines lie 112 apart.
    const auto expected = ResampleReference(bgr.constBits(), 37, 23, bgr.bytesPerLine(), 50, 9);
    std::vector<std::uint8_t> actual;
    for (int y = 0; y < out.height(); ++y)
        actual.insert(actual.end(), out.constScanLine(y), out.constScanLine(y) + 50 * 3);
    EXPECT_EQ(FirstDifference(expected, actual, 50), "");
}

TEST(ResampleBitmap, EmptySourceIsAnAssertionFailureOfTheUnit)
{
    for (const QImage& source : {QImage(), QImage(0, 5, QImage::Format_BGR888)}) {
        try {
            ResampleBitmap(source, 4, 4);
            ADD_FAILURE() << "no exception for " << source.width() << "x" << source.height();
        } catch (const std::logic_error& e) {
            // The std::invalid_argument and std::length_error raised for bad targets are logic
            // errors too, so the type alone would not tell them from an assertion; the message
            // does.
            EXPECT_NE(std::string(e.what()).find("Assertion failure"), std::string::npos);
            EXPECT_NE(std::string(e.what()).find("DataUnit"), std::string::npos);
        }
    }
    std::uint8_t pixel[3] = {}, out[3] = {};
    EXPECT_THROW(ResampleRows(pixel, 1, 0, 3, out, 1, 1, 3), std::logic_error);
    EXPECT_THROW(ResampleRows(pixel, -1, 1, 3, out, 1, 1, 3), std::logic_error);
}

TEST(ResampleBitmap, RejectsEmptyAndOversizedTargets)
{
    // INT_MAX × INT_MAX × 3 bytes is about 1.4e19, more than a signed 64-bit count can hold.
    const QImage source = Filled(3, 3, qRgb(1, 2, 3));
    EXPECT_THROW(ResampleBitmap(source, 0, 5), std::invalid_argument);
    EXPECT_THROW(ResampleBitmap(source, 5, 0), std::invalid_argument);
    EXPECT_THROW(ResampleBitmap(source, -2, 5), std::invalid_argument);
    // Refused from the arithmetic, before any allocation is attempted.
    EXPECT_THROW(ResampleBitmap(source, INT_MAX, INT_MAX), std::length_error);
}
