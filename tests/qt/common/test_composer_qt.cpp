// The composition's captions as Qt draws them on Linux: the typefaces that
// schedule files name come out in the IPA faces, and bold and italic are
// made where a face has only its regular style. The rules that need no real
// font renderer are in test_composer, on every system.
#include "QtTestSupport.h"
#include "TempDir.h"
#include "compose/Composer.h"
#include "platform/Cp932.h"
#include "qt/common/Fonts.h"
#include "qt/common/QtPicture.h"
#include "qt/common/QtTextPainter.h"

#include <gtest/gtest.h>

#include <QFontDatabase>

#include <iterator>
#include <string>

using namespace tokinoe;
using tokinoe::test::TempDir;

namespace {

class ComposerQtText : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::EnsureGuiApplication(); }

    static constexpr TComposeDate Date{2026, 12, 15};

    TempDir Dir;
    TQtTextPainter Painter;

    static TWallEntry Entry(std::uint8_t layout)
    {
        TWallEntry e = DefaultEntry();
        e.Layout = layout;
        e.BackColor = 0xFF0000;
        return e;
    }

    // ComposeCanvas as a QImage.
    QImage Canvas(const TWallEntry& e, QSize size)
    {
        TPicture canvas = ComposeCanvas(e, Date, size.width(), size.height(),
                                        Dir.File("OriginalPaper.bmp"), Painter);
        return ImageOnRows(canvas).copy();
    }
};

}  // namespace

TEST_F(ComposerQtText, ScheduleTypefacesAreDrawnWithTheIpaFaces)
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

TEST_F(ComposerQtText, CaptionBoldAndItalicAreDrawnAtEverySizeWhereTheFaceHasOnlyRegular)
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
