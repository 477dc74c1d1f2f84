#include "picture/PictureLoader.h"
#include "picture/Resample.h"
#include "qt/common/ResampleBitmap.h"

#include "PictureImages.h"

#include "ExifFixture.h"
#include "PeakMemory.h"
#include "TempDir.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jpeglib.h>
#include <png.h>

using namespace tokinoe;
using tokinoe::test::ExifApp1;
using tokinoe::test::TempDir;

namespace {

std::string TestData(const std::string& relative)
{
    const char* root = std::getenv("TOKINOE_TESTDATA");
    return std::string(root ? root : "testdata") + "/" + relative;
}

// ------------------------------------------------------------------ colours

struct TRgb {
    int R, G, B;
};

// Eight colours of the RGB cube's corners, by letter; every BMP variant and
// the JPEG fixtures can hold them exactly or nearly.
const std::map<char, TRgb>& Colours()
{
    static const std::map<char, TRgb> colours = {
        {'K', {0, 0, 0}},     {'W', {255, 255, 255}}, {'R', {255, 0, 0}},   {'G', {0, 255, 0}},
        {'B', {0, 0, 255}},   {'Y', {255, 255, 0}},   {'C', {0, 255, 255}}, {'M', {255, 0, 255}},
    };
    return colours;
}

// Letters in palette order: index i of every palette below is Letters[i].
constexpr char Letters[] = "KWRGBYCM";

int IndexOf(char letter)
{
    return int(std::strchr(Letters, letter) - Letters);
}

// Compares every pixel of `image` with rows of letters, exactly.
void ExpectPixels(const QImage& image, const std::vector<std::string>& rows)
{
    ASSERT_EQ(image.height(), int(rows.size()));
    ASSERT_EQ(image.width(), int(rows[0].size()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const TRgb want = Colours().at(rows[y][x]);
            const QRgb got = image.pixel(x, y);
            EXPECT_EQ(qRed(got), want.R) << "at " << x << "," << y;
            EXPECT_EQ(qGreen(got), want.G) << "at " << x << "," << y;
            EXPECT_EQ(qBlue(got), want.B) << "at " << x << "," << y;
        }
}

// Compares the centre of each `block`-sized square with rows of letters,
// within the tolerance of a lossy coder.
void ExpectBlocks(const QImage& image, const std::vector<std::string>& rows, int block,
                  int tolerance)
{
    ASSERT_EQ(image.height(), int(rows.size()) * block);
    ASSERT_EQ(image.width(), int(rows[0].size()) * block);
    for (int by = 0; by < int(rows.size()); ++by)
        for (int bx = 0; bx < int(rows[0].size()); ++bx) {
            const TRgb want = Colours().at(rows[by][bx]);
            const QRgb got = image.pixel(bx * block + block / 2, by * block + block / 2);
            EXPECT_NEAR(qRed(got), want.R, tolerance) << "block " << bx << "," << by;
            EXPECT_NEAR(qGreen(got), want.G, tolerance) << "block " << bx << "," << by;
            EXPECT_NEAR(qBlue(got), want.B, tolerance) << "block " << bx << "," << by;
        }
}

// Runs `load` and returns the TPictureError's message ("" when none).
std::string ErrorOf(const std::function<void()>& load)
{
    try {
        load();
    } catch (const TPictureError& e) {
        return e.what();
    }
    return {};
}

// ---------------------------------------------------------------- JPEG fixtures

enum class TJpegKind { Colour, Progressive, Grey, Cmyk, Ycck };

struct TJpegShape {
    int Width = 48;
    int Height = 32;
    TJpegKind Kind = TJpegKind::Colour;
    std::string App1;  // an APP1 marker's contents, or none
    std::vector<std::string> Blocks = {"RGB", "YCM"};
    bool ProgressiveScans = false;  // progressive whatever the kind
    std::vector<jpeg_scan_info> Scans;  // a scan script of our own, when not empty
    bool Subsampled = false;  // chroma at half of each side
};

// A JPEG of coloured blocks (each Width/columns x Height/rows) at quality
// 100 without chroma subsampling, so block centres keep their colours.
std::string MakeJpeg(const TJpegShape& shape)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(shape.Width);
    c.image_height = JDIMENSION(shape.Height);
    const bool grey = shape.Kind == TJpegKind::Grey;
    const bool cmyk = shape.Kind == TJpegKind::Cmyk || shape.Kind == TJpegKind::Ycck;
    c.input_components = grey ? 1 : cmyk ? 4 : 3;
    c.in_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    if (shape.Kind == TJpegKind::Ycck)
        jpeg_set_colorspace(&c, JCS_YCCK);
    jpeg_set_quality(&c, 100, TRUE);
    for (int i = 0; i < c.num_components; ++i)
        c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = shape.Subsampled && i == 0 ? 2 : 1;
    if (shape.Kind == TJpegKind::Progressive || shape.ProgressiveScans)
        jpeg_simple_progression(&c);
    if (!shape.Scans.empty()) {
        c.scan_info = shape.Scans.data();
        c.num_scans = int(shape.Scans.size());
    }
    jpeg_start_compress(&c, TRUE);
    if (!shape.App1.empty())
        jpeg_write_marker(&c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(shape.App1.data()),
                          unsigned(shape.App1.size()));
    const int bw = shape.Width / int(shape.Blocks[0].size());
    const int bh = shape.Height / int(shape.Blocks.size());
    std::vector<JSAMPLE> row(std::size_t(shape.Width) * std::size_t(c.input_components));
    for (int y = 0; y < shape.Height; ++y) {
        for (int x = 0; x < shape.Width; ++x) {
            const TRgb rgb = Colours().at(shape.Blocks[std::min(y / bh, int(shape.Blocks.size()) - 1)]
                                                     [std::min(x / bw, int(shape.Blocks[0].size()) - 1)]);
            JSAMPLE* p = &row[std::size_t(x) * std::size_t(c.input_components)];
            if (grey) {
                p[0] = JSAMPLE(rgb.R);
            } else if (cmyk) {
                // Inverted inks, as Adobe writes them: no black ink, and each
                // colour ink the complement of its channel.
                p[0] = JSAMPLE(rgb.R);
                p[1] = JSAMPLE(rgb.G);
                p[2] = JSAMPLE(rgb.B);
                p[3] = 255;
            } else {
                p[0] = JSAMPLE(rgb.R);
                p[1] = JSAMPLE(rgb.G);
                p[2] = JSAMPLE(rgb.B);
            }
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::string bytes(reinterpret_cast<char*>(out), size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return bytes;
}

// ----------------------------------------------------------------- BMP fixtures

// The logical picture of the uncompressed BMP fixtures: 5 wide, so every
// depth needs row padding.
const std::vector<std::string> BmpPicture = {"WRGBY", "CMKWR", "GBYCM"};

struct TBmpSpec {
    const char* Name;
    int Bits;
    std::uint32_t Compression;  // 0 plain, 3 bit fields
    std::uint32_t Masks[3];     // red, green, blue; when Compression is 3
    bool TopDown;
    int HeaderSize;  // 40, 124 or 12 (OS/2)
};

void Put16(std::string& s, unsigned v)
{
    s += {char(v & 0xFF), char((v >> 8) & 0xFF)};
}

void Put32(std::string& s, std::uint32_t v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// File header, info header (with masks and palette) for a picture whose
// pixel data follows.
std::string BmpHeaders(int width, int height, int bits, std::uint32_t compression,
                       const std::uint32_t* masks, int headerSize, std::size_t pixelBytes)
{
    const int paletteEntries = bits <= 8 ? (1 << bits) : 0;
    const int entrySize = headerSize == 12 ? 3 : 4;
    const std::size_t maskBytes = compression == 3 && headerSize == 40 ? 12 : 0;
    const std::size_t offset = 14 + std::size_t(headerSize) + maskBytes +
                               std::size_t(paletteEntries * entrySize);
    std::string s = "BM";
    Put32(s, std::uint32_t(offset + pixelBytes));
    Put32(s, 0);
    Put32(s, std::uint32_t(offset));
    Put32(s, std::uint32_t(headerSize));
    if (headerSize == 12) {
        Put16(s, unsigned(width));
        Put16(s, unsigned(height));
        Put16(s, 1);
        Put16(s, unsigned(bits));
    } else {
        Put32(s, std::uint32_t(width));
        Put32(s, std::uint32_t(height));
        Put16(s, 1);
        Put16(s, unsigned(bits));
        Put32(s, compression);
        Put32(s, std::uint32_t(pixelBytes));
        Put32(s, 2835);
        Put32(s, 2835);
        Put32(s, 0);
        Put32(s, 0);
        if (headerSize > 40) {
            for (int i = 0; i < 3; ++i)
                Put32(s, compression == 3 ? masks[i] : 0);
            s.resize(14 + std::size_t(headerSize), '\0');
        }
    }
    if (maskBytes)
        for (int i = 0; i < 3; ++i)
            Put32(s, masks[i]);
    for (int i = 0; i < paletteEntries; ++i) {
        // Unused entries are grey, so a wrong index shows.
        const TRgb c = i < 8 ? Colours().at(Letters[i]) : TRgb{128, 128, 128};
        s += {char(c.B), char(c.G), char(c.R)};
        if (entrySize == 4)
            s += '\0';
    }
    return s;
}

std::string MakeBmp(const TBmpSpec& shape, const std::vector<std::string>& picture)
{
    const int width = int(picture[0].size());
    const int height = int(picture.size());
    const std::size_t stride = (std::size_t(width * shape.Bits) + 31) / 32 * 4;
    std::string pixels;
    for (int r = 0; r < height; ++r) {
        const std::string& letters = picture[shape.TopDown ? r : height - 1 - r];
        std::string row(stride, '\0');
        for (int x = 0; x < width; ++x) {
            const char letter = shape.Bits == 1 ? (IndexOf(letters[x]) % 2 ? 'W' : 'K') : letters[x];
            const TRgb c = Colours().at(letter);
            if (shape.Bits <= 8) {
                const int perByte = 8 / shape.Bits;
                const int shift = 8 - shape.Bits * (x % perByte + 1);
                row[std::size_t(x / perByte)] = char(row[std::size_t(x / perByte)] | IndexOf(letter) << shift);
                continue;
            }
            if (shape.Bits == 24) {
                row[std::size_t(3 * x)] = char(c.B);
                row[std::size_t(3 * x + 1)] = char(c.G);
                row[std::size_t(3 * x + 2)] = char(c.R);
                continue;
            }
            std::uint32_t masks[3] = {shape.Masks[0], shape.Masks[1], shape.Masks[2]};
            if (shape.Compression == 0) {
                masks[0] = shape.Bits == 16 ? 0x7C00 : 0xFF0000;
                masks[1] = shape.Bits == 16 ? 0x03E0 : 0x00FF00;
                masks[2] = shape.Bits == 16 ? 0x001F : 0x0000FF;
            }
            const std::uint32_t v = (c.R ? masks[0] : 0) | (c.G ? masks[1] : 0) | (c.B ? masks[2] : 0);
            const int bytes = shape.Bits / 8;
            for (int i = 0; i < bytes; ++i)
                row[std::size_t(bytes * x + i)] = char((v >> (8 * i)) & 0xFF);
        }
        pixels += row;
    }
    return BmpHeaders(width, shape.TopDown ? -height : height, shape.Bits, shape.Compression,
                      shape.Masks, shape.HeaderSize, pixels.size()) +
           pixels;
}

// What a 1-bit fixture shows: odd palette indices white, even ones black.
std::vector<std::string> InTwoColours(std::vector<std::string> picture)
{
    for (std::string& row : picture)
        for (char& letter : row)
            letter = IndexOf(letter) % 2 ? 'W' : 'K';
    return picture;
}

// ------------------------------------------------------------------- BMP tests

class BmpVariant : public ::testing::TestWithParam<TBmpSpec> {};

TEST_P(BmpVariant, DecodesEveryPixelExactly)
{
    const TBmpSpec& shape = GetParam();
    TempDir dir;
    dir.Write("p.bmp", MakeBmp(shape, BmpPicture));
    const QImage image = test::LoadImage(dir.File("p.bmp"));
    EXPECT_EQ(image.format(), QImage::Format_BGR888);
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

// Run-length fixtures, 6 x 4, written code by code. Rows run bottom-up;
// pixels that a delta or an early end skips are black.
struct TRleSpec {
    const char* Name;
    int Bits;
    std::string Codes;
    std::vector<std::string> Picture;
};

std::string MakeRleBmp(const TRleSpec& shape)
{
    return BmpHeaders(6, 4, shape.Bits, shape.Bits == 8 ? 1 : 2, nullptr, 40, shape.Codes.size()) +
           shape.Codes;
}

// Literal bytes: adjacent string pieces would hide a wrong count.
std::string Bytes(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s += char(b);
    return s;
}

const TRleSpec Rle8 = {
    "Rle8", 8,
    Bytes({0x02, 0x01, 0x00, 0x03, 0x04, 0x05, 0x06, 0x00, 0x01, 0x07, 0x00, 0x00,  // run, literal, run, EOL
           0x06, 0x02, 0x00, 0x00,
           0x01, 0x03, 0x00, 0x02, 0x03, 0x01,  // delta 3 right, 1 up
           0x02, 0x05, 0x00, 0x01}),            // end of bitmap
    {"KKKKYY", "GKKKKK", "RRRRRR", "WWBYCM"}};

const TRleSpec Rle4 = {
    "Rle4", 4,
    Bytes({0x02, 0x14, 0x00, 0x04, 0x56, 0x71, 0x00, 0x00,
           0x06, 0x33, 0x00, 0x00,
           0x03, 0x21, 0x00, 0x00,
           0x00, 0x03, 0x57, 0x10, 0x00, 0x01}),
    {"YMWKKK", "RWRKKK", "GGGGGG", "WBYCMW"}};

class BmpRle : public ::testing::TestWithParam<TRleSpec> {};

TEST_P(BmpRle, DecodesRunsLiteralsDeltasAndEarlyEnds)
{
    TempDir dir;
    dir.Write("p.bmp", MakeRleBmp(GetParam()));
    ExpectPixels(test::LoadImage(dir.File("p.bmp")), GetParam().Picture);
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
        const std::string message = ErrorOf([&] { test::LoadImage(dir.File("bad.bmp")); });
        EXPECT_NE(message.find(dir.File("bad.bmp")), std::string::npos) << message;
        EXPECT_NE(message.find(c.Mentions), std::string::npos) << message;
    }
}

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
        const QImage image = test::LoadImage(dir.File("p.jpg"));
        EXPECT_EQ(image.format(), QImage::Format_BGR888);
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
            ExpectBlocks(test::LoadImage(dir.File("p.jpeg")), expected[orientation], 20, 6);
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
        ExpectBlocks(test::LoadImage(dir.File("p.jpg")), {"RGB", "YCM"}, 16, 6);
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
        const std::string message = ErrorOf([&] { test::LoadImage(dir.File("bad.jpg")); });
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
    ExpectBlocks(test::LoadImage(dir.File("wide.jpg")).scaled(4, 1), {"RGBY"}, 1, 8);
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
        const QImage image = test::LoadImageScaled(dir.File("p.jpg"), c.MinWidth, c.MinHeight);
        EXPECT_EQ(image.width(), c.Width);
        EXPECT_EQ(image.height(), c.Height);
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
    ExpectBlocks(test::LoadImageScaled(dir.File("p.jpg"), 10, 10), {"YY", "BB", "GG", "RR"}, 8, 8);
}

// ------------------------------------------------------------ names and kinds

TEST(PictureKinds, ExtensionChoosesTheDecoderInAnyLetterCase)
{
    TempDir dir;
    const std::string bmp = MakeBmp({"", 24, 0, {}, false, 40}, BmpPicture);
    const std::string jpeg = MakeJpeg({});
    const struct {
        const char* Name;
        bool IsBmp;
    } cases[] = {{"a.BMP", true},  {"b.Bmp", true},   {"c.JPG", false},
                 {"d.JpEg", false}, {"e.jpeg", false}, {"f.jpg.bmp", true}};
    for (const auto& [name, isBmp] : cases) {
        SCOPED_TRACE(name);
        dir.Write(name, isBmp ? bmp : jpeg);
        const QImage image = test::LoadImage(dir.File(name));
        EXPECT_EQ(image.size(), isBmp ? QSize(5, 3) : QSize(48, 32));
    }
}

TEST(PictureKinds, UnknownExtensionsAndMissingFilesAreErrorsNamingTheFile)
{
    TempDir dir;
    const std::string bmp = MakeBmp({"", 24, 0, {}, false, 40}, BmpPicture);
    for (const char* name : {"p.tif", "p.bmpx", "p", "p.", "bmp", "写真.txt"}) {
        SCOPED_TRACE(name);
        dir.Write(name, bmp);
        const std::string message = ErrorOf([&] { test::LoadImage(dir.File(name)); });
        EXPECT_NE(message.find(dir.File(name)), std::string::npos) << message;
    }
    for (const char* name : {"none.bmp", "none.jpg", "none.png", "無い.jpeg"}) {
        SCOPED_TRACE(name);
        const std::string message = ErrorOf([&] { test::LoadImageScaled(dir.File(name), 60, 60); });
        EXPECT_NE(message.find(dir.File(name)), std::string::npos) << message;
    }
}

TEST(PictureKinds, QtFormatsLoadByExtension)
{
    QImage source(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const TRgb c = Colours().at(BmpPicture[y][x]);
            source.setPixel(x, y, qRgb(c.R, c.G, c.B));
        }
    TempDir dir;
    for (const char* format : {"png", "gif", "webp"}) {
        SCOPED_TRACE(format);
        if (!QImageWriter::supportedImageFormats().contains(format) ||
            !QImageReader::supportedImageFormats().contains(format))
            continue;
        const std::string name = std::string("p.") + format;
        QImageWriter writer(QString::fromStdString(dir.File(name)), format);
        if (std::string(format) == "webp")
            writer.setQuality(100);  // lossless
        ASSERT_TRUE(writer.write(source)) << writer.errorString().toStdString();
        const QImage image = test::LoadImage(dir.File(name));
        EXPECT_EQ(image.format(), QImage::Format_BGR888);
        ExpectPixels(image, BmpPicture);
        // Contents that do not match the extension are not guessed.
        dir.Write(std::string("bmp.") + format, MakeBmp({"", 24, 0, {}, false, 40}, BmpPicture));
        EXPECT_NE(ErrorOf([&] { test::LoadImage(dir.File(std::string("bmp.") + format)); }), "");
    }
}

TEST(PictureKinds, TransparencyOfAPngIsKept)
{
    QImage source(2, 1, QImage::Format_ARGB32);
    source.setPixel(0, 0, qRgba(255, 0, 0, 255));
    source.setPixel(1, 0, qRgba(0, 0, 0, 0));
    TempDir dir;
    ASSERT_TRUE(source.save(QString::fromStdString(dir.File("p.png")), "png"));
    const QImage image = test::LoadImage(dir.File("p.png"));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(image.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(qAlpha(image.pixel(1, 0)), 0);
}

TEST(PictureKinds, GifGivesItsFirstFrame)
{
    // 2 x 1, four-colour table (red, green, blue, black); frame 1 is red and
    // green, frame 2 blue and blue. Each frame's LZW data is the 3-bit codes
    // clear, pixel, pixel, end.
    const std::string gif = std::string("GIF89a", 6) +
                            Bytes({0x02, 0x00, 0x01, 0x00, 0xF1, 0x00, 0x00,
                                   0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00,
                                   0x2C, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00,
                                   0x02, 0x02, 0x44, 0x0A, 0x00,
                                   0x2C, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00,
                                   0x02, 0x02, 0x94, 0x0A, 0x00,
                                   0x3B});
    if (!QImageReader::supportedImageFormats().contains("gif"))
        GTEST_SKIP() << "no GIF plugin";
    TempDir dir;
    dir.Write("p.GIF", gif);
    ExpectPixels(test::LoadImage(dir.File("p.GIF")), {"RG"});
}

TEST(PictureKinds, OversizedPngHeaderIsRefused)
{
    QImage source(2, 2, QImage::Format_RGB32);
    source.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(source.save(&buffer, "png"));
    // IHDR's width and height follow the signature, length and type.
    png.replace(16, 8, QByteArray("\x00\x00\x4E\x20\x00\x00\x4E\x20", 8));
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
    dir.Write("big.png", png.toStdString());
    EXPECT_NE(ErrorOf([&] { test::LoadImage(dir.File("big.png")); }).find("20000×20000"), std::string::npos);
}

// ------------------------------------------------------------------------ PNG

struct TPngSpec {
    const char* Name;
    int ColourType;
    int Depth;
    bool Interlaced;
    bool Transparency;  // a tRNS chunk
};

// libpng's writer into a string.
struct TPngWriter {
    std::string Bytes;
    png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = png_create_info_struct(Png);

    TPngWriter()
    {
        png_set_write_fn(Png, &Bytes, [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
        }, nullptr);
    }
    ~TPngWriter() { png_destroy_write_struct(&Png, &Info); }
    TPngWriter(const TPngWriter&) = delete;
    TPngWriter& operator=(const TPngWriter&) = delete;
};

// A 13 x 7 PNG of a pattern that uses every sample value of its depth.
std::string MakePng(const TPngSpec& shape)
{
    constexpr int W = 13, H = 7;
    TPngWriter writer;
    png_structp png = writer.Png;
    png_infop info = writer.Info;
    png_set_IHDR(png, info, W, H, shape.Depth, shape.ColourType,
                 shape.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    const int maxValue = (1 << shape.Depth) - 1;
    if (shape.ColourType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[16];
        for (int i = 0; i < 16; ++i)
            palette[i] = {png_byte(i * 16), png_byte(255 - i * 9), png_byte(i * 5)};
        png_set_PLTE(png, info, palette, std::min(16, maxValue + 1));
        if (shape.Transparency) {
            png_byte alpha[3] = {0, 128, 255};
            png_set_tRNS(png, info, alpha, 3, nullptr);
        }
    } else if (shape.Transparency) {
        png_color_16 key{};
        key.gray = png_uint_16(maxValue / 3);
        key.red = png_uint_16(maxValue / 3);
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    const int channels = png_get_channels(png, info);
    const int samplesPerRow = W * channels;
    std::vector<png_byte> row(std::size_t(samplesPerRow) * 2 + 8);
    png_set_interlace_handling(png);
    const int passes = shape.Interlaced ? 7 : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < H; ++y) {
            std::fill(row.begin(), row.end(), png_byte(0));
            for (int i = 0; i < samplesPerRow; ++i) {
                const int value = (i * 7 + y * 5) % (maxValue + 1);
                if (shape.Depth == 16) {
                    row[std::size_t(2 * i)] = png_byte(value >> 8);
                    row[std::size_t(2 * i + 1)] = png_byte(value & 0xFF);
                } else if (shape.Depth == 8) {
                    row[std::size_t(i)] = png_byte(value);
                } else {
                    const int perByte = 8 / shape.Depth;
                    const int v = shape.ColourType == PNG_COLOR_TYPE_PALETTE ? value % 16 : value;
                    row[std::size_t(i / perByte)] |= png_byte(v << (8 - shape.Depth * (i % perByte + 1)));
                }
            }
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    return writer.Bytes;
}

class PngVariant : public ::testing::TestWithParam<TPngSpec> {};

// Every kind of PNG shows the same pixels as Qt's own reader shows, and
// keeps transparency exactly where the file has it.
TEST_P(PngVariant, MatchesQtsReader)
{
    const TPngSpec& shape = GetParam();
    TempDir dir;
    dir.Write("p.png", MakePng(shape));
    const QImage image = test::LoadImage(dir.File("p.png"));
    QImage reference(QString::fromStdString(dir.File("p.png")), "png");
    ASSERT_FALSE(reference.isNull());
    const bool alpha = (shape.ColourType & PNG_COLOR_MASK_ALPHA) || shape.Transparency;
    EXPECT_EQ(image.format(), alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_BGR888);
    reference.convertTo(image.format());
    ASSERT_EQ(image.size(), reference.size());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixel(x, y), reference.pixel(x, y)) << "at " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PngVariant,
    ::testing::Values(TPngSpec{"grey1", PNG_COLOR_TYPE_GRAY, 1, false, false},
                      TPngSpec{"grey4Interlaced", PNG_COLOR_TYPE_GRAY, 4, true, false},
                      TPngSpec{"grey8Keyed", PNG_COLOR_TYPE_GRAY, 8, false, true},
                      TPngSpec{"grey16", PNG_COLOR_TYPE_GRAY, 16, false, false},
                      TPngSpec{"greyAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
                      TPngSpec{"palette2", PNG_COLOR_TYPE_PALETTE, 2, false, false},
                      TPngSpec{"palette4WithAlpha", PNG_COLOR_TYPE_PALETTE, 4, true, true},
                      TPngSpec{"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false},
                      TPngSpec{"rgb8Interlaced", PNG_COLOR_TYPE_RGB, 8, true, false},
                      TPngSpec{"rgb8Keyed", PNG_COLOR_TYPE_RGB, 8, false, true},
                      TPngSpec{"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
                      TPngSpec{"rgba16Interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false}),
    [](const ::testing::TestParamInfo<TPngSpec>& p) { return std::string(p.param.Name); });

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
        const std::string message = ErrorOf([&] { test::LoadImage(dir.File("bad.png")); });
        EXPECT_NE(message.find(dir.File("bad.png")), std::string::npos) << message;
        EXPECT_NE(message.find(c.Mentions), std::string::npos) << message;
    }
}

// --------------------------------------------------------- memory before decoding

// What loading cost in a child process: its TPictureError's message ("" when
// it loaded, or what killed it) and how far its peak resident set grew, in MB
// (-1 where the system does not say).
struct TLoadCost {
    std::string Message;
    long GrownMb = -1;
    double CpuSeconds = -1;  // the child's, all its threads, in user and system time
};

// Runs `load` in a child process whose private memory is capped at
// `megabytes`. A loader that lets a decoder allocate what a small file's
// header asks for fails under a low cap with some other outcome; under a
// high one it shows in GrownMb.
TLoadCost CostWithinMemory(long megabytes, const std::function<void()>& load)
{
    int out[2];
    if (::pipe(out) != 0)
        return {"pipe failed"};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        const rlimit limit{rlim_t(megabytes) << 20, rlim_t(megabytes) << 20};
        ::setrlimit(RLIMIT_DATA, &limit);
        const test::TPeakMemory peak;
        std::string message;
        try {
            load();
        } catch (const TPictureError& e) {
            message = e.what();
        } catch (const std::exception& e) {
            message = std::string("other exception: ") + e.what();
        }
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        const std::string grown = std::to_string(peak.GrownMb()) + " " + std::to_string(cpu) + "\n";
        (void)!::write(out[1], grown.data(), grown.size());
        (void)!::write(out[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status))
        return {"child died: " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : -1)};
    const std::size_t line = text.find('\n');
    if (line == std::string::npos)
        return {"child said nothing"};
    char* cpu = nullptr;
    const long grown = std::strtol(text.c_str(), &cpu, 10);
    return {text.substr(line + 1), grown, std::strtod(cpu, nullptr)};
}

std::string ErrorWithinMemory(long megabytes, const std::function<void()>& load)
{
    return CostWithinMemory(megabytes, load).Message;
}

std::string Be16(unsigned v)
{
    return {char(v >> 8), char(v & 0xFF)};
}

// A PNG's signature and header, then the start of pixel data that is not there.
std::string PngHeaderOnly(int width, int height, int colourType)
{
    TPngWriter writer;
    png_set_IHDR(writer.Png, writer.Info, png_uint_32(width), png_uint_32(height), 8, colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer.Png, writer.Info);
    return writer.Bytes + std::string("\0\0\0\x10IDAT", 8) + std::string(20, '\0');
}

std::string SolidGif(unsigned width, unsigned height);

TEST(DecodingMemory, HeadersThatAskForHugePicturesAreRefusedBeforeDecoding)
{
    // A 2 x 1 GIF: screen, global table of four colours, one frame.
    const std::string screen = Bytes({0x02, 0x00, 0x01, 0x00, 0xF1, 0x00, 0x00});
    const std::string table = Bytes({0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00});
    const std::string frame = Bytes({0x2C, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00,
                                     0x02, 0x02, 0x44, 0x0A, 0x00, 0x3B});
    std::string bigScreen = "GIF89a" + screen + table + frame;
    bigScreen.replace(6, 4, Bytes({0x02, 0x39, 0x61, 0x46}));  // 14594 x 18017
    std::string farFrame = "GIF89a" + screen + table + frame;
    // A comment extension before the frame, which starts at x = 16000 and is 2000 wide.
    farFrame.insert(25, Bytes({0x21, 0xFE, 0x03, 'h', 'i', '!', 0x00}));
    farFrame.replace(32 + 1, 2, Bytes({0x80, 0x3E}));
    farFrame.replace(32 + 5, 2, Bytes({0xD0, 0x07}));
    // WebP: an extended header's canvas of 20000 x 20000 (the simple headers
    // hold 14 bits a side, which cannot pass the limits).
    auto riff = [](const std::string& chunk) {
        const std::string body = "WEBP" + chunk;
        const std::uint32_t n = std::uint32_t(body.size());
        return "RIFF" + std::string{char(n & 0xFF), char(n >> 8 & 0xFF), char(n >> 16), char(n >> 24)} + body;
    };
    const std::string vp8x = riff("VP8X" + Bytes({10, 0, 0, 0}) + Bytes({0, 0, 0, 0}) +
                                  Bytes({0x1F, 0x4E, 0x00, 0x1F, 0x4E, 0x00}));
    const struct {
        const char* Name;
        const char* File;
        std::string Bytes;
        const char* Mentions;
    } cases[] = {
        {"GIF screen of 14594 x 18017", "a.gif", bigScreen, "14594×18017"},
        {"GIF frame reaching x = 18000", "b.gif", farFrame, "18000×1"},
        // Within the limits, and every pixel painted, but 1 GB decoded by Qt
        // and 0.75 GB converted.
        {"GIF of 15999 x 16384", "f.gif", SolidGif(15999, 16384), "復号に必要なメモリが上限"},
        {"WebP canvas", "c.webp", vp8x, "20000×20000"},
        {"PNG of 20000 x 20000", "g.png", PngHeaderOnly(20000, 20000, PNG_COLOR_TYPE_RGB), "20000×20000"},
        // 16384 x 16384 with transparency: 1 GB, and as much again laid on the background.
        {"PNG with transparency of 16384 x 16384", "h.png",
         PngHeaderOnly(16384, 16384, PNG_COLOR_TYPE_RGB_ALPHA), "復号に必要なメモリが上限"},
        // Within the limits, but the rows the header promises are not there.
        {"BMP of 16384 x 16384 without its rows", "e.bmp",
         BmpHeaders(16384, 16384, 24, 0, nullptr, 40, 0) + std::string(64, '\0'), "切れて"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        dir.Write(c.File, c.Bytes);
        const std::string message = ErrorWithinMemory(64, [&] { test::LoadImage(dir.File(c.File)); });
        EXPECT_NE(message.find(dir.File(c.File)), std::string::npos) << message;
        EXPECT_NE(message.find(c.Mentions), std::string::npos) << message;
    }
}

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
    const std::string message = ErrorWithinMemory(300, [&] { test::LoadImage(dir.File("big.jpg")); });
    EXPECT_NE(message.find(dir.File("big.jpg")), std::string::npos) << message;
    EXPECT_NE(message.find("復号に必要なメモリが上限"), std::string::npos) << message;
    EXPECT_NE(message.find("プログレッシブ"), std::string::npos) << message;
}

// A GIF of width x height in the first colour of a red and green table,
// coded as tightly as LZW allows: each code stands for one pixel more than
// the one before, until the table is full and every code stands for 4091.
std::string SolidGif(unsigned width, unsigned height)
{
    constexpr unsigned Clear = 4, End = 5, TableEnd = 4096;
    std::string data;
    std::uint32_t bits = 0;
    unsigned count = 0, size = 3;
    auto put = [&](unsigned code) {
        bits |= std::uint32_t(code) << count;
        for (count += size; count >= 8; count -= 8, bits >>= 8)
            data += char(bits & 0xFF);
    };
    put(Clear);
    // The table's strings are all runs of the one colour: code c (from 6)
    // is a run of c - 4 pixels, so only its length matters.
    unsigned next = End + 1;
    std::uint64_t left = std::uint64_t(width) * height;
    unsigned run = 1;
    while (left > 0) {
        const unsigned take = unsigned(std::min<std::uint64_t>(run, left));
        put(take == 1 ? 0 : take + 4);
        left -= take;
        if (next < TableEnd) {
            ++next;
            if (next > (1u << size) && size < 12)
                ++size;
        }
        run = std::min(take + 1, next - 1 - 4);
    }
    put(End);
    if (count > 0)
        data += char(bits & 0xFF);

    std::string s = "GIF89a";
    auto put16 = [&s](unsigned v) { s += Bytes({int(v & 0xFF), int(v >> 8)}); };
    put16(width);
    put16(height);
    s += Bytes({0x80, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x2C, 0, 0, 0, 0});
    put16(width);
    put16(height);
    s += Bytes({0x00, 0x02});
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - at);
        s += char(n);
        s += data.substr(at, n);
    }
    return s + Bytes({0x00, 0x3B});
}

// Files of a few bytes that describe pictures of a gigabyte: each is refused
// naming the file, and what it takes stays within the budget of a change.
// The child may take far more than the budget, so that a loader that lets a
// decoder fill what such a file asks for shows as growth, not as a failed
// allocation that happens to end in the same refusal.
TEST(DecodingMemory, SmallFilesDescribingHugePicturesStayWithinTheBudget)
{
    // A PNG of 1 x 1 whose next chunk declares 1.9 GB, of which the file holds 8 bytes.
    auto pngWithChunk = [](const char* type) {
        TPngWriter writer;
        png_set_IHDR(writer.Png, writer.Info, 1, 1, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(writer.Png, writer.Info);
        return writer.Bytes + Bytes({0x71, 0x00, 0x00, 0x00}) + type + std::string("Comment", 8);
    };
    // A GIF with a red and green table and one frame of `sides` (left, top,
    // width, height) on a screen of `screen`, whose data is two bytes.
    auto gif = [](unsigned screenWidth, unsigned screenHeight, std::initializer_list<unsigned> frame) {
        std::string s = "GIF89a";
        auto put16 = [&s](unsigned v) { s += Bytes({int(v & 0xFF), int(v >> 8)}); };
        put16(screenWidth);
        put16(screenHeight);
        s += Bytes({0x80, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x2C});
        for (unsigned v : frame)
            put16(v);
        return s + Bytes({0x00, 0x02, 0x02, 0x44, 0x0A, 0x00, 0x3B});
    };
    const struct {
        const char* Name;
        const char* File;
        std::string Bytes;
        const char* Mentions;
    } cases[] = {
        {"PNG text chunk", "t.png", pngWithChunk("tEXt"), "切れて"},
        {"PNG compressed text chunk", "z.png", pngWithChunk("zTXt"), "切れて"},
        {"PNG international text chunk", "i.png", pngWithChunk("iTXt"), "切れて"},
        {"PNG suggested palette", "s.png", pngWithChunk("sPLT"), "切れて"},
        {"GIF screen 0 x 0, frame 0 x 11088 at x = 11088", "a.gif", gif(0, 0, {11088, 0, 0, 11088}),
         "データが少なすぎます"},
        {"GIF screen 11088 x 0, frame 0 x 11088", "b.gif", gif(11088, 0, {0, 0, 0, 11088}),
         "データが少なすぎます"},
        {"GIF screen 0 x 0, frame 1 x 11088 at x = 11087", "c.gif", gif(0, 0, {11087, 0, 1, 11088}),
         "データが少なすぎます"},
        {"GIF screen 11088 x 11088, frame 1 x 1", "d.gif", gif(11088, 11088, {0, 0, 1, 1}),
         "データが少なすぎます"},
        {"run-length BMP of 16384 x 16384 that ends at once", "r.bmp",
         BmpHeaders(16384, 16384, 8, 1, nullptr, 40, 2) + Bytes({0x00, 0x01}), "データが少なすぎます"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        dir.Write(c.File, c.Bytes);
        const TLoadCost cost = CostWithinMemory(3072, [&] { test::LoadImage(dir.File(c.File)); });
        EXPECT_NE(cost.Message.find(dir.File(c.File)), std::string::npos) << cost.Message;
        EXPECT_NE(cost.Message.find(c.Mentions), std::string::npos) << cost.Message;
        EXPECT_GE(cost.GrownMb, 0);
        EXPECT_LE(cost.GrownMb, long(SmallFileBudgetBytes >> 20));
    }

    // A screen a little larger than its first frame is filled, as it always was.
    if (!QImageReader::supportedImageFormats().contains("gif"))
        GTEST_SKIP() << "no GIF plugin";
    dir.Write("small.gif", gif(4, 2, {0, 0, 2, 1}));
    ExpectPixels(test::LoadImage(dir.File("small.gif")), {"RGRR", "RRRR"});
    // And a large picture whose data does paint it loads, however tightly it is coded.
    for (const unsigned side : {7u, 4097u}) {
        SCOPED_TRACE(side);
        const std::string solid = SolidGif(side, side);
        dir.Write("solid.gif", solid);
        const QImage image = test::LoadImage(dir.File("solid.gif"));
        ASSERT_EQ(image.size(), QSize(int(side), int(side))) << solid.size() << " bytes";
        EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
        EXPECT_EQ(image.pixel(int(side) - 1, int(side) - 1), qRgb(255, 0, 0));
    }
}

// The pictures of tests/picture/costly_pictures.py: files under 1 MB whose
// decoding takes most of a gigabyte or many seconds (zlib and LZW at their
// tightest, a WebP whose codes take no bits, a legal progression of 1891
// scans). Whether each is taken or refused, neither loading it whole nor
// resampling it as the changer does takes more than a change's budget of
// memory and two seconds of processor time (the child's own, so a busy
// machine does not count).
TEST(DecodingMemory, SmallCostlyPicturesStayWithinTheBudgetOfAChange)
{
    const struct {
        const char* File;
        const char* Mentions;
    } cases[] = {
        {"grey-16384.png", "復号に必要なメモリが上限の 300 MB"},
        {"rgb-16384.png", "復号に必要なメモリが上限の 300 MB"},
        {"interlaced-16bit.png", "復号に必要なメモリが上限の 300 MB"},
        {"lzw-8192.gif", "復号に必要なメモリが上限の 300 MB"},
        {"lossless-10000.webp", "復号に必要なメモリが上限の 300 MB"},
        {"progressive-1891.jpg", "JPEG のスキャン"},
    };
    const struct {
        const char* Name;
        std::function<void(const std::string&)> Load;
    } ways[] = {
        {"whole", [](const std::string& path) { LoadPicture(path); }},
        {"resampled by the changer's reader",
         [](const std::string& path) {
             TPictureReader reader(path);
             std::vector<std::uint8_t> target(std::size_t(1920) * 3 * 1080);
             reader.ResampleInto(target.data(), 1920, 1080, 1920 * 3);
         }},
    };
    for (const auto& c : cases) {
        const std::string path = std::string(TOKINOE_COSTLY_PICTURES) + "/" + c.File;
        ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
        ASSERT_LT(std::filesystem::file_size(path), 1u << 20) << path;
        for (const auto& way : ways) {
            SCOPED_TRACE(testing::Message() << c.File << ", " << way.Name);
            const TLoadCost cost = CostWithinMemory(3072, [&] { way.Load(path); });
            EXPECT_NE(cost.Message.find(path), std::string::npos) << cost.Message;
            EXPECT_NE(cost.Message.find(c.Mentions), std::string::npos) << cost.Message;
            EXPECT_GE(cost.GrownMb, 0);
            EXPECT_LE(cost.GrownMb, long(SmallFileBudgetBytes >> 20));
            EXPECT_GE(cost.CpuSeconds, 0.0);
            EXPECT_LE(cost.CpuSeconds, 2.0);
        }
    }
}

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

// -------------------------------------------------------------- public suites

std::vector<std::string> Files(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(TestData(folder)))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The "good" BMP suite: every file loads at its size, and every pixel
// agrees with Qt's own reader of the same file (which reads all of these).
TEST(BmpSuite, GoodFilesLoadAndMatchAnIndependentReader)
{
    const std::vector<std::string> names = Files("bmpsuite/g");
    ASSERT_EQ(names.size(), 27u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = TestData("bmpsuite/g/" + name);
        QImage mine;
        ASSERT_NO_THROW(mine = test::LoadImage(path));
        QImageReader reader(QString::fromStdString(path), "bmp");
        const QImage theirs = reader.read().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(theirs.isNull());
        ASSERT_EQ(mine.size(), theirs.size());
        // 16-bit channels: we widen 5 bits by rounding v * 255 / 31, Qt by
        // v * 256 / 32, which makes full intensity 248.
        const int tolerance = name.rfind("rgb16", 0) == 0 ? 7 : 0;
        int worst = 0;
        for (int y = 0; y < mine.height(); ++y)
            for (int x = 0; x < mine.width(); ++x) {
                const QRgb a = mine.pixel(x, y), b = theirs.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, tolerance);
    }
}

// The same picture in different depths: the full-colour files agree with
// the 24-bit one exactly, the 16-bit ones within their 5 or 6 bits.
TEST(BmpSuite, GoodFullColourFilesShowTheSamePicture)
{
    const QImage reference = test::LoadImage(TestData("bmpsuite/g/rgb24.bmp"));
    for (const char* name : {"rgb24pal.bmp", "rgb32.bmp", "rgb32bf.bmp", "rgb32bfdef.bmp", "rgb16.bmp",
                             "rgb16bfdef.bmp", "rgb16-565.bmp", "rgb16-565pal.bmp"}) {
        SCOPED_TRACE(name);
        const QImage image = test::LoadImage(TestData(std::string("bmpsuite/g/") + name));
        ASSERT_EQ(image.size(), reference.size());
        const int tolerance = std::string(name).rfind("rgb16", 0) == 0 ? 8 : 0;
        int worst = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb a = image.pixel(x, y), b = reference.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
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
                EXPECT_EQ(test::LoadImage(path).size(), QSize(127, 64));
            } catch (const TPictureError&) {
            }
            continue;
        }
        const std::string message = ErrorOf([&] { test::LoadImage(path); });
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
            EXPECT_EQ(test::LoadImage(TestData("bmpsuite/q/" + name)).size(), QSize(127, 64));
        } catch (const TPictureError&) {
        }
    }
}

TEST(JpegSuite, FilesLoadOrAreRefusedAsTheCorpusSays)
{
    const struct {
        const char* File;
        QSize Size;  // invalid: must be refused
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
        if (c.Size.isValid()) {
            EXPECT_EQ(test::LoadImage(path).size(), c.Size);
        } else {
            const std::string message = ErrorOf([&] { test::LoadImage(path); });
            EXPECT_NE(message.find(path), std::string::npos) << "loaded, or: " << message;
        }
    }
    EXPECT_NE(ErrorOf([&] { test::LoadImage(TestData("damaged/bmp-huge-dims.bmp")); }).find("100000×100000"),
              std::string::npos);
}

// The reference rendering of testorig.jpg (not bit-exact, but close).
TEST(JpegSuite, BaselinePictureMatchesItsReferenceRendering)
{
    const QImage mine = test::LoadImage(TestData("libjpeg-turbo/testorig.jpg"));
    const QImage reference(QString::fromStdString(TestData("libjpeg-turbo/testorig.ppm")));
    ASSERT_EQ(mine.size(), reference.size());
    long long total = 0;
    int worst = 0;
    for (int y = 0; y < mine.height(); ++y)
        for (int x = 0; x < mine.width(); ++x) {
            const QRgb a = mine.pixel(x, y), b = reference.pixel(x, y);
            for (int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                total += std::abs(d);
                worst = std::max(worst, std::abs(d));
            }
        }
    EXPECT_LT(double(total) / (3.0 * mine.width() * mine.height()), 1.0);
    EXPECT_LE(worst, 8);
}

// ------------------------------------------------------------ reading by rows

// Packed rows of the resampling of the whole picture, as LoadPicture gives it.
std::vector<std::uint8_t> WholeResampled(const QImage& picture, int width, int height)
{
    const QImage out = ResampleBitmap(picture, width, height);
    std::vector<std::uint8_t> packed;
    for (int y = 0; y < height; ++y)
        packed.insert(packed.end(), out.constScanLine(y), out.constScanLine(y) + 3 * width);
    return packed;
}

struct TReaderResult {
    bool Streams = false;
    QSize Size;
    std::vector<std::uint8_t> Pixels;  // packed rows
};

TReaderResult ReadResampled(const std::string& path, int width, int height, int minWidth = -1,
                            int minHeight = -1)
{
    TPictureReader reader(path, minWidth, minHeight);
    TReaderResult r{reader.Streams(), QSize(reader.Width(), reader.Height()), {}};
    // Padded rows with a guard byte pattern: nothing may land outside.
    const std::ptrdiff_t stride = 3 * width + 5;
    std::vector<std::uint8_t> target(std::size_t(stride) * std::size_t(height), 0xA5);
    reader.ResampleInto(target.data(), width, height, stride);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = target.data() + y * stride;
        r.Pixels.insert(r.Pixels.end(), row, row + 3 * width);
        for (std::ptrdiff_t k = 3 * width; k < stride; ++k)
            EXPECT_EQ(row[k], 0xA5) << "padding of row " << y;
    }
    return r;
}

// Reductions and enlargements, small ones made on the caller's thread and
// large ones with the resampler's own.
const QSize ReaderTargets[] = {{97, 61}, {300, 200}, {1024, 700}};

void ExpectReaderMatchesWholePicture(const std::string& path, bool streams, int minWidth = -1,
                                     int minHeight = -1)
{
    const QImage whole = minWidth < 0 ? test::LoadImage(path) : test::LoadImageScaled(path, minWidth, minHeight);
    for (const QSize target : ReaderTargets) {
        SCOPED_TRACE(testing::Message() << "to " << target.width() << "x" << target.height());
        const TReaderResult r = ReadResampled(path, target.width(), target.height(), minWidth, minHeight);
        EXPECT_EQ(r.Streams, streams);
        EXPECT_EQ(r.Size, whole.size());
        EXPECT_TRUE(r.Pixels == WholeResampled(whole, target.width(), target.height()))
            << "the resampling read by rows differs from that of the whole picture";
    }
}

// Rows of random letters: every row differs, so a row read out of its
// place or order shows.
std::vector<std::string> RandomLetters(int width, int height, unsigned seed)
{
    std::srand(seed);
    std::vector<std::string> rows(std::size_t(height), std::string(std::size_t(width), 'K'));
    for (std::string& row : rows)
        for (char& c : row)
            c = Letters[std::rand() % 8];
    return rows;
}

// A 24-bit bitmap of byte noise.
std::string NoiseBmp24(int width, int height, bool topDown, unsigned seed)
{
    const std::size_t stride = (std::size_t(width) * 3 + 3) / 4 * 4;
    std::string pixels(stride * std::size_t(height), '\0');
    std::srand(seed);
    for (int r = 0; r < height; ++r)
        for (int k = 0; k < width * 3; ++k)
            pixels[std::size_t(r) * stride + std::size_t(k)] = char(std::rand() & 0xFF);
    return BmpHeaders(width, topDown ? -height : height, 24, 0, nullptr, 40, pixels.size()) + pixels;
}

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
        for (const QSize minimum : {QSize(60, 60), QSize(102, 1), QSize(1, 152)}) {
            ExpectReaderMatchesWholePicture(dir.File("p.jpg"), orientation <= 4, minimum.width(),
                                            minimum.height());
        }
    }
}

TEST(PictureReader, KindsQtReadsAreLoadedWholeAndResampledAlike)
{
    TempDir dir;
    QImage picture(120, 90, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 2, y * 3, (x * y) & 0xFF));
    // Qt writes no GIF; the GIF reader is the same path as WebP's.
    for (const char* name : {"p.webp"}) {
        SCOPED_TRACE(name);
        if (!picture.save(QString::fromStdString(dir.File(name)), nullptr, 100)) {
            ADD_FAILURE() << "cannot write " << name;
            continue;
        }
        ExpectReaderMatchesWholePicture(dir.File(name), false);
    }
}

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
        const std::string whole = ErrorOf([&] { test::LoadImage(path); });
        ASSERT_NE(whole, "") << "the fixture must be damaged";
        for (const QSize target : ReaderTargets) {
            const std::string streamed = ErrorOf([&] { ReadResampled(path, target.width(), target.height()); });
            EXPECT_EQ(streamed, whole) << "to " << target.width() << "x" << target.height();
        }
    }
    for (const char* name : {"damaged/jpeg-cut-half.jpg", "damaged/jpeg-cut-300.jpg", "damaged/jpeg-ff64-in-scan.jpg"}) {
        SCOPED_TRACE(name);
        const std::string path = TestData(name);
        const std::string whole = ErrorOf([&] { test::LoadImage(path); });
        EXPECT_NE(whole, "");
        EXPECT_EQ(ErrorOf([&] { ReadResampled(path, 1024, 700); }), whole);
    }
}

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
        const std::string whole = ErrorOf([&] { test::LoadImage(dir.File("p.jpg")); });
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

}  // namespace
