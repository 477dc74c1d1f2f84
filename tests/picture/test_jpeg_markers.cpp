// Our own walk over a JPEG's markers: the EXIF orientation and the damage a
// decoder may paper over, on the corpus and on files patched from it.
#include "picture/JpegMarkers.h"

#include "ExifFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using namespace tokinoe;

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string TestData(const std::string& relative)
{
    const char* root = std::getenv("TOKINOE_TESTDATA");
    return ReadFile(std::string(root ? root : "testdata") + "/" + relative);
}

TJpegLayout Layout(const std::string& bytes)
{
    return ReadJpegLayout(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// `segment` as a marker of `code` right after the start of the file.
std::string WithSegment(const std::string& jpeg, std::uint8_t code, const std::string& segment)
{
    const std::size_t length = segment.size() + 2;
    std::string marker{char(0xFF), char(code), char(length >> 8), char(length & 0xFF)};
    return jpeg.substr(0, 2) + marker + segment + jpeg.substr(2);
}

}  // namespace

TEST(JpegMarkers, WholeFilesPassAndDamagedOnesAreNamed)
{
    struct TCase {
        const char* File;
        const char* Problem;  // a part of the message; empty: none
        int Width, Height;    // from the frame header
    };
    const TCase cases[] = {
        {"libjpeg-turbo/testorig.jpg", "", 227, 149},
        {"libjpeg-turbo/testimgint.jpg", "", 227, 149},
        {"libjpeg-turbo/testimgari.jpg", "", 227, 149},
        // 12-bit samples are the decoder's to refuse; the markers are sound.
        {"libjpeg-turbo/monkey12.jpg", "", 149, 227},
        {"damaged/jpeg-cut-half.jpg", "途中で切れています", 227, 149},
        {"damaged/jpeg-cut-300.jpg", "途中で切れています", 227, 149},
        {"damaged/jpeg-ff64-in-scan.jpg", "不正なマーカー 0x34", 227, 149},
        {"damaged/png-named.jpg", "JPEG ファイルではありません", 0, 0},
        {"damaged/bmp-named.jpg", "JPEG ファイルではありません", 0, 0},
        {"damaged/x.jpg", "JPEG ファイルではありません", 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const TJpegLayout layout = Layout(TestData(c.File));
        if (*c.Problem == 0)
            EXPECT_EQ(layout.Problem, "");
        else
            EXPECT_NE(layout.Problem.find(c.Problem), std::string::npos) << layout.Problem;
        EXPECT_EQ(layout.Orientation, 1);
        EXPECT_EQ(layout.Width, c.Width);
        EXPECT_EQ(layout.Height, c.Height);
    }
}

TEST(JpegMarkers, ProgressiveScansWithRestartMarkersPass)
{
    // cjpeg -progressive -restart 1B: ten scans with tables between them and
    // a restart marker after every block.
    const TJpegLayout layout = Layout(ReadFile(TOKINOE_FIXTURES "/progressive-restarts.jpg"));
    EXPECT_EQ(layout.Problem, "");
}

TEST(JpegMarkers, ScansAndTheBlocksTheyCoverAreCounted)
{
    // 16 x 8 in 4:2:0: two luma blocks and one of each chroma. Of the ten
    // scans, the two DC scans cover all four blocks, four cover luma alone
    // and four one chroma component: 20 blocks decoded, five times the picture.
    const TJpegLayout progressive = Layout(ReadFile(TOKINOE_FIXTURES "/progressive-restarts.jpg"));
    EXPECT_TRUE(progressive.Progressive);
    EXPECT_EQ(progressive.Scans, 10);
    EXPECT_EQ(progressive.PictureBlocks, 4);
    EXPECT_EQ(progressive.ScanBlocks, 20);
    // A baseline file's one interleaved scan covers its picture once.
    const TJpegLayout baseline = Layout(TestData("libjpeg-turbo/testorig.jpg"));
    EXPECT_FALSE(baseline.Progressive);
    EXPECT_EQ(baseline.Scans, 1);
    EXPECT_GT(baseline.PictureBlocks, 0);
    EXPECT_EQ(baseline.ScanBlocks, baseline.PictureBlocks);
}

TEST(JpegMarkers, ExifOrientationComesFromTheFirstApp1ThatNamesOne)
{
    const std::string jpeg = TestData("libjpeg-turbo/testorig.jpg");
    for (bool bigEndian : {false, true})
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(orientation);
            const TJpegLayout layout = Layout(WithSegment(jpeg, 0xE1, test::ExifApp1(orientation, bigEndian)));
            EXPECT_EQ(layout.Problem, "");
            EXPECT_EQ(layout.Orientation, orientation);
        }
    // An XMP packet in an earlier APP1 is not EXIF; the later one counts.
    const std::string both =
        WithSegment(WithSegment(jpeg, 0xE1, test::ExifApp1(6, false)), 0xE1, "http://ns.adobe.com/xap/1.0/");
    EXPECT_EQ(Layout(both).Orientation, 6);
    // A segment that claims more bytes than the file holds.
    std::string longer = WithSegment(jpeg, 0xE1, test::ExifApp1(6, false));
    longer.resize(40);
    EXPECT_NE(Layout(longer).Problem.find("途中で切れています"), std::string::npos);
}
