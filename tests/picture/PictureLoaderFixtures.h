// What the picture loader's tests share: pictures drawn as rows of
// letters and written as BMP, JPEG (libjpeg's encoder) and PNG (libpng's)
// files, reading them back as our own TPicture, and the resampling of a
// picture read by rows against that of the whole picture, and (on Linux)
// what a load costs in a child process of capped memory. No GUI toolkit.
// The JPEG and PNG writers are there where the picture library reads those
// kinds with the same libraries (TOKINOE_TEST_LIBJPEG, TOKINOE_TEST_LIBPNG).
#pragma once

#include "PictureFixtures.h"
#include "picture/PictureFile.h"
#include "picture/PictureLoader.h"
#include "picture/Resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include "PeakMemory.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef TOKINOE_TEST_LIBJPEG
#include <jpeglib.h>
#endif
#ifdef TOKINOE_TEST_LIBPNG
#include <png.h>
#endif

namespace tokinoe::test::picture_loader {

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
void ExpectPixels(const TPicture& image, const std::vector<std::string>& rows)
{
    ASSERT_EQ(image.Height(), int(rows.size()));
    ASSERT_EQ(image.Width(), int(rows[0].size()));
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            const TRgb want = Colours().at(rows[y][x]);
            const test::TColor got = test::PixelAt(image, x, y);
            EXPECT_EQ(got.R, want.R) << "at " << x << "," << y;
            EXPECT_EQ(got.G, want.G) << "at " << x << "," << y;
            EXPECT_EQ(got.B, want.B) << "at " << x << "," << y;
        }
}

// Compares the centre of each `block`-sized square with rows of letters,
// within the tolerance of a lossy coder.
void ExpectBlocks(const TPicture& image, const std::vector<std::string>& rows, int block,
                  int tolerance)
{
    ASSERT_EQ(image.Height(), int(rows.size()) * block);
    ASSERT_EQ(image.Width(), int(rows[0].size()) * block);
    for (int by = 0; by < int(rows.size()); ++by)
        for (int bx = 0; bx < int(rows[0].size()); ++bx) {
            const TRgb want = Colours().at(rows[by][bx]);
            const test::TColor got = test::PixelAt(image, bx * block + block / 2, by * block + block / 2);
            EXPECT_NEAR(got.R, want.R, tolerance) << "block " << bx << "," << by;
            EXPECT_NEAR(got.G, want.G, tolerance) << "block " << bx << "," << by;
            EXPECT_NEAR(got.B, want.B, tolerance) << "block " << bx << "," << by;
        }
}

// A picture's sides, to compare with a pair.
std::pair<int, int> SidesOf(const TPicture& picture)
{
    return {picture.Width(), picture.Height()};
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

#ifdef TOKINOE_TEST_LIBJPEG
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
#endif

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


#ifdef TOKINOE_TEST_LIBPNG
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


// Every kind of PNG: each colour type, depth, interlacing and transparency.
const TPngSpec PngKinds[] = {
    TPngSpec{"grey1", PNG_COLOR_TYPE_GRAY, 1, false, false},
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
    TPngSpec{"rgba16Interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false}
};

std::string PngKindName(const ::testing::TestParamInfo<TPngSpec>& p)
{
    return p.param.Name;
}
#endif

// -------------------------------------------------------------- public suites

std::vector<std::string> Files(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(TestData(folder)))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ------------------------------------------------------------ reading by rows

// Packed rows of the resampling of the whole picture, as LoadPicture gives it.
// A picture with transparency is resampled in its straight colours.
std::vector<std::uint8_t> WholeResampled(const TPicture& picture, int width, int height)
{
    const TPicture straight = picture.HasAlpha() ? StraightBgr(picture) : TPicture();
    const TPicture& bgr = picture.HasAlpha() ? straight : picture;
    std::vector<std::uint8_t> packed(std::size_t(width) * 3 * std::size_t(height));
    ResampleRows(bgr.Bits(), bgr.Width(), bgr.Height(), bgr.Stride(), packed.data(), width, height,
                 std::ptrdiff_t(width) * 3);
    return packed;
}

struct TReaderResult {
    bool Streams = false;
    std::pair<int, int> Size;
    std::vector<std::uint8_t> Pixels;  // packed rows
};

TReaderResult ReadResampled(const std::string& path, int width, int height, int minWidth = -1,
                            int minHeight = -1)
{
    TPictureReader reader(path, minWidth, minHeight);
    TReaderResult r{reader.Streams(), {reader.Width(), reader.Height()}, {}};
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
const std::pair<int, int> ReaderTargets[] = {{97, 61}, {300, 200}, {1024, 700}};

void ExpectReaderMatchesWholePicture(const std::string& path, bool streams, int minWidth = -1,
                                     int minHeight = -1)
{
    const TPicture whole = minWidth < 0 ? LoadPicture(path) : LoadPictureScaled(path, minWidth, minHeight);
    for (const auto& [width, height] : ReaderTargets) {
        SCOPED_TRACE(testing::Message() << "to " << width << "x" << height);
        const TReaderResult r = ReadResampled(path, width, height, minWidth, minHeight);
        EXPECT_EQ(r.Streams, streams);
        EXPECT_EQ(r.Size, SidesOf(whole));
        EXPECT_TRUE(r.Pixels == WholeResampled(whole, width, height))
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


#ifndef _WIN32
// ------------------------------------------------------ what decoding costs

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

#endif  // _WIN32

}  // namespace tokinoe::test::picture_loader
