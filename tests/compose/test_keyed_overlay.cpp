#include "compose/KeyedOverlay.h"

#include <gtest/gtest.h>

#include <QImage>

#include <stdexcept>
#include <string>
#include <vector>

using namespace tokinoe;

namespace {

// Pictures drawn as text, one letter per pixel.
QRgb ColourOf(char c)
{
    switch (c) {
    case '.': return qRgb(90, 90, 90);    // canvas
    case 'k': return qRgb(0, 255, 0);     // the key in the overlays below
    case 'j': return qRgb(0, 255, 1);     // one step from the key in one channel
    case 'a': return qRgb(200, 10, 10);
    case 'b': return qRgb(10, 10, 200);
    default: ADD_FAILURE() << "no colour for '" << c << "'"; return 0;
    }
}

QImage Picture(const std::vector<std::string>& rows, QImage::Format format = QImage::Format_BGR888)
{
    QImage image(static_cast<int>(rows.front().size()), static_cast<int>(rows.size()), format);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, ColourOf(rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]));
    return image;
}

std::vector<std::string> Letters(const QImage& image)
{
    const std::string alphabet = ".kjab";
    std::vector<std::string> rows;
    for (int y = 0; y < image.height(); ++y) {
        std::string row;
        for (int x = 0; x < image.width(); ++x) {
            char letter = '?';
            for (char c : alphabet)
                if (image.pixel(x, y) == ColourOf(c))
                    letter = c;
            row += letter;
        }
        rows.push_back(row);
    }
    return rows;
}

const std::vector<std::string> Canvas = {
    ".....",
    ".....",
    ".....",
    ".....",
};

}  // namespace

TEST(DrawKeyedOverlay, CopiesEveryPixelExceptTheKeyColourCutAtTheCanvas)
{
    struct TCase {
        const char* Name;
        std::vector<std::string> Overlay;
        int X, Y;
        std::vector<std::string> Expected;
    };
    const TCase cases[] = {
        {"key is the bottom-left pixel, wherever else it appears; near-key stays",
         {"akb",
          "kjk",
          "kab"},
         1, 1,
         {".....",
          ".a.b.",
          "..j..",
          "..ab."}},
        {"key taken from the bottom-left, not the top-left",
         {"ab",
          "ba"},
         0, 0,
         {"a....",
          ".a...",
          ".....",
          "....."}},
        {"single-colour overlay leaves the canvas as it was",
         {"bbb",
          "bbb"},
         1, 1, Canvas},
        {"cut at the right and bottom edges",
         {"aab",
          "bab",
          "kba"},
         3, 2,
         {".....",
          ".....",
          "...aa",
          "...ba"}},
        {"exactly covering the canvas",
         {"aaaab",
          "abbbb",
          "abkkb",
          "kaaab"},
         0, 0,
         {"aaaab",
          "abbbb",
          "ab..b",
          ".aaab"}},
        {"X equal to the canvas width copies nothing", {"ab", "ba"}, 5, 0, Canvas},
        {"X beyond the canvas width copies nothing", {"ab", "ba"}, 9, 1, Canvas},
        {"Y equal to the canvas height copies nothing", {"ab", "ba"}, 0, 4, Canvas},
    };
    for (const TCase& c : cases) {
        QImage dest = Picture(Canvas);
        QImage overlay = Picture(c.Overlay);
        DrawKeyedOverlay(dest, c.X, c.Y, overlay);
        EXPECT_EQ(Letters(dest), c.Expected) << c.Name;
        EXPECT_EQ(Letters(overlay), c.Overlay) << c.Name << ": overlay changed";
    }
}

