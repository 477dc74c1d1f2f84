// The picture loader against Qt on Linux: the kinds that Qt decodes for us
// (GIF, WebP), our PNG and BMP readers against Qt's own, and what decoding
// may cost, in memory and time, where Qt's decoders are among the kinds
// (each load runs in a child process with its memory capped). The rules
// that need no toolkit are in test_picture_loader, on every system.
#include "tests/picture/PictureLoaderFixtures.h"

#include "PictureImages.h"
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
#include <string>
#include <vector>

using namespace tokinoe;
using namespace tokinoe::test::picture_loader;
using tokinoe::test::TempDir;

namespace {

// ------------------------------------------------------------ kinds Qt reads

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
        const TPicture image = LoadPicture(dir.File(name));
        EXPECT_EQ(image.Format(), TPixelFormat::Bgr24);
        ExpectPixels(image, BmpPicture);
        // Contents that do not match the extension are not guessed.
        dir.Write(std::string("bmp.") + format, MakeBmp({"", 24, 0, {}, false, 40}, BmpPicture));
        EXPECT_NE(ErrorOf([&] { test::LoadImage(dir.File(std::string("bmp.") + format)); }), "");
    }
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
    ExpectPixels(LoadPicture(dir.File("p.GIF")), {"RG"});
}

// ------------------------------------------------------------------------ PNG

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

INSTANTIATE_TEST_SUITE_P(Kinds, PngVariant, ::testing::ValuesIn(PngKinds), PngKindName);

// --------------------------------------------------------- memory before decoding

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
    ExpectPixels(LoadPicture(dir.File("small.gif")), {"RGRR", "RRRR"});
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

// -------------------------------------------------------------- public suites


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

// ------------------------------------------------------------ reading by rows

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

}  // namespace
