/*
 * Drives DrawKeyedOverlay with small pictures written as text and compares the resulting canvas
 * with text again. Picture and Filled build the inputs through ColourOf, and Letters reads pixels
 * back through the same table, so a colour has to be in both ColourOf and the alphabet of Letters
 * to survive the round trip. The first tests cover the key rule, cutting, formats and refused
 * positions on a 5 by 4 canvas. The WideCanvas tests place overlays around the last addressable
 * column and look only at the right-hand end of the rows.
 */
#include "compose/KeyedOverlay.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace tokinoe;

namespace {

// Pictures drawn as text, one letter per pixel; colours 0x00BBGGRR.
std::uint32_t ColourOf(char c)
{
    // Red sits in the low byte, so 'a' (0x0A0AC8) is mostly red and 'b' mostly blue. 'j' differs
    // from 'k' by 1 in blue alone, which exposes a key comparison that is not exact.
    switch (c) {
    case '.': return 0x5A5A5A;  // canvas
    case 'k': return 0x00FF00;  // the key in the overlays below
    case 'j': return 0x01FF00;  // one step from the key in one channel
    case 'a': return 0x0A0AC8;
    case 'b': return 0xC80A0A;
    // ADD_FAILURE marks the test failed but does not leave the function, so a value must still be
    // returned. Black belongs to no letter and reads back as '?'.
    default: ADD_FAILURE() << "no colour for '" << c << "'"; return 0;
    }
}

void Put(TPicture& picture, int x, int y, char c)
{
    std::uint8_t* p = picture.Row(y) + x * picture.BytesPerPixel();
    const std::uint32_t ref = ColourOf(c);
    // Pixels are stored blue first, the reverse of the packed value: 'a' becomes the bytes 0A 0A
    // C8.
    p[0] = std::uint8_t(ref >> 16), p[1] = std::uint8_t(ref >> 8), p[2] = std::uint8_t(ref);
    // At full opacity premultiplied and plain colour bytes are equal, so the three bytes above are
    // right for both formats.
    if (picture.HasAlpha())
        p[3] = 255;
}

TPicture Picture(const std::vector<std::string>& rows, TPixelFormat format = TPixelFormat::Bgr24)
{
    // The first row sets the width. Rows must not be empty as a list, and no later row may be
    // shorter, because the indexing below is unchecked.
    TPicture image(static_cast<int>(rows.front().size()), static_cast<int>(rows.size()), format);
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            Put(image, x, y, rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
    return image;
}

// The letters of columns from `fromColumn` on.
std::vector<std::string> Letters(const TPicture& image, int fromColumn = 0)
{
    const std::string alphabet = ".kjab";
    std::vector<std::string> rows;
    for (int y = 0; y < image.Height(); ++y) {
        std::string row;
        for (int x = fromColumn; x < image.Width(); ++x) {
            const std::uint8_t* p = image.Row(y) + x * image.BytesPerPixel();
            const std::uint32_t ref = p[2] | p[1] << 8 | std::uint32_t(p[0]) << 16;
            // Stays '?' for a colour outside the alphabet or an alpha other than 255, so a stray
            // or blended pixel shows up as a mismatch instead of passing for a letter.
            char letter = '?';
            for (char c : alphabet)
                if (ref == ColourOf(c) && (!image.HasAlpha() || p[3] == 255))
                    letter = c;
            row += letter;
        }
        rows.push_back(row);
    }
    return rows;
}

// Takes a size instead of text, for canvases thousands of pixels wide.
TPicture Filled(int width, int height, char c)
{
    TPicture picture(width, height, TPixelFormat::Bgr24);
    picture.Fill(ColourOf(c));
    return picture;
}

// The cases below depend on this size: X 5 and Y 4 are the first positions fully outside it.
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
    // In the cut case, the overlay at 3, 2 has only two columns and two rows inside the canvas.
    // Its key 'k' lies in the third row, off the canvas, and must still be used: taking 'b' from
    // the last visible row would drop the 'b' pixels that Expected shows.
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
        // A new canvas for each case, so pixels drawn by one case cannot satisfy the next.
        TPicture dest = Picture(Canvas);
        const TPicture overlay = Picture(c.Overlay);
        DrawKeyedOverlay(dest, c.X, c.Y, overlay);
        EXPECT_EQ(Letters(dest), c.Expected) << c.Name;
        EXPECT_EQ(Letters(overlay), c.Overlay) << c.Name << ": overlay changed";
    }
}