TEST(DrawKeyedOverlay, ConvertsBothPicturesEvenWhenNothingIsCopied)
{
    // An overlay that can hold transparency keeps it, premultiplied, for blending.
    const struct {
        QImage::Format From, To;
    } formats[] = {{QImage::Format_RGB32, QImage::Format_BGR888},
                   {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied}};
    for (const auto& f : formats)
        for (int x : {1, 5}) {
            QImage dest = Picture(Canvas, QImage::Format_RGB32);
            QImage overlay = Picture({"ab", "ba"}, f.From);
            DrawKeyedOverlay(dest, x, 1, overlay);
            EXPECT_EQ(dest.format(), QImage::Format_BGR888);
            EXPECT_EQ(overlay.format(), f.To);
            const std::vector<std::string> drawn = {".....", ".a...", "..a..", "....."};
            EXPECT_EQ(Letters(dest), x == 1 ? drawn : Canvas);
        }
}

TEST(DrawKeyedOverlay, EmptyOverlayDrawsNothing)
{
    QImage dest = Picture(Canvas, QImage::Format_RGB32);
    QImage empty;
    DrawKeyedOverlay(dest, 0, 0, empty);
    EXPECT_EQ(dest.format(), QImage::Format_BGR888);
    EXPECT_EQ(Letters(dest), Canvas);

    std::uint8_t canvas[3 * 4] = {};
    DrawKeyedOverlayRows(canvas, 4, 1, 12, 0, 0, nullptr, 0, 3, 0);
    DrawKeyedOverlayRows(canvas, 4, 1, 12, 0, 0, nullptr, 3, 0, 9);
    EXPECT_EQ(std::vector<std::uint8_t>(canvas, canvas + 12), std::vector<std::uint8_t>(12, 0));
}

TEST(DrawKeyedOverlay, NegativePositionIsARangeErrorBeforeAnyWrite)
{
    QImage dest = Picture(Canvas);
    QImage overlay = Picture({"ab", "ba"});
    EXPECT_THROW(DrawKeyedOverlay(dest, -1, 0, overlay), std::out_of_range);
    EXPECT_THROW(DrawKeyedOverlay(dest, 0, -1, overlay), std::out_of_range);
    EXPECT_EQ(Letters(dest), Canvas);
}

// Canvas rows hold at most 32768 bytes, so columns 0 to 10921.
class WideCanvas : public ::testing::Test {
protected:
    static constexpr int LastColumn = 10921;

    // The canvas letters from column LastColumn - 1 on.
    static std::vector<std::string> Tail(const QImage& dest)
    {
        return Letters(dest.copy(LastColumn - 1, 0, dest.width() - (LastColumn - 1), dest.height()));
    }
};

TEST_F(WideCanvas, WritingPastTheLastColumnFailsAfterThePixelsBeforeIt)
{
    QImage dest(LastColumn + 3, 2, QImage::Format_BGR888);
    dest.fill(ColourOf('.'));
    QImage overlay = Picture({"abab", "kaba"});
    EXPECT_THROW(DrawKeyedOverlay(dest, LastColumn - 1, 0, overlay), std::out_of_range);
    // Row 0 written up to the last column, nothing after: not row 1 either.
    EXPECT_EQ(Tail(dest), (std::vector<std::string>{"ab..", "...."}));
}

TEST_F(WideCanvas, KeyPixelsPastTheLastColumnAreNeverTouched)
{
    QImage dest(LastColumn + 3, 2, QImage::Format_BGR888);
    dest.fill(ColourOf('.'));
    QImage overlay = Picture({"abkk", "bakk"});
    overlay.setPixel(0, 1, ColourOf('k'));  // key: bottom-left
    EXPECT_NO_THROW(DrawKeyedOverlay(dest, LastColumn - 1, 0, overlay));
    EXPECT_EQ(Tail(dest), (std::vector<std::string>{"ab..", ".a.."}));
}

TEST_F(WideCanvas, ACanvasOfExactlyTheLimitTakesOverlaysToItsEdge)
{
    QImage dest(LastColumn + 1, 1, QImage::Format_BGR888);
    dest.fill(ColourOf('.'));
    QImage overlay = Picture({"kabab"});
    EXPECT_NO_THROW(DrawKeyedOverlay(dest, LastColumn - 2, 0, overlay));
    EXPECT_EQ(Tail(dest), (std::vector<std::string>{"ab"}));
}
