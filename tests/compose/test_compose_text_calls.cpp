// The composition without any GUI toolkit: a recording text painter shows
// where captions, their outline ring and the calendar's day ring are asked
// for, and pictures are drawn on our own canvas.
#include "TempDir.h"
#include "compose/BmpWriter.h"
#include "compose/Calendar.h"
#include "compose/Composer.h"
#include "platform/Cp932.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tokinoe;

namespace {

// Every glyph 10 pixels wide, lines 20 high with the baseline 15 down.
class TRecordingPainter final : public TTextPainter {
public:
    struct TText {
        std::string Family;
        int Points;
        int Style;
        int X, Baseline;
        std::uint32_t Color;
        std::string Text;
        bool operator==(const TText&) const = default;
    };
    struct TEllipse {
        double X, Y, Width, Height, Pen;
        std::uint32_t Color;
    };
    std::vector<TText> Texts;
    std::vector<TEllipse> Ellipses;

    TTextExtent Measure(const TFontSpec&, std::string_view text) override
    {
        return {10 * static_cast<int>(text.size()), 20, 15};
    }
    void DrawText(TPicture&, const TFontSpec& font, int x, int baseline, std::uint32_t colorRef,
                  std::string_view text) override
    {
        Texts.push_back({font.Family, font.Points, font.Style, x, baseline, colorRef, std::string(text)});
    }
    void DrawEllipse(TPicture&, double x, double y, double width, double height, double penWidth,
                     std::uint32_t colorRef) override
    {
        Ellipses.push_back({x, y, width, height, penWidth, colorRef});
    }
};

TWallEntry CaptionEntry()
{
    TWallEntry e = DefaultEntry();
    e.Layout = 12;
    e.CaptionText.Assign("abcd");
    e.FontName.Assign(Cp932FromUtf8("ＭＳ 明朝"));
    e.FontSize = 20;
    e.FontStyle = 3;
    e.FontColor = 0x00FFFFFF;
    e.OutlineColor = 0x00123456;
    return e;
}

}  // namespace

TEST(ComposeWithoutToolkit, CaptionIsPlacedByItsMeasureAndOutlinedFirst)
{
    TRecordingPainter painter;
    TWallEntry e = CaptionEntry();
    e.CaptionPos = 8;  // bottom right: 20 from the right, 60 from the bottom
    e.Outline = 1;
    TPicture canvas(300, 200, TPixelFormat::Bgr24);
    ComposePreview(e, {2026, 12, 15}, canvas, painter);
    const int x = 300 - 40 - 20, baseline = 200 - 20 - 60 + 15;
    const std::string family = "ＭＳ 明朝";
    std::vector<TRecordingPainter::TText> expected;
    for (const auto& o : {std::pair{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}})
        expected.push_back({family, 20, 3, x + o.first, baseline + o.second, 0x00123456, "abcd"});
    expected.push_back({family, 20, 3, x, baseline, 0x00FFFFFF, "abcd"});
    EXPECT_EQ(painter.Texts, expected);
    EXPECT_TRUE(painter.Ellipses.empty());

    // Outline counts only when exactly 1; an empty caption asks for nothing.
    for (const std::uint8_t outline : {std::uint8_t{0}, std::uint8_t{2}}) {
        painter.Texts.clear();
        e.Outline = outline;
        ComposePreview(e, {2026, 12, 15}, canvas, painter);
        EXPECT_EQ(painter.Texts, std::vector<TRecordingPainter::TText>{expected.back()}) << int(outline);
    }
    painter.Texts.clear();
    e.CaptionText.Len = 0;
    ComposePreview(e, {2026, 12, 15}, canvas, painter);
    EXPECT_TRUE(painter.Texts.empty());
}

TEST(ComposeWithoutToolkit, DayRingStandsUnderItsDayInTheCalendarGrid)
{
    TRecordingPainter painter;
    TPicture canvas(400, 400, TPixelFormat::Bgr24);
    // 15 December 2026 is a Tuesday (column 2) in the third week row (row 4).
    DrawCalendar(painter, canvas, 0, 1, 1, 2026, 12, 15);
    const TCalendarMetrics m = CalendarMetrics(painter, 1);
    EXPECT_EQ(m.ColumnWidth, 30);
    EXPECT_EQ(m.RowHeight, 30);
    ASSERT_EQ(painter.Ellipses.size(), 1u);
    const auto& ring = painter.Ellipses[0];
    EXPECT_EQ(ring.X, 20 + 2 * 30 + 1);
    EXPECT_EQ(ring.Y, 20 + 4 * 30 + 1);
    EXPECT_EQ(ring.Width, 20);
    EXPECT_EQ(ring.Height, 20);
    EXPECT_EQ(ring.Pen, 2);
    EXPECT_EQ(ring.Color, 0x0000FF00u);
    // The title, seven weekday names and 31 days, each once (no frame in
    // scheme 1), in the calendar's gothic face at 11 points.
    ASSERT_EQ(painter.Texts.size(), 1u + 7 + 31);
    EXPECT_EQ(painter.Texts[0].Text, "2026.12");
    EXPECT_EQ(painter.Texts[0].Family, "ＭＳ ゴシック");
    EXPECT_EQ(painter.Texts[0].Points, 11);
    EXPECT_EQ(painter.Texts[8].Text, "１");
    EXPECT_EQ(painter.Texts.back().Text, "31");

    // No ring for a day outside the month; a framed scheme draws each text nine times.
    painter = {};
    DrawCalendar(painter, canvas, 0, 1, 2, 2026, 11, 31);
    EXPECT_TRUE(painter.Ellipses.empty());
    EXPECT_EQ(painter.Texts.size(), 9u * (1 + 7 + 30));
}

TEST(ComposeWithoutToolkit, WallpaperFileIsTheCanvasAsA24BitBitmap)
{
    test::TempDir dir;
    TPicture tile(3, 2, TPixelFormat::Bgr24);
    tile.Fill(0x0000FF00);
    tile.Row(0)[2] = 255;  // top-left pixel red
    tile.Row(0)[1] = 0;
    SaveBmp24(tile, dir.File("tile.bmp"));
    TWallEntry e = DefaultEntry();
    e.Layout = 2;
    e.ImagePath.Assign(Cp932FromUtf8(dir.File("tile.bmp")));
    TRecordingPainter painter;
    const TPicture canvas = ComposeCanvas(e, {2026, 12, 15}, 7, 5, dir.File("OriginalPaper.bmp"), painter);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            const std::uint8_t* p = canvas.Row(y) + 3 * x;
            const bool red = x % 3 == 0 && y % 2 == 0;
            EXPECT_EQ(p[2], red ? 255 : 0) << x << "," << y;
            EXPECT_EQ(p[1], red ? 0 : 255) << x << "," << y;
        }
    ComposeWallpaperFile(e, {2026, 12, 15}, 7, 5, dir.File("OriginalPaper.bmp"), painter);
    const std::vector<unsigned char> bytes = EncodeBmp24(canvas);
    EXPECT_EQ(dir.Read("OriginalPaper.bmp"), std::string(bytes.begin(), bytes.end()));
    // A 32-bit picture is no bitmap of ours.
    EXPECT_THROW(EncodeBmp24(TPicture(2, 2, TPixelFormat::Bgra32Premultiplied)), std::invalid_argument);
}