TEST(DrawKeyedOverlay, DrawsEitherPictureFormatAndLeavesBothFormatsAlone)
{
    // An overlay that holds transparency keeps it, premultiplied, for blending.
    for (const TPixelFormat format : {TPixelFormat::Bgr24, TPixelFormat::Bgra32Premultiplied})
        for (int x : {1, 5}) {
            // X 1 draws inside the canvas and X 5 starts just past it, so the formats are checked
            // both with and without pixels to copy.
            TPicture dest = Picture(Canvas);
            const TPicture overlay = Picture({"ab", "ba"}, format);
            DrawKeyedOverlay(dest, x, 1, overlay);
            EXPECT_EQ(dest.Format(), TPixelFormat::Bgr24);
            EXPECT_EQ(overlay.Format(), format);
            // The bottom-left 'b' is the key, which leaves only the two 'a' pixels on the
            // diagonal.
            const std::vector<std::string> drawn = {".....", ".a...", "..a..", "....."};
            EXPECT_EQ(Letters(dest), x == 1 ? drawn : Canvas);
        }
    // The canvas must be 24-bit.
    TPicture deep = Picture(Canvas, TPixelFormat::Bgra32Premultiplied);
    EXPECT_THROW(DrawKeyedOverlay(deep, 0, 0, Picture({"ab", "ba"})), std::invalid_argument);
}

TEST(DrawKeyedOverlay, EmptyOverlayDrawsNothing)
{
    TPicture dest = Picture(Canvas);
    const TPicture empty;
    DrawKeyedOverlay(dest, 0, 0, empty);
    EXPECT_EQ(dest.Format(), TPixelFormat::Bgr24);
    EXPECT_EQ(Letters(dest), Canvas);

    std::uint8_t canvas[3 * 4] = {};
    // With a null source, a zero width or a zero height has to end the call before the key pixel
    // is looked up.
    DrawKeyedOverlayRows(canvas, 4, 1, 12, 0, 0, nullptr, 0, 3, 0);
    DrawKeyedOverlayRows(canvas, 4, 1, 12, 0, 0, nullptr, 3, 0, 9);
    EXPECT_EQ(std::vector<std::uint8_t>(canvas, canvas + 12), std::vector<std::uint8_t>(12, 0));
}

TEST(DrawKeyedOverlay, NegativePositionIsARangeErrorBeforeAnyWrite)
{
    TPicture dest = Picture(Canvas);
    const TPicture overlay = Picture({"ab", "ba"});
    EXPECT_THROW(DrawKeyedOverlay(dest, -1, 0, overlay), std::out_of_range);
    EXPECT_THROW(DrawKeyedOverlay(dest, 0, -1, overlay), std::out_of_range);
    // One check serves both calls, since they share the canvas and neither may have changed it.
    EXPECT_EQ(Letters(dest), Canvas);
}

// Canvas rows hold at most 32768 bytes, so columns 0 to 10921.
class WideCanvas : public ::testing::Test {
protected:
    // A pixel takes 3 bytes, so this column ends at byte 10922 * 3 = 32766. One more pixel would
    // need 32769 bytes, over the limit.
    static constexpr int LastColumn = 10921;

    // The canvas letters from column LastColumn - 1 on.
    static std::vector<std::string> Tail(const TPicture& dest) { return Letters(dest, LastColumn - 1); }
};

TEST_F(WideCanvas, WritingPastTheLastColumnFailsAfterThePixelsBeforeIt)
{
    // The canvas itself has two columns past the limit, so its own width does not cut the overlay
    // there.
    TPicture dest = Filled(LastColumn + 3, 2, '.');
    const TPicture overlay = Picture({"abab", "kaba"});
    // 'a' and 'b' land in columns 10920 and 10921. The next 'a' is not the key and would go to
    // 10922, which raises the error.
    EXPECT_THROW(DrawKeyedOverlay(dest, LastColumn - 1, 0, overlay), std::out_of_range);
    // Row 0 written up to the last column, nothing after: not row 1 either.
    EXPECT_EQ(Tail(dest), (std::vector<std::string>{"ab..", "...."}));
}

TEST_F(WideCanvas, KeyPixelsPastTheLastColumnAreNeverTouched)
{
    TPicture dest = Filled(LastColumn + 3, 2, '.');
    TPicture overlay = Picture({"abkk", "bakk"});
    // The bottom row becomes "kakk", so the overlay's last two columns hold nothing but the key.
    // They fall on columns 10922 and 10923 and must be skipped without a range error.
    Put(overlay, 0, 1, 'k');  // key: bottom-left
    EXPECT_NO_THROW(DrawKeyedOverlay(dest, LastColumn - 1, 0, overlay));
    EXPECT_EQ(Tail(dest), (std::vector<std::string>{"ab..", ".a.."}));
}

TEST_F(WideCanvas, ACanvasOfExactlyTheLimitTakesOverlaysToItsEdge)
{
    TPicture dest = Filled(LastColumn + 1, 1, '.');
    const TPicture overlay = Picture({"kabab"});
    // The overlay starts at column 10919 and its last two pixels lie beyond the canvas. They are
    // cut by the canvas width first, so the column limit is not reached and nothing is thrown.
    EXPECT_NO_THROW(DrawKeyedOverlay(dest, LastColumn - 2, 0, overlay));
    EXPECT_EQ(Tail(dest), (std::vector<std::string>{"ab"}));
}
