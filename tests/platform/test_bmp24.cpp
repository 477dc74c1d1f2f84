// The wallpapers' 24-bit BMP files: what the writer makes, byte for byte,
// and what the reader takes back or refuses, on both systems.
#include "platform/Bmp24.h"

#include "BmpFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tokinoe::platform;
using tokinoe::test::Bmp24;
using tokinoe::test::TempDir;
using tokinoe::test::TRgb;

namespace {

// Column x of row y from the top, as blue, green, red.
TRgb Colour(int x, int y)
{
    return TRgb{static_cast<std::uint8_t>(200 + x), static_cast<std::uint8_t>(100 + y),
                static_cast<std::uint8_t>(10 * x + y)};
}

// Rows of width x height pixels, top first, `stride` bytes apart; the bytes
// past each row are 0xEE, which no file may show.
std::vector<std::uint8_t> Rows(int width, int height, int stride)
{
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(stride) * height, 0xEE);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const TRgb c = Colour(x, y);
            std::uint8_t* p = &rows[static_cast<std::size_t>(y) * stride + 3 * x];
            p[0] = c.B;
            p[1] = c.G;
            p[2] = c.R;
        }
    return rows;
}

}  // namespace

// The header in full for a 3 x 2 picture (rows padded from 9 to 12 bytes),
// and the same file from the padded path, the straight path and the tests'
// own writer.
TEST(Bmp24Writer, WritesTheOneLayoutWithZeroPadding)
{
    const std::vector<std::uint8_t> rows = Rows(3, 2, 16);
    const std::vector<unsigned char> bytes = EncodeBmp24(rows.data(), 3, 2, 16);
    const std::vector<unsigned char> header = {
        'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header: size 78, pixels at 54
        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0,             // info header, 3 x 2, bottom-up
        1, 0, 24, 0, 0, 0, 0, 0, 24, 0, 0, 0,            // one plane, 24 bits, no compression, 24 bytes
        0xC4, 0x0E, 0, 0, 0xC4, 0x0E, 0, 0,              // 96 dpi
        0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(bytes.size(), 78u);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 54), header);
    // The pixels bottom row first, the padding zero (the tests' own writer
    // leaves the resolution out of its header).
    EXPECT_EQ(std::string(bytes.begin() + 54, bytes.end()), Bmp24(3, 2, Colour).substr(54));

    const TBmp24Layout layout = Bmp24Layout(3, 2);
    EXPECT_EQ(layout.HeaderBytes, 54u);
    EXPECT_EQ(layout.RowBytes, 12u);
    EXPECT_EQ(layout.FileBytes, 78u);
    std::vector<std::uint8_t> own(54, 0xEE);
    WriteBmp24Header(own.data(), 3, 2);
    EXPECT_EQ(own, header);

    TempDir dir;
    SaveBmp24(rows.data(), 3, 2, 16, dir.File("padded.bmp"));
    EXPECT_EQ(dir.Read("padded.bmp"), std::string(bytes.begin(), bytes.end()));
    // Width 4 needs no padding: its rows go to the file as they are.
    const std::vector<std::uint8_t> straight = Rows(4, 3, 12);
    const std::vector<unsigned char> encoded = EncodeBmp24(straight.data(), 4, 3, 12);
    SaveBmp24(straight.data(), 4, 3, 12, dir.File("straight.bmp"));
    EXPECT_EQ(dir.Read("straight.bmp"), std::string(encoded.begin(), encoded.end()));
    EXPECT_EQ(dir.Read("straight.bmp").substr(54), Bmp24(4, 3, Colour).substr(54));
    TBmp24 back;
    ASSERT_TRUE(ReadBmp24(dir.File("straight.bmp"), back));
    EXPECT_EQ(back.Bgr, std::vector<std::uint8_t>(straight.begin(), straight.end()));

    EXPECT_THROW(Bmp24Layout(40000, 40000), std::length_error);
}

TEST(Bmp24Reader, ReadsRowsTopDownWithoutPadding)
{
    TempDir dir;
    // Width 3: 9 bytes a row, padded to 12 in the file.
    dir.Write("a.bmp", Bmp24(3, 2, [](int x, int y) {
                  return TRgb{static_cast<std::uint8_t>(10 * x + y), static_cast<std::uint8_t>(100 + y),
                              static_cast<std::uint8_t>(200 + x)};
              }));
    TBmp24 image;
    ASSERT_TRUE(ReadBmp24(dir.File("a.bmp"), image));
    EXPECT_EQ(image.Width, 3);
    EXPECT_EQ(image.Height, 2);
    const std::vector<std::uint8_t> expected = {200, 100, 0,  201, 100, 10, 202, 100, 20,
                                                200, 101, 1,  201, 101, 11, 202, 101, 21};
    EXPECT_EQ(image.Bgr, expected);
}

TEST(Bmp24Reader, ReadsAPictureOfManyReadsWhole)
{
    // 1282 x 700: rows padded, the pixels read in several pieces.
    const auto colour = [](int x, int y) {
        return TRgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x ^ y)};
    };
    TempDir dir;
    dir.Write("a.bmp", Bmp24(1282, 700, colour));
    TBmp24 image;
    ASSERT_TRUE(ReadBmp24(dir.File("a.bmp"), image));
    ASSERT_EQ(image.Bgr.size(), std::size_t{1282} * 700 * 3);
    int wrong = 0;
    for (int y = 0; y < 700; ++y)
        for (int x = 0; x < 1282; ++x) {
            const TRgb c = colour(x, y);
            const std::uint8_t* p = &image.Bgr[(std::size_t(y) * 1282 + std::size_t(x)) * 3];
            wrong += p[0] != c.B || p[1] != c.G || p[2] != c.R;
        }
    EXPECT_EQ(wrong, 0);
}

TEST(Bmp24Reader, RefusesEveryOtherLayoutSayingWhy)
{
    const std::string good = Bmp24(4, 4, [](int, int) { return TRgb{1, 2, 3}; });
    auto patched = [&](std::size_t at, std::initializer_list<unsigned char> bytes) {
        std::string b = good;
        for (const unsigned char v : bytes)
            b[at++] = static_cast<char>(v);
        return b;
    };
    const struct {
        std::string Bytes;
        const char* Why;
    } cases[] = {
        {"", "shorter than its header"},
        {patched(0, {'P', 'K'}), "no BM signature"},
        {patched(14, {124}), "info header of 124 bytes"},
        {patched(10, {138}), "pixels at offset 138"},
        {patched(28, {32}), "32 bits per pixel"},
        {patched(28, {8}), "8 bits per pixel"},
        {patched(30, {1}), "compression 1"},
        {patched(22, {0xFC, 0xFF, 0xFF, 0xFF}), "top-down"},
        {patched(18, {0, 0, 0, 0}), "size 0x4"},
        {patched(18, {0x00, 0x80, 0, 0}), "size 32768x4"},
        {good.substr(0, good.size() - 1), "ends inside the pixels"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        dir.Write("bad.bmp", c.Bytes);
        TBmp24 image;
        const TResult result = ReadBmp24(dir.File("bad.bmp"), image);
        EXPECT_FALSE(result) << c.Why;
        EXPECT_NE(result.Message.find(c.Why), std::string::npos) << result.Message;
    }
    TBmp24 image;
    EXPECT_FALSE(ReadBmp24(dir.File("missing.bmp"), image));
}
