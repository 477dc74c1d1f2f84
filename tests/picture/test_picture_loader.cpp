// The picture loader without any GUI toolkit: BMP of every depth and
// coding, JPEG and PNG (where the library reads them with libjpeg-turbo and
// libpng, whose encoders write the fixtures; on Windows the system decodes
// them), the public suites of files, and the resampling of pictures read by
// rows, and what a JPEG or PNG may cost to decode. Checks against Qt's own
// readers, the kinds that Qt decodes (GIF, WebP) and their cost are in
// test_picture_loader_qt.
#include "PictureLoaderFixtures.h"

#include "ExifFixture.h"
#include "PngFile.h"
#include "SystemDecoders.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace tokinoe;
using namespace tokinoe::test::picture_loader;
using tokinoe::test::ExifApp1;
using tokinoe::test::PixelAt;
using tokinoe::test::PngRgba;
using tokinoe::test::TColor;
using tokinoe::test::TempDir;

namespace {

class SystemDecoders : public ::testing::Environment {
public:
    void SetUp() override { test::UseSystemDecoders(); }
};
[[maybe_unused]] ::testing::Environment* const Decoders =
    ::testing::AddGlobalTestEnvironment(new SystemDecoders);

std::string ReadFile(const std::string& path)
{
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A binary PPM (P6, 8 bits) as a 24-bit picture; a null one when the file is
// not one.
[[maybe_unused]] TPicture ReadPpm(const std::string& path)
{
    const std::string bytes = ReadFile(path);
    std::size_t at = 0;
    auto field = [&]() {
        while (at < bytes.size()) {
            if (bytes[at] == '#')
                while (at < bytes.size() && bytes[at] != '\n')
                    ++at;
            else if (std::isspace(static_cast<unsigned char>(bytes[at])))
                ++at;
            else
                break;
        }
        std::string token;
        while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at])))
            token += bytes[at++];
        return token;
    };
    if (field() != "P6")
        return {};
    const int width = std::stoi(field()), height = std::stoi(field());
    if (field() != "255")
        return {};
    ++at;  // the one white-space character before the samples
    if (bytes.size() - at < std::size_t(width) * 3 * std::size_t(height))
        return {};
    TPicture picture(width, height, TPixelFormat::Bgr24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, at += 3)
            test::SetPixel(picture, x, y,
                           {std::uint8_t(bytes[at]), std::uint8_t(bytes[at + 1]), std::uint8_t(bytes[at + 2])});
    return picture;
}

// ------------------------------------------------------------------- BMP tests

class BmpVariant : public ::testing::TestWithParam<TBmpSpec> {};

TEST_P(BmpVariant, DecodesEveryPixelExactly)
{
    const TBmpSpec& shape = GetParam();
    TempDir dir;
    dir.Write("p.bmp", MakeBmp(shape, BmpPicture));
    const TPicture image = LoadPicture(dir.File("p.bmp"));
    EXPECT_EQ(image.Format(), TPixelFormat::Bgr24);
    ExpectPixels(image, shape.Bits == 1 ? InTwoColours(BmpPicture) : BmpPicture);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, BmpVariant,
    ::testing::Values(TBmpSpec{"pal1", 1, 0, {}, false, 40},
                      TBmpSpec{"pal4", 4, 0, {}, false, 40},
                      TBmpSpec{"pal8", 8, 0, {}, false, 40},
                      TBmpSpec{"pal8TopDown", 8, 0, {}, true, 40},
                      TBmpSpec{"pal8Os2", 8, 0, {}, false, 12},
                      TBmpSpec{"rgb16Default555", 16, 0, {}, false, 40},
                      TBmpSpec{"rgb16BitFields565", 16, 3, {0xF800, 0x07E0, 0x001F}, false, 40},
                      TBmpSpec{"rgb16BitFields555TopDown", 16, 3, {0x7C00, 0x03E0, 0x001F}, true, 40},
                      TBmpSpec{"rgb24", 24, 0, {}, false, 40},
                      TBmpSpec{"rgb24TopDown", 24, 0, {}, true, 40},
                      TBmpSpec{"rgb32Default", 32, 0, {}, false, 40},
                      TBmpSpec{"rgb32BitFieldsRgbOrder", 32, 3, {0xFF, 0xFF00, 0xFF0000}, false, 40},
                      TBmpSpec{"rgb32BitFieldsHighBitsV5", 32, 3, {0xFF000000, 0xFF0000, 0xFF00}, false, 124},
                      // 26 bits of red: times 255 it no longer fits 32 bits.
                      TBmpSpec{"rgb32BitFieldsWideRed", 32, 3, {0x03FFFFFF, 0x1C000000, 0xE0000000}, false, 40}),
    [](const ::testing::TestParamInfo<TBmpSpec>& p) { return std::string(p.param.Name); });


class BmpRle : public ::testing::TestWithParam<TRleSpec> {};

TEST_P(BmpRle, DecodesRunsLiteralsDeltasAndEarlyEnds)
{
    TempDir dir;
    dir.Write("p.bmp", MakeRleBmp(GetParam()));
    ExpectPixels(LoadPicture(dir.File("p.bmp")), GetParam().Picture);
}

INSTANTIATE_TEST_SUITE_P(Windows, BmpRle, ::testing::Values(Rle8, Rle4),
                         [](const ::testing::TestParamInfo<TRleSpec>& p) {
                             return std::string(p.param.Name);
                         });

TEST(BmpErrors, DamagedOrHostileFilesAreRefusedNamingTheFile)
{
    TempDir dir;
    const std::string rgb24 = MakeBmp({"", 24, 0, {}, false, 40}, BmpPicture);
    std::string rle8 = MakeRleBmp(Rle8);
    struct TCase {
        const char* Name;
        std::string Bytes;
        const char* Mentions;  // part of the reason, or ""
    } cases[] = {
        {"cut in the pixels", rgb24.substr(0, rgb24.size() - 10), "途中で切れて"},
        {"cut in the header", rgb24.substr(0, 30), "途中で切れて"},
        {"rle without its end code", rle8.substr(0, rle8.size() - 8), "途中で切れて"},
        {"rle run past the row",
         BmpHeaders(6, 4, 8, 1, nullptr, 40, 4) + Bytes({0x07, 0x01, 0x00, 0x01}), ""},
        {"rle delta past the picture",
         BmpHeaders(6, 4, 8, 1, nullptr, 40, 6) + Bytes({0x00, 0x02, 0x00, 0x05, 0x00, 0x01}), ""},
        {"header claims 20000 x 20000", BmpHeaders(20000, 20000, 24, 0, nullptr, 40, 0), "20000×20000"},
        {"top-down 17000 rows", BmpHeaders(4, -17000, 24, 0, nullptr, 40, 0), "4×17000"},
        {"not a bitmap", "GIF89a" + rgb24.substr(6), ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        dir.Write("bad.bmp", c.Bytes);
        const std::string message = ErrorOf([&] { LoadPicture(dir.File("bad.bmp")); });
        EXPECT_NE(message.find(dir.File("bad.bmp")), std::string::npos) << message;
        EXPECT_NE(message.find(c.Mentions), std::string::npos) << message;
    }
}


#ifdef TOKINOE_TEST_LIBJPEG
// ------------------------------------------------------------------ JPEG tests

TEST(Jpeg, EveryCodingDecodesToItsColours)
{
    const struct {
        const char* Name;
        TJpegKind Kind;
        std::vector<std::string> Blocks;
    } cases[] = {
        {"baseline", TJpegKind::Colour, {"RGB", "YCM"}},
        {"progressive", TJpegKind::Progressive, {"RGB", "YCM"}},
        {"greyscale", TJpegKind::Grey, {"KWK", "WKW"}},
        {"Adobe CMYK", TJpegKind::Cmyk, {"RGB", "YCM"}},
        {"Adobe YCCK", TJpegKind::Ycck, {"RGB", "YCM"}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TJpegShape shape;
        shape.Kind = c.Kind;
        shape.Blocks = c.Blocks;
        dir.Write("p.jpg", MakeJpeg(shape));
        const TPicture image = LoadPicture(dir.File("p.jpg"));
        EXPECT_EQ(image.Format(), TPixelFormat::Bgr24);
        ExpectBlocks(image, c.Blocks, 16, 6);
    }
}

TEST(Jpeg, ExifOrientationStandsThePictureUpright)
{
    // The stored picture is "RGB" over "YCM"; each row below is what the
    // viewer must see, read from the tag's meaning (where row 0 and column 0
    // of the stored picture belong).
    const std::vector<std::string> expected[9] = {
        {},
        {"RGB", "YCM"},        // 1 as stored
        {"BGR", "MCY"},        // 2 mirrored left to right
        {"MCY", "BGR"},        // 3 turned half round
        {"YCM", "RGB"},        // 4 mirrored top to bottom
        {"RY", "GC", "BM"},    // 5 transposed
        {"YR", "CG", "MB"},    // 6 turned a quarter clockwise
        {"MB", "CG", "YR"},    // 7 transversed
        {"BM", "GC", "RY"},    // 8 turned a quarter anticlockwise
    };
    TempDir dir;
    for (int orientation = 1; orientation <= 8; ++orientation)
        for (bool bigEndian : {false, true}) {
            SCOPED_TRACE(testing::Message() << "orientation " << orientation << (bigEndian ? " MM" : " II"));
            // 40 rows: the decoder's strips of rows do not divide them evenly.
            TJpegShape shape;
            shape.Width = 60;
            shape.Height = 40;
            shape.App1 = ExifApp1(orientation, bigEndian);
            dir.Write("p.jpeg", MakeJpeg(shape));
            ExpectBlocks(LoadPicture(dir.File("p.jpeg")), expected[orientation], 20, 6);
        }
}

TEST(Jpeg, MalformedExifIsIgnoredNotTrusted)
{
    const std::string good = ExifApp1(6, false);
    auto patched = [&](std::size_t at, std::string bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    // Offsets: TIFF header at 6, IFD0 offset at 10, IFD0 count at 14, the
    // orientation entry at 28 (type at 30, count at 32, value at 36).
    const struct {
        const char* Name;
        std::string App1;
    } cases[] = {
        {"IFD0 past the marker", patched(10, std::string("\xF0\xFF\x00\x00", 4))},
        {"IFD0 at the last byte", patched(10, std::string("\x1F\x00\x00\x00", 4))},
        {"entry count past the marker", patched(14, std::string("\xFF\xFF", 2))},
        {"cut inside the orientation entry", good.substr(0, 34)},
        {"orientation as a LONG", patched(30, std::string("\x04\x00", 2))},
        {"orientation 9", patched(36, std::string("\x09\x00", 2))},
        {"orientation 0", patched(36, std::string("\x00\x00", 2))},
        {"bad byte order mark", patched(6, "IM")},
        {"not Exif", patched(0, "Exig")},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TJpegShape shape;
        shape.App1 = c.App1;
        dir.Write("p.jpg", MakeJpeg(shape));
        ExpectBlocks(LoadPicture(dir.File("p.jpg")), {"RGB", "YCM"}, 16, 6);
    }
}

TEST(Jpeg, DamagedOrOversizedFilesAreRefusedNamingTheFile)
{
    TempDir dir;
    TJpegShape shape;
    shape.Width = 64;
    shape.Height = 64;
    shape.Blocks = {"RG", "BY"};
    const std::string good = MakeJpeg(shape);
    // The frame header: FF C0, length, precision, then height and width.
    const std::size_t sof = good.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    std::string huge = good;
    huge.replace(sof + 5, 4, std::string("\x4E\x20\x4E\x20", 4));  // 20000 x 20000
    std::string wide = good;
    wide.replace(sof + 7, 2, std::string("\x40\x01", 2));  // 16385 wide
    // A run of 0xFF bytes inside the entropy-coded data, past the scan
    // header (14 bytes for three components), reads as stray markers.
    const std::size_t scan = good.find("\xFF\xDA") + 14;
    ASSERT_LT(scan + 40, good.size() - 2);
    std::string corrupt = good;
    corrupt.replace(scan + 8, 32, std::string(32, '\xFF'));

    const struct {
        const char* Name;
        std::string Bytes;
        const char* Mentions;
    } cases[] = {
        {"cut in half", good.substr(0, good.size() / 2), "Premature end"},
        {"cut before the scan", good.substr(0, sof + 20), ""},
        {"corrupt scan data", corrupt, ""},
        {"header claims 20000 x 20000", huge, "20000×20000"},
        {"header claims 16385 wide", wide, "16385×64"},
        {"empty", "", "空"},
        {"a bitmap named .jpg", MakeBmp({"", 24, 0, {}, false, 40}, BmpPicture), "Not a JPEG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        dir.Write("bad.jpg", c.Bytes);
        const std::string message = ErrorOf([&] { LoadPicture(dir.File("bad.jpg")); });
        EXPECT_NE(message.find(dir.File("bad.jpg")), std::string::npos) << message;
        EXPECT_NE(message.find(c.Mentions), std::string::npos) << message;
    }
}

TEST(Jpeg, PicturesAtTheSideLimitLoad)
{
    TempDir dir;
    TJpegShape shape;
    shape.Width = MaxPictureSide;
    shape.Height = 8;
    shape.Blocks = {"RGBY"};
    dir.Write("wide.jpg", MakeJpeg(shape));
    const TPicture image = LoadPicture(dir.File("wide.jpg"));
    ASSERT_EQ(SidesOf(image), (std::pair{MaxPictureSide, 8}));
    // The middle of each quarter.
    for (int q = 0; q < 4; ++q) {
        const TRgb want = Colours().at("RGBY"[q]);
        const TColor got = PixelAt(image, q * MaxPictureSide / 4 + MaxPictureSide / 8, 4);
        EXPECT_NEAR(got.R, want.R, 8) << "quarter " << q;
        EXPECT_NEAR(got.G, want.G, 8) << "quarter " << q;
        EXPECT_NEAR(got.B, want.B, 8) << "quarter " << q;
    }
}

TEST(JpegScaled, PicksTheSmallestScaleThatStillCoversTheMinimum)
{
    const struct {
        int Orientation;
        int MinWidth, MinHeight;
        int Width, Height;  // expected, as displayed
    } cases[] = {
        {1, 60, 60, 101, 76},      // 1/8 of 801 x 601, sides rounded up
        {1, 101, 76, 101, 76},     // exactly 1/8
        {1, 102, 1, 201, 151},     // one more pixel needs 1/4
        {1, 1, 151, 201, 151},
        {1, 1, 152, 401, 301},     // 1/2
        {1, 402, 1, 801, 601},     // whole
        {1, 5000, 5000, 801, 601}, // smaller than asked: whole
        {1, 0, 0, 101, 76},
        {6, 76, 101, 76, 101},     // turned: the stored height becomes the width
        {6, 101, 76, 151, 201},
        {8, 77, 1, 151, 201},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.Orientation << " at least "
                                        << c.MinWidth << "x" << c.MinHeight);
        TJpegShape shape;
        shape.Width = 801;
        shape.Height = 601;
        shape.Blocks = {"RG", "BY"};
        shape.App1 = ExifApp1(c.Orientation, true);
        dir.Write("p.jpg", MakeJpeg(shape));
        const TPicture image = LoadPictureScaled(dir.File("p.jpg"), c.MinWidth, c.MinHeight);
        EXPECT_EQ(image.Width(), c.Width);
        EXPECT_EQ(image.Height(), c.Height);
    }
}

TEST(JpegScaled, ScaledPictureKeepsItsContentAndOrientation)
{
    TempDir dir;
    TJpegShape shape;
    shape.Width = 256;
    shape.Height = 128;
    shape.Blocks = {"RGBY"};
    shape.App1 = ExifApp1(8, false);
    dir.Write("p.jpg", MakeJpeg(shape));
    // 1/8 turned anticlockwise: 16 x 32, the last block on top.
    ExpectBlocks(LoadPictureScaled(dir.File("p.jpg"), 10, 10), {"YY", "BB", "GG", "RR"}, 8, 8);
}

#endif  // TOKINOE_TEST_LIBJPEG

// ------------------------------------------------------------ names and kinds

TEST(PictureKinds, ExtensionChoosesTheDecoderInAnyLetterCase)
{
    TempDir dir;
    const std::string bmp = MakeBmp({"", 24, 0, {}, false, 40}, BmpPicture);
    // A JPEG of the public suite, which every system's decoder reads.
    const std::string jpeg = ReadFile(TestData("libjpeg-turbo/testorig.jpg"));
    const struct {
        const char* Name;
        bool IsBmp;
    } cases[] = {{"a.BMP", true},  {"b.Bmp", true},   {"c.JPG", false},
                 {"d.JpEg", false}, {"e.jpeg", false}, {"f.jpg.bmp", true}};
    for (const auto& [name, isBmp] : cases) {
        SCOPED_TRACE(name);
        dir.Write(name, isBmp ? bmp : jpeg);
        const TPicture image = LoadPicture(dir.File(name));
        EXPECT_EQ(SidesOf(image), (isBmp ? std::pair{5, 3} : std::pair{227, 149}));
    }
}

TEST(PictureKinds, UnknownExtensionsAndMissingFilesAreErrorsNamingTheFile)
{
    TempDir dir;
    const std::string bmp = MakeBmp({"", 24, 0, {}, false, 40}, BmpPicture);
    for (const char* name : {"p.tif", "p.bmpx", "p", "p.", "bmp", "写真.txt"}) {
        SCOPED_TRACE(name);
        dir.Write(name, bmp);
        const std::string message = ErrorOf([&] { LoadPicture(dir.File(name)); });
        EXPECT_NE(message.find(dir.File(name)), std::string::npos) << message;
    }
    for (const char* name : {"none.bmp", "none.jpg", "none.png", "無い.jpeg"}) {
        SCOPED_TRACE(name);
        const std::string message = ErrorOf([&] { LoadPictureScaled(dir.File(name), 60, 60); });
        EXPECT_NE(message.find(dir.File(name)), std::string::npos) << message;
    }
}

TEST(PictureKinds, TransparencyOfAPngIsKept)
{
    TempDir dir;
    dir.Write("p.png", PngRgba(2, 1, [](int x, int) {
                  return x == 0 ? TColor{255, 0, 0} : TColor{0, 0, 0, 0};
              }));
    const TPicture image = LoadPicture(dir.File("p.png"));
    EXPECT_EQ(image.Format(), TPixelFormat::Bgra32Premultiplied);
    EXPECT_EQ(PixelAt(image, 0, 0), (TColor{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(image, 1, 0).A, 0);
}

TEST(PictureKinds, OversizedPngHeaderIsRefused)
{
    std::string png = PngRgba(2, 2, [](int, int) { return TColor{255, 0, 0}; });
    // IHDR's width and height follow the signature, length and type.
    png.replace(16, 8, std::string("\x00\x00\x4E\x20\x00\x00\x4E\x20", 8));
    // A correct checksum, so only the size can be the reason for refusal.
    std::uint32_t crc = 0xFFFFFFFF;
    for (int i = 12; i < 29; ++i) {
        crc ^= std::uint8_t(png[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    crc ^= 0xFFFFFFFF;
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char(crc >> (24 - 8 * i));
    TempDir dir;
    dir.Write("big.png", png);
    EXPECT_NE(ErrorOf([&] { LoadPicture(dir.File("big.png")); }).find("20000×20000"), std::string::npos);
}

#ifdef TOKINOE_TEST_LIBPNG
// ------------------------------------------------------------------------ PNG

TEST(PngErrors, DamagedFilesAreRefusedWithLibpngsReason)
{
    const std::string good = MakePng({"", PNG_COLOR_TYPE_RGB, 8, false, false});
    const std::size_t idat = good.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    std::string badCrc = good;
    badCrc[idat + 6] = char(badCrc[idat + 6] ^ 0x55);
    const struct {
        const char* Name;
        std::string Bytes;
        const char* Mentions;
    } cases[] = {
        {"cut inside the pixels", good.substr(0, idat + 10), "切れて"},
        {"pixel data changed under its checksum", badCrc, "IDAT"},
        {"no signature", good.substr(8), "PNG ファイルではありません"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        dir.Write("bad.png", c.Bytes);
        const std::string message = ErrorOf([&] { LoadPicture(dir.File("bad.png")); });
        EXPECT_NE(message.find(dir.File("bad.png")), std::string::npos) << message;
        EXPECT_NE(message.find(c.Mentions), std::string::npos) << message;
    }
}

#endif  // TOKINOE_TEST_LIBPNG

#ifndef _WIN32
// ------------------------------------------------ memory before decoding

#ifdef TOKINOE_TEST_LIBJPEG
TEST(DecodingMemory, JpegWhoseCoefficientsWouldPassTheBudgetIsRefused)
{
    // A small progressive CMYK file whose frame header then claims 16384 x
    // 16384: its coefficients alone would take 2 GB, the picture 768 MB.
    TJpegShape shape;
    shape.Width = shape.Height = 16;
    shape.Kind = TJpegKind::Cmyk;
    shape.ProgressiveScans = true;
    std::string progressive = MakeJpeg(shape);
    const std::size_t sof = progressive.find("\xFF\xC2");
    ASSERT_NE(sof, std::string::npos);
    progressive.replace(sof + 5, 4, Be16(16384) + Be16(16384));
    TempDir dir;
    dir.Write("big.jpg", progressive);
    // Too little memory for the picture alone: the refusal must come before it is taken.
    const std::string message = ErrorWithinMemory(300, [&] { LoadPicture(dir.File("big.jpg")); });
    EXPECT_NE(message.find(dir.File("big.jpg")), std::string::npos) << message;
    EXPECT_NE(message.find("復号に必要なメモリが上限"), std::string::npos) << message;
    EXPECT_NE(message.find("プログレッシブ"), std::string::npos) << message;
}

#endif  // TOKINOE_TEST_LIBJPEG

#ifdef TOKINOE_TEST_LIBPNG
// The allowance grows with the file: the same picture that a small file
// cannot pay for loads from a file that holds its data.
TEST(DecodingMemory, AFileThatHoldsItsDataMayCostMore)
{
    // 9000 x 9000 grey, 8 bits: 243 MB of picture and 81 MB of rows inflated.
    // Rows of one value deflate to some 80 KB; rows of noise cost a byte a
    // pixel, so every 40th row is noise, which makes the file about 2 MB.
    auto greyPng = [](bool noise) {
        constexpr int Side = 9000;
        TPngWriter writer;
        png_set_IHDR(writer.Png, writer.Info, Side, Side, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(writer.Png, 1);
        png_set_filter(writer.Png, 0, PNG_FILTER_NONE);
        png_write_info(writer.Png, writer.Info);
        std::vector<png_byte> row(Side, 0x80);
        std::srand(7);
        for (int y = 0; y < Side; ++y) {
            if (noise && y % 40 == 0)
                for (png_byte& b : row)
                    b = png_byte(std::rand() & 0xFF);
            png_write_row(writer.Png, row.data());
            std::fill(row.begin(), row.end(), png_byte(0x80));
        }
        png_write_end(writer.Png, writer.Info);
        return writer.Bytes;
    };
    TempDir dir;
    dir.Write("flat.png", greyPng(false));
    dir.Write("noise.png", greyPng(true));
    ASSERT_LT(std::filesystem::file_size(dir.File("flat.png")), 1u << 20);
    ASSERT_GT(std::filesystem::file_size(dir.File("noise.png")), (324u << 20) / DecodeBytesPerFileByte);
    auto resample = [](const std::string& path) {
        TPictureReader reader(path);
        std::vector<std::uint8_t> target(std::size_t(640) * 3 * 480);
        reader.ResampleInto(target.data(), 640, 480, 640 * 3);
    };
    const TLoadCost flat = CostWithinMemory(3072, [&] { resample(dir.File("flat.png")); });
    EXPECT_NE(flat.Message.find("復号に必要なメモリが上限の 300 MB"), std::string::npos) << flat.Message;
    EXPECT_LE(flat.GrownMb, long(SmallFileBudgetBytes >> 20));
    // Read by rows, it holds no whole picture.
    const TLoadCost noise = CostWithinMemory(3072, [&] { resample(dir.File("noise.png")); });
    EXPECT_EQ(noise.Message, "");
    EXPECT_GE(noise.GrownMb, 0);
    EXPECT_LT(noise.GrownMb, 243 / 4);
}

#endif  // TOKINOE_TEST_LIBPNG
#endif  // _WIN32

// -------------------------------------------------------------- public suites


// The same picture in different depths: the full-colour files agree with
// the 24-bit one exactly, the 16-bit ones within their 5 or 6 bits.
TEST(BmpSuite, GoodFullColourFilesShowTheSamePicture)
{
    const TPicture reference = LoadPicture(TestData("bmpsuite/g/rgb24.bmp"));
    for (const char* name : {"rgb24pal.bmp", "rgb32.bmp", "rgb32bf.bmp", "rgb32bfdef.bmp", "rgb16.bmp",
                             "rgb16bfdef.bmp", "rgb16-565.bmp", "rgb16-565pal.bmp"}) {
        SCOPED_TRACE(name);
        const TPicture image = LoadPicture(TestData(std::string("bmpsuite/g/") + name));
        ASSERT_EQ(SidesOf(image), SidesOf(reference));
        const int tolerance = std::string(name).rfind("rgb16", 0) == 0 ? 8 : 0;
        int worst = 0;
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x) {
                const TColor a = PixelAt(image, x, y), b = PixelAt(reference, x, y);
                worst = std::max({worst, std::abs(a.R - b.R), std::abs(a.G - b.G), std::abs(a.B - b.B)});
            }
        EXPECT_LE(worst, tolerance);
    }
}

TEST(BmpSuite, BadFilesAreRefusedUnlessTheirFaultIsHarmless)
{
    // Files whose only fault a decoder may ignore; they may load.
    const std::vector<std::string> harmless = {"baddens1.bmp", "baddens2.bmp", "badfilesize.bmp",
                                               "badbitssize.bmp", "pal8badindex.bmp", "rgb16-880.bmp"};
    const std::vector<std::string> names = Files("bmpsuite/b");
    ASSERT_EQ(names.size(), 20u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = TestData("bmpsuite/b/" + name);
        if (std::find(harmless.begin(), harmless.end(), name) != harmless.end()) {
            try {
                EXPECT_EQ(SidesOf(LoadPicture(path)), (std::pair{127, 64}));
            } catch (const TPictureError&) {
            }
            continue;
        }
        const std::string message = ErrorOf([&] { LoadPicture(path); });
        EXPECT_NE(message.find(path), std::string::npos) << "loaded, or: " << message;
    }
}

TEST(BmpSuite, QuestionableFilesLoadAtTheirSizeOrAreRefusedCleanly)
{
    const std::vector<std::string> names = Files("bmpsuite/q");
    ASSERT_EQ(names.size(), 42u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        try {
            EXPECT_EQ(SidesOf(LoadPicture(TestData("bmpsuite/q/" + name))), (std::pair{127, 64}));
        } catch (const TPictureError&) {
        }
    }
}


#ifdef TOKINOE_TEST_LIBJPEG
TEST(JpegSuite, FilesLoadOrAreRefusedAsTheCorpusSays)
{
    const struct {
        const char* File;
        std::pair<int, int> Size;  // {0, 0}: must be refused
    } cases[] = {
        {"libjpeg-turbo/testorig.jpg", {227, 149}},
        {"libjpeg-turbo/testimgint.jpg", {227, 149}},
        {"libjpeg-turbo/testimgari.jpg", {227, 149}},
        {"libjpeg-turbo/monkey12.jpg", {}},
        {"libjpeg-turbo/shira_bird8.bmp", {192, 144}},
        {"libjpeg-turbo/vgl_6434_0018a.bmp", {119, 96}},
        {"libjpeg-turbo/vgl_6548_0026a.bmp", {128, 95}},
        {"damaged/jpeg-cut-half.jpg", {}},
        {"damaged/jpeg-cut-300.jpg", {}},
        {"damaged/jpeg-ff64-in-scan.jpg", {}},
        {"damaged/bmp-cut-half.bmp", {}},
        {"damaged/bmp-huge-dims.bmp", {}},
        {"damaged/x.jpg", {}},
        {"damaged/png-named.jpg", {}},
        {"damaged/bmp-named.jpg", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string path = TestData(c.File);
        if (c.Size.first > 0) {
            EXPECT_EQ(SidesOf(LoadPicture(path)), c.Size);
        } else {
            const std::string message = ErrorOf([&] { LoadPicture(path); });
            EXPECT_NE(message.find(path), std::string::npos) << "loaded, or: " << message;
        }
    }
    EXPECT_NE(ErrorOf([&] { LoadPicture(TestData("damaged/bmp-huge-dims.bmp")); }).find("100000×100000"),
              std::string::npos);
}

// The reference rendering of testorig.jpg (not bit-exact, but close).
TEST(JpegSuite, BaselinePictureMatchesItsReferenceRendering)
{
    const TPicture mine = LoadPicture(TestData("libjpeg-turbo/testorig.jpg"));
    const TPicture reference = ReadPpm(TestData("libjpeg-turbo/testorig.ppm"));
    ASSERT_FALSE(reference.IsNull());
    ASSERT_EQ(SidesOf(mine), SidesOf(reference));
    long long total = 0;
    int worst = 0;
    for (int y = 0; y < mine.Height(); ++y)
        for (int x = 0; x < mine.Width(); ++x) {
            const TColor a = PixelAt(mine, x, y), b = PixelAt(reference, x, y);
            for (int d : {a.R - b.R, a.G - b.G, a.B - b.B}) {
                total += std::abs(d);
                worst = std::max(worst, std::abs(d));
            }
        }
    EXPECT_LT(double(total) / (3.0 * mine.Width() * mine.Height()), 1.0);
    EXPECT_LE(worst, 8);
}

#endif  // TOKINOE_TEST_LIBJPEG

// ------------------------------------------------------------ reading by rows

TEST(PictureReader, BitmapRowsGiveTheWholePicturesResampling)
{
    TempDir dir;
    const std::vector<std::string> letters = RandomLetters(640, 480, 3);
    const struct {
        const char* Name;
        std::string Bytes;
        bool Streams;
    } cases[] = {
        {"24-bit noise, bottom-up", NoiseBmp24(640, 480, false, 1), true},
        {"24-bit noise, top-down", NoiseBmp24(641, 479, true, 2), true},
        {"8-bit palette", MakeBmp({"", 8, 0, {}, false, 40}, letters), true},
        {"4-bit palette, top-down", MakeBmp({"", 4, 0, {}, true, 40}, letters), true},
        {"16-bit 565", MakeBmp({"", 16, 3, {0xF800, 0x07E0, 0x001F}, false, 40}, letters), true},
        {"32-bit", MakeBmp({"", 32, 0, {}, false, 40}, letters), true},
        {"32-bit bit fields", MakeBmp({"", 32, 3, {0xFF, 0xFF00, 0xFF0000}, true, 40}, letters), true},
        {"RLE 8", MakeRleBmp(Rle8), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        dir.Write("p.bmp", c.Bytes);
        ExpectReaderMatchesWholePicture(dir.File("p.bmp"), c.Streams);
    }
    // The suite's bitmaps of every kind.
    for (const std::string& name : Files("bmpsuite/g")) {
        SCOPED_TRACE(name);
        const std::string path = TestData("bmpsuite/g/" + name);
        ExpectReaderMatchesWholePicture(path, name.find("rle") == std::string::npos);
    }
}


#ifdef TOKINOE_TEST_LIBJPEG
TEST(PictureReader, JpegRowsGiveTheWholePicturesResamplingInEveryOrientation)
{
    TempDir dir;
    for (TJpegKind kind : {TJpegKind::Colour, TJpegKind::Progressive, TJpegKind::Grey, TJpegKind::Cmyk}) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(testing::Message() << "kind " << int(kind) << ", orientation " << orientation);
            TJpegShape shape;
            shape.Width = 640;
            shape.Height = 480;
            shape.Kind = kind;
            shape.Blocks = RandomLetters(32, 24, unsigned(orientation));
            shape.App1 = ExifApp1(orientation, orientation % 2 == 0);
            dir.Write("p.jpg", MakeJpeg(shape));
            // Turned by a quarter, a picture is loaded whole first.
            ExpectReaderMatchesWholePicture(dir.File("p.jpg"), orientation <= 4);
        }
    }
    for (const char* name : {"testorig.jpg", "testimgint.jpg", "testimgari.jpg"}) {
        SCOPED_TRACE(name);
        ExpectReaderMatchesWholePicture(TestData(std::string("libjpeg-turbo/") + name), true);
    }
}

TEST(PictureReader, ThumbnailsDecodeAtTheScaleOfLoadPictureScaled)
{
    TempDir dir;
    TJpegShape shape;
    shape.Width = 801;
    shape.Height = 601;
    shape.Blocks = RandomLetters(8, 6, 9);
    for (int orientation : {1, 3, 6}) {
        SCOPED_TRACE(testing::Message() << "orientation " << orientation);
        shape.App1 = ExifApp1(orientation, false);
        dir.Write("p.jpg", MakeJpeg(shape));
        for (const auto& [minWidth, minHeight] : {std::pair{60, 60}, std::pair{102, 1}, std::pair{1, 152}}) {
            ExpectReaderMatchesWholePicture(dir.File("p.jpg"), orientation <= 4, minWidth, minHeight);
        }
    }
}

#endif  // TOKINOE_TEST_LIBJPEG

#ifdef TOKINOE_TEST_LIBPNG
class PngVariant : public ::testing::TestWithParam<TPngSpec> {};

// Every kind of PNG but the interlaced and the transparent is resampled by
// rows as libpng reads them, to what the whole picture gives; and read by
// rows whole, a transparent one gives the straight colours of the
// premultiplied whole, as the composition resamples it.
TEST_P(PngVariant, RowsGiveTheWholePicturesResampling)
{
    const TPngSpec& shape = GetParam();
    const bool alpha = (shape.ColourType & PNG_COLOR_MASK_ALPHA) || shape.Transparency;
    TempDir dir;
    dir.Write("p.png", MakePng(shape));
    ExpectReaderMatchesWholePicture(dir.File("p.png"), !shape.Interlaced && !alpha);
    TRowPicture rows(dir.File("p.png"));
    EXPECT_EQ(rows.Streams(), !shape.Interlaced && !alpha);
    TPicture decoded;
    rows.Decode([&](int width, int height) {
        decoded = TPicture(width, height, TPixelFormat::Bgr24);
        return TPixelRows{decoded.Bits(), decoded.Stride()};
    });
    TPicture whole = LoadPicture(dir.File("p.png"));
    if (whole.HasAlpha())
        whole = StraightBgr(whole);
    ASSERT_EQ(decoded.Width(), whole.Width());
    ASSERT_EQ(decoded.Height(), whole.Height());
    for (int y = 0; y < whole.Height(); ++y)
        EXPECT_EQ(std::memcmp(decoded.Row(y), whole.Row(y), std::size_t(whole.Width()) * 3), 0) << "row " << y;
}

INSTANTIATE_TEST_SUITE_P(Kinds, PngVariant, ::testing::ValuesIn(PngKinds), PngKindName);

#ifdef TOKINOE_TEST_LIBJPEG
TEST(PictureReader, DamageFoundWhileReadingByRowsIsTheLoadersError)
{
    TempDir dir;
    TJpegShape shape;
    shape.Width = 1200;
    shape.Height = 900;
    shape.Blocks = RandomLetters(40, 30, 4);
    const std::string jpeg = MakeJpeg(shape);
    // A palette index past the palette, in the last row read (the top row
    // of a bottom-up file is stored last).
    std::string bmp = MakeBmp({"", 8, 0, {}, false, 40}, RandomLetters(1200, 900, 5));
    bmp[46] = 8;  // colours used: the eight letters
    bmp[bmp.size() - 4] = char(200);
    const std::string png = MakePng({"", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false});
    std::string pngBadCrc = png;
    pngBadCrc[png.find("IDAT") + 6] ^= 0x55;
    const struct {
        const char* Name;
        std::string Bytes;
        const char* File;
    } cases[] = {
        {"PNG cut inside the pixels", png.substr(0, png.find("IDAT") + 30), "p.png"},
        {"PNG pixels changed under their checksum", pngBadCrc, "p.png"},
        {"JPEG cut at two thirds", jpeg.substr(0, jpeg.size() * 2 / 3), "p.jpg"},
        {"JPEG with a damaged scan", jpeg.substr(0, jpeg.size() / 2) + std::string(64, '\xFF') +
                                         jpeg.substr(jpeg.size() / 2 + 64), "p.jpg"},
        {"bitmap with a colour outside its palette", bmp, "p.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        dir.Write(c.File, c.Bytes);
        const std::string path = dir.File(c.File);
        const std::string whole = ErrorOf([&] { LoadPicture(path); });
        ASSERT_NE(whole, "") << "the fixture must be damaged";
        for (const auto& [width, height] : ReaderTargets) {
            const std::string streamed = ErrorOf([&] { ReadResampled(path, width, height); });
            EXPECT_EQ(streamed, whole) << "to " << width << "x" << height;
        }
    }
    for (const char* name : {"damaged/jpeg-cut-half.jpg", "damaged/jpeg-cut-300.jpg", "damaged/jpeg-ff64-in-scan.jpg"}) {
        SCOPED_TRACE(name);
        const std::string path = TestData(name);
        const std::string whole = ErrorOf([&] { LoadPicture(path); });
        EXPECT_NE(whole, "");
        EXPECT_EQ(ErrorOf([&] { ReadResampled(path, 1024, 700); }), whole);
    }
}

#endif  // TOKINOE_TEST_LIBJPEG
#endif  // TOKINOE_TEST_LIBPNG

#ifdef TOKINOE_TEST_LIBJPEG
// A progressive JPEG is decoded scan by scan, each over every block of its
// components: more scans than encoders write, or scans that go over the
// picture more often than theirs do, are refused as they come, before they
// cost their time.
TEST(Jpeg, ScansBeyondWhatEncodersWriteAreRefused)
{
    // DC of every component, then single-coefficient bands, each coded
    // once: a legal progression however long.
    auto bands = [](int components, std::initializer_list<int> perComponent) {
        std::vector<jpeg_scan_info> scans(1);
        scans[0].comps_in_scan = components;
        for (int i = 0; i < components; ++i)
            scans[0].component_index[i] = i;
        auto count = perComponent.begin();
        for (int c = 0; c < components; ++c, ++count)
            for (int k = 1; k <= *count; ++k) {
                jpeg_scan_info band{};
                band.comps_in_scan = 1;
                band.component_index[0] = c;
                band.Ss = k;
                band.Se = k;
                scans.push_back(band);
            }
        return scans;
    };
    const struct {
        const char* Name;
        TJpegKind Kind;
        std::vector<jpeg_scan_info> Scans;
        bool Subsampled;
        const char* Mentions;  // nullptr: it loads
    } cases[] = {
        {"the usual ten scans", TJpegKind::Colour, {}, true, nullptr},
        // In grey each scan goes over the whole picture.
        {"twelve scans of grey", TJpegKind::Grey, bands(1, {11}), false, nullptr},
        {"thirteen scans of grey", TJpegKind::Grey, bands(1, {12}), false, "読み直す回数"},
        // Each chroma component has a sixth of the blocks: 1 + 64 scans go
        // over the picture less than 12 times.
        {"sixty-four scans, most of chroma", TJpegKind::Colour, bands(3, {0, 32, 31}), true, nullptr},
        {"sixty-five scans, most of chroma", TJpegKind::Colour, bands(3, {0, 32, 32}), true,
         "スキャンが多すぎます"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TJpegShape shape;
        shape.Width = 256;
        shape.Height = 192;
        shape.Kind = c.Kind;
        shape.ProgressiveScans = c.Scans.empty();
        shape.Scans = c.Scans;
        shape.Subsampled = c.Subsampled;
        dir.Write("p.jpg", MakeJpeg(shape));
        const std::string whole = ErrorOf([&] { LoadPicture(dir.File("p.jpg")); });
        const std::string streamed = ErrorOf([&] { ReadResampled(dir.File("p.jpg"), 64, 48); });
        if (!c.Mentions) {
            EXPECT_EQ(whole, "");
        } else {
            EXPECT_NE(whole.find(dir.File("p.jpg")), std::string::npos) << whole;
            EXPECT_NE(whole.find(c.Mentions), std::string::npos) << whole;
        }
        EXPECT_EQ(streamed, whole);
    }
}

#endif  // TOKINOE_TEST_LIBJPEG

}  // namespace
