// JPEG, PNG and GIF files decoded by the system's imaging component under
// Wine: the corpus, fixtures written byte by byte here, the EXIF orientation
// and the refusals, with the readers' Japanese messages.
#include "win32/common/WicPicture.h"
#include "win32/common/WicReducedCopy.h"

#include "picture/PictureLoader.h"

#include "ExifFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <wincodec.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using namespace tokinoe;
using tokinoe::test::TempDir;

namespace {

std::string TestData(const std::string& relative)
{
    const char* root = std::getenv("TOKINOE_TESTDATA");
    return std::string(root ? root : "testdata") + "/" + relative;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ErrorOf(const std::function<void()>& load)
{
    try {
        load();
    } catch (const TPictureError& e) {
        return e.what();
    }
    return "(no error)";
}

using TPixel = std::array<int, 4>;  // blue, green, red, alpha (255 for a 24-bit picture)

TPixel At(const TPicture& p, int x, int y)
{
    const std::uint8_t* b = p.Row(y) + std::ptrdiff_t(x) * p.BytesPerPixel();
    return {b[0], b[1], b[2], p.HasAlpha() ? b[3] : 255};
}

// ------------------------------------------------------------- PNG, by hand

std::uint32_t Crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

std::string Be32(std::uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string Chunk(const std::string& type, const std::string& data)
{
    return Be32(std::uint32_t(data.size())) + type + data + Be32(Crc32(type + data));
}

// A PNG of the given rows (each without its filter byte), in stored deflate
// blocks: no compressor needed.
std::string Png(int width, int height, int depth, int colourType, const std::vector<std::string>& rows,
                const std::string& extraChunks = "")
{
    std::string raw;
    for (const std::string& row : rows)
        raw += '\0' + row;
    std::string z = "\x78\x01";
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + n >= raw.size();
        z += char(last ? 1 : 0);
        z += {char(n & 0xFF), char(n >> 8), char(~n & 0xFF), char((~n >> 8) & 0xFF)};
        z += raw.substr(at, n);
        if (last)
            break;
    }
    z += Be32(b << 16 | a);
    const std::string header = Be32(std::uint32_t(width)) + Be32(std::uint32_t(height)) +
                               std::string{char(depth), char(colourType), 0, 0, 0};
    return std::string("\x89PNG\r\n\x1A\n", 8) + Chunk("IHDR", header) + extraChunks + Chunk("IDAT", z) +
           Chunk("IEND", "");
}

std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += char(v);
    return s;
}

// ------------------------------------------------------------- GIF, by hand

// A GIF of 2-bit colour indices. The LZW stream sends a clear code before
// every pair of pixels, so its codes stay 3 bits wide: no table to keep.
// The frame's place on the logical screen, and the screen's background
// colour index.
struct TGifScreen {
    int Width = 0, Height = 0, Left = 0, Top = 0, Background = 0;
};

std::string Gif(int width, int height, const std::vector<int>& indices, const std::string& palette12,
                int transparentIndex = -1, TGifScreen screen = {})
{
    auto le16 = [](int v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    if (screen.Width == 0) {
        screen.Width = width;
        screen.Height = height;
    }
    std::string s = "GIF89a" + le16(screen.Width) + le16(screen.Height) + Bytes({0x81, screen.Background, 0}) +
                    palette12;
    if (transparentIndex >= 0)
        s += Bytes({0x21, 0xF9, 4, 1, 0, 0, transparentIndex, 0});
    s += Bytes({0x2C}) + le16(screen.Left) + le16(screen.Top) + le16(width) + le16(height) + Bytes({0, 2});
    std::string data;
    std::uint32_t bits = 0;
    int count = 0;
    auto put = [&](int code) {
        bits |= std::uint32_t(code) << count;
        count += 3;
        while (count >= 8) {
            data += char(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (i % 2 == 0)
            put(4);  // clear
        put(indices[i]);
    }
    put(5);  // end
    if (count > 0)
        data += char(bits & 0xFF);
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - at);
        s += char(n) + data.substr(at, n);
    }
    return s + Bytes({0, 0x3B});
}

// ------------------------------------------------------------- JPEG by WIC

// A 32 x 16 JPEG of four flat quadrants (red, green / blue, white), written
// by the system's encoder, with `app1` as a marker right after its start.
std::string QuadrantJpeg(const TempDir& dir, const std::string& app1)
{
    std::vector<std::uint8_t> pixels(32 * 16 * 3);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            static const std::uint8_t Bgr[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
            std::memcpy(&pixels[std::size_t(y * 32 + x) * 3], Bgr[(y / 8) * 2 + x / 16], 3);
        }
    const std::wstring path = PathFromUtf8(dir.File("quadrants.jpg")).wstring();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    bool ok = SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))) &&
              SUCCEEDED(factory->CreateStream(&stream)) &&
              SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
              SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder)) &&
              SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
              SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
              SUCCEEDED(frame->SetSize(32, 16)) && SUCCEEDED(frame->SetPixelFormat(&format)) &&
              std::memcmp(&format, &GUID_WICPixelFormat24bppBGR, sizeof format) == 0 &&
              SUCCEEDED(frame->WritePixels(16, 32 * 3, UINT(pixels.size()), pixels.data())) &&
              SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
    for (IUnknown* object : std::initializer_list<IUnknown*>{frame, encoder, stream, factory})
        if (object)
            object->Release();
    CoUninitialize();
    if (!ok)
        throw std::runtime_error("the system's JPEG encoder failed");
    std::string jpeg = dir.Read("quadrants.jpg");
    if (!app1.empty()) {
        const std::size_t length = app1.size() + 2;
        jpeg.insert(2, Bytes({0xFF, 0xE1, int(length >> 8), int(length & 0xFF)}) + app1);
    }
    return jpeg;
}

enum TQuadrant { Red, Green, Blue, White };

TQuadrant QuadrantOf(const TPixel& p)
{
    const bool b = p[0] > 128, g = p[1] > 128, r = p[2] > 128;
    if (r && g && b)
        return White;
    return r ? Red : g ? Green : Blue;
}

}  // namespace

TEST(WicPicture, CorpusJpegsDecodeAsTheReferenceShowsThem)
{
    for (const char* name : {"testorig.jpg", "testimgint.jpg", "testimgari.jpg"}) {
        SCOPED_TRACE(name);
        const TPicture picture = LoadWicPicture(TestData(std::string("libjpeg-turbo/") + name));
        EXPECT_EQ(picture.Width(), 227);
        EXPECT_EQ(picture.Height(), 149);
        EXPECT_EQ(picture.Format(), TPixelFormat::Bgr24);
    }
    // testorig.ppm is the IJG's rendering of testorig.jpg (RGB, top row
    // first): not a bit-exact decode, but within a level or two on average.
    const TPicture picture = LoadWicPicture(TestData("libjpeg-turbo/testorig.jpg"));
    const std::string ppm = ReadFile(TestData("libjpeg-turbo/testorig.ppm"));
    const std::size_t pixelsAt = ppm.size() - std::size_t(227 * 149 * 3);
    long long difference = 0;
    for (int y = 0; y < 149; ++y)
        for (int x = 0; x < 227; ++x)
            for (int c = 0; c < 3; ++c)
                difference += std::abs(int(picture.Row(y)[x * 3 + c]) -
                                       int(std::uint8_t(ppm[pixelsAt + std::size_t((y * 227 + x) * 3 + (2 - c))])));
    EXPECT_LT(double(difference) / (227 * 149 * 3), 2.0);
}

TEST(WicPicture, BrokenFilesAreRefusedWithTheReadersMessages)
{
    TempDir dir;
    dir.Write("jpeg.png", ReadFile(TestData("libjpeg-turbo/testorig.jpg")));
    dir.Write("cut.png", ReadFile(TestData("damaged/png-named.jpg")).substr(0, 60));
    dir.Write("cut.gif", Gif(2, 2, {0, 1, 1, 0}, std::string(12, '\x7F')).substr(0, 30));
    dir.Write("no-frame.gif", Gif(2, 2, {0, 1, 1, 0}, std::string(12, '\x7F')).substr(0, 25) + ";");
    // Sides over the limit, refused from the header before any pixel is
    // decoded: the files hold almost no pixel data.
    dir.Write("huge.png", Png(20000, 20000, 8, 2, {Bytes({1, 2, 3})}));
    std::string hugeJpeg = ReadFile(TestData("libjpeg-turbo/testorig.jpg"));
    const std::size_t sof = hugeJpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    hugeJpeg.replace(sof + 5, 4, Bytes({0x4E, 0x20, 0x4E, 0x20}));  // height, width: 20000
    dir.Write("huge.jpg", hugeJpeg);
    dir.Write("huge.gif", Gif(2, 2, {0, 1, 1, 0}, std::string(12, '\x7F'), -1, {20000, 20000, 0, 0, 0}));
    // Within the limits, but a file of a few bytes cannot pay for a picture of
    // a gigabyte: refused before the system's decoder is asked.
    dir.Write("costly.png", Png(16384, 16384, 8, 0, {Bytes({0, 0x80})}));
    // Scans more than encoders write, each decoded over the whole picture:
    // the one scan of a baseline file, again and again.
    const std::string baseline = ReadFile(TestData("libjpeg-turbo/testorig.jpg"));
    const std::size_t sos = baseline.find("\xFF\xDA"), eoi = baseline.rfind("\xFF\xD9");
    ASSERT_NE(sos, std::string::npos);
    ASSERT_NE(eoi, std::string::npos);
    auto scans = [&](int times) {
        std::string file = baseline.substr(0, sos);
        for (int i = 0; i < times; ++i)
            file += baseline.substr(sos, eoi - sos);
        return file + "\xFF\xD9";
    };
    dir.Write("passes.jpg", scans(13));
    dir.Write("scans.jpg", scans(65));
    struct TCase {
        std::string Path;
        const char* Reason;
    };
    const TCase cases[] = {
        {dir.File("huge.png"), "画像が大きすぎます (20000×20000 ピクセル"},
        {dir.File("huge.jpg"), "画像が大きすぎます (20000×20000 ピクセル"},
        {dir.File("huge.gif"), "画像が大きすぎます (20000×20000 ピクセル"},
        {dir.File("costly.png"), "復号に必要なメモリが上限の 300 MB を超えます (16384×16384 ピクセル、PNG"},
        {dir.File("passes.jpg"), "JPEG のスキャンが画像を読み直す回数が多すぎます"},
        {dir.File("scans.jpg"), "JPEG のスキャンが多すぎます (65 個目"},
        {TestData("libjpeg-turbo/monkey12.jpg"), "JPEG として読めないか、データが壊れています"},
        {TestData("damaged/jpeg-cut-half.jpg"), "JPEG として読めないか、データが壊れています (ファイルが途中で切れています)"},
        {TestData("damaged/jpeg-cut-300.jpg"), "ファイルが途中で切れています"},
        {TestData("damaged/jpeg-ff64-in-scan.jpg"), "不正なマーカー 0x34"},
        {TestData("damaged/png-named.jpg"), "JPEG ファイルではありません"},
        {TestData("damaged/bmp-named.jpg"), "JPEG ファイルではありません"},
        {TestData("damaged/x.jpg"), "ファイルが空です"},
        {TestData("damaged/missing.jpg"), "ファイルを開けません"},
        {dir.File("jpeg.png"), "PNG ファイルではありません"},
        {dir.File("cut.png"), "PNG として読めないか、データが壊れています"},
        {dir.File("cut.gif"), "GIF として読めません"},
        {dir.File("no-frame.gif"), "GIF として読めません"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path);
        const std::string error = ErrorOf([&] { LoadWicPicture(c.Path); });
        EXPECT_EQ(error.rfind("画像ファイル「" + c.Path + "」を読み込めません: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
    }
}

TEST(WicPicture, PngsOfEveryColourTypeGiveExactPixels)
{
    TempDir dir;
    const std::string plte = Chunk("PLTE", Bytes({10, 20, 30, 200, 150, 100}));
    struct TCase {
        const char* Name;
        std::string File;
        TPixelFormat Format;
        std::vector<TPixel> Pixels;  // the two pixels of the one row
    };
    const TCase cases[] = {
        {"rgb8", Png(2, 1, 8, 2, {Bytes({255, 0, 10, 1, 2, 3})}), TPixelFormat::Bgr24,
         {{10, 0, 255, 255}, {3, 2, 1, 255}}},
        {"grey8", Png(2, 1, 8, 0, {Bytes({0, 77})}), TPixelFormat::Bgr24, {{0, 0, 0, 255}, {77, 77, 77, 255}}},
        // 16-bit samples: 0x1212 is exactly 0x12 in eight bits.
        {"rgb16", Png(2, 1, 16, 2, {Bytes({0x12, 0x12, 0x34, 0x34, 0x56, 0x56, 0xFF, 0xFF, 0, 0, 0x80, 0x80})}),
         TPixelFormat::Bgr24, {{0x56, 0x34, 0x12, 255}, {0x80, 0, 0xFF, 255}}},
        // Colours premultiplied by their alpha, rounded to nearest.
        {"rgba8", Png(2, 1, 8, 6, {Bytes({3, 1, 200, 128, 9, 9, 9, 0})}), TPixelFormat::Bgra32Premultiplied,
         {{100, 1, 2, 128}, {0, 0, 0, 0}}},
        {"indexed", Png(2, 1, 8, 3, {Bytes({0, 1})}, plte), TPixelFormat::Bgr24,
         {{30, 20, 10, 255}, {100, 150, 200, 255}}},
        // A transparent palette entry.
        {"indexed-trns", Png(2, 1, 8, 3, {Bytes({0, 1})}, plte + Chunk("tRNS", Bytes({0}))),
         TPixelFormat::Bgra32Premultiplied, {{0, 0, 0, 0}, {100, 150, 200, 255}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        dir.Write(std::string(c.Name) + ".png", c.File);
        const TPicture picture = LoadWicPicture(dir.File(std::string(c.Name) + ".PNG"));
        ASSERT_EQ(picture.Width(), 2);
        ASSERT_EQ(picture.Height(), 1);
        EXPECT_EQ(picture.Format(), c.Format);
        EXPECT_EQ(At(picture, 0, 0), c.Pixels[0]);
        EXPECT_EQ(At(picture, 1, 0), c.Pixels[1]);
    }
    // The corpus's 4 x 3 PNG, under its own kind's name.
    dir.Write("four.png", ReadFile(TestData("damaged/png-named.jpg")));
    const TPicture four = LoadWicPicture(dir.File("four.png"));
    EXPECT_EQ(four.Width(), 4);
    EXPECT_EQ(four.Height(), 3);
}

TEST(WicPicture, GifsGiveTheirFirstFrameWithItsTransparency)
{
    TempDir dir;
    const std::string palette = Bytes({255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
    const std::vector<int> indices = {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 1, 1};  // 4 x 3
    dir.Write("opaque.gif", Gif(4, 3, indices, palette));
    dir.Write("clear.gif", Gif(4, 3, indices, palette, 3));
    const TPixel colours[4] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {255, 255, 255, 255}};
    for (const char* name : {"opaque.gif", "clear.gif"}) {
        SCOPED_TRACE(name);
        const bool clear = name[0] == 'c';
        const TPicture picture = LoadWicPicture(dir.File(name));
        ASSERT_EQ(picture.Width(), 4);
        ASSERT_EQ(picture.Height(), 3);
        EXPECT_EQ(picture.Format(), clear ? TPixelFormat::Bgra32Premultiplied : TPixelFormat::Bgr24);
        for (int i = 0; i < 12; ++i) {
            const TPixel expected = clear && indices[std::size_t(i)] == 3 ? TPixel{0, 0, 0, 0}
                                                                          : colours[indices[std::size_t(i)]];
            EXPECT_EQ(At(picture, i % 4, i / 4), expected) << "pixel " << i;
        }
    }

    // A 2 x 2 frame at (1, 1) of a 4 x 3 screen whose background is green:
    // the frame is shown in its place, the rest is the background, or
    // transparent where the GIF has transparency. A frame reaching past a
    // smaller screen makes it larger.
    const std::vector<int> small = {0, 1, 2, 3};
    dir.Write("placed.gif", Gif(2, 2, small, palette, -1, {4, 3, 1, 1, 1}));
    dir.Write("placed-clear.gif", Gif(2, 2, small, palette, 3, {4, 3, 1, 1, 1}));
    dir.Write("grown.gif", Gif(2, 2, small, palette, -1, {2, 2, 1, 1, 1}));
    const TPicture placed = LoadWicPicture(dir.File("placed.gif"));
    ASSERT_EQ(placed.Width(), 4);
    ASSERT_EQ(placed.Height(), 3);
    EXPECT_EQ(At(placed, 0, 0), colours[1]);
    EXPECT_EQ(At(placed, 3, 2), colours[1]);
    EXPECT_EQ(At(placed, 1, 1), colours[0]);
    EXPECT_EQ(At(placed, 2, 2), colours[3]);
    const TPicture clear = LoadWicPicture(dir.File("placed-clear.gif"));
    ASSERT_EQ(clear.Format(), TPixelFormat::Bgra32Premultiplied);
    EXPECT_EQ(At(clear, 0, 0), (TPixel{0, 0, 0, 0}));
    EXPECT_EQ(At(clear, 2, 1), colours[1]);
    EXPECT_EQ(At(clear, 2, 2), (TPixel{0, 0, 0, 0}));
    const TPicture grown = LoadWicPicture(dir.File("grown.gif"));
    EXPECT_EQ(grown.Width(), 3);
    EXPECT_EQ(grown.Height(), 3);
    EXPECT_EQ(At(grown, 0, 0), colours[1]);
    EXPECT_EQ(At(grown, 2, 2), colours[3]);
}

TEST(WicPicture, JpegsStandUprightByTheirExifOrientation)
{
    TempDir dir;
    // Where the stored picture's quadrants land in the upright one: its
    // top-left and top-right corners, by the EXIF definitions (6: the stored
    // first row is the right edge, the first column the top).
    struct TCase {
        int Orientation;
        TQuadrant TopLeft, TopRight;
    };
    const TCase cases[] = {
        {1, Red, Green},  {2, Green, Red},  {3, White, Blue}, {4, Blue, White},
        {5, Red, Blue},   {6, Blue, Red},   {7, White, Green}, {8, Green, White},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Orientation);
        dir.Write("turned.jpg", QuadrantJpeg(dir, test::ExifApp1(c.Orientation, c.Orientation % 2 == 0)));
        const TPicture picture = LoadWicPicture(dir.File("turned.jpg"));
        const bool swaps = c.Orientation >= 5;
        ASSERT_EQ(picture.Width(), swaps ? 16 : 32);
        ASSERT_EQ(picture.Height(), swaps ? 32 : 16);
        EXPECT_EQ(QuadrantOf(At(picture, 2, 2)), c.TopLeft);
        EXPECT_EQ(QuadrantOf(At(picture, picture.Width() - 3, 2)), c.TopRight);
    }
}

namespace {

// A decoder's scaling in its transform, played by a whole picture reduced by
// averaging each block of d x d pixels (what a JPEG decoder's scaled inverse
// transform comes close to), at the denominators it is told to offer and in
// the pixel format it is told to give.
class TFakeTransform final : public IWICBitmapSourceTransform {
public:
    TFakeTransform(const TPicture& whole, std::vector<UINT> denominators)
        : Whole_(whole), Denominators_(std::move(denominators))
    {
    }
    GUID Format = GUID_WICPixelFormat24bppBGR;
    bool Upright = true;
    HRESULT CopyResult = S_OK;
    std::pair<UINT, UINT> Copied{0, 0};

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    // The smallest offered size that holds the asked one, else the whole.
    HRESULT STDMETHODCALLTYPE GetClosestSize(UINT* width, UINT* height) override
    {
        std::pair<UINT, UINT> best{UINT(Whole_.Width()), UINT(Whole_.Height())};
        for (UINT d : Denominators_) {
            const auto size = SizeAt(d);
            if (size.first >= *width && size.second >= *height && size.first < best.first)
                best = size;
        }
        std::tie(*width, *height) = best;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetClosestPixelFormat(WICPixelFormatGUID* format) override
    {
        *format = Format;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DoesSupportTransform(WICBitmapTransformOptions transform, BOOL* supported) override
    {
        *supported = transform == WICBitmapTransformRotate0 && Upright;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT width, UINT height, WICPixelFormatGUID* format,
                                         WICBitmapTransformOptions transform, UINT stride, UINT bufferSize,
                                         BYTE* buffer) override
    {
        if (FAILED(CopyResult))
            return CopyResult;
        UINT d = 0;
        for (UINT offered : Denominators_)
            if (SizeAt(offered) == std::make_pair(width, height))
                d = offered;
        if (rect || !d || transform != WICBitmapTransformRotate0 ||
            std::memcmp(format, &GUID_WICPixelFormat24bppBGR, sizeof *format) != 0 ||
            bufferSize < stride * height || stride < width * 3)
            return E_INVALIDARG;
        Copied = {width, height};
        for (UINT y = 0; y < height; ++y)
            for (UINT x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) {
                    int sum = 0, count = 0;
                    for (UINT sy = y * d; sy < std::min((y + 1) * d, UINT(Whole_.Height())); ++sy)
                        for (UINT sx = x * d; sx < std::min((x + 1) * d, UINT(Whole_.Width())); ++sx, ++count)
                            sum += Whole_.Row(int(sy))[sx * 3 + UINT(c)];
                    buffer[std::size_t(y) * stride + x * 3 + UINT(c)] = BYTE((sum + count / 2) / count);
                }
        return S_OK;
    }

private:
    std::pair<UINT, UINT> SizeAt(UINT d) const
    {
        return {(UINT(Whole_.Width()) + d - 1) / d, (UINT(Whole_.Height()) + d - 1) / d};
    }
    const TPicture& Whole_;
    std::vector<UINT> Denominators_;
};

}  // namespace

// The reduced decoding takes the smallest halving of the sides that still
// covers the request, and leaves the picture to the full decoding when the
// decoder offers nothing smaller, not in 24-bit BGR, not upright, or fails.
TEST(WicReducedCopy, TakesTheSmallestOfferedHalvingThatCoversTheRequest)
{
    const TPicture wide(1001, 601, TPixelFormat::Bgr24);
    struct TCase {
        std::vector<UINT> Offered;
        int MinWidth, MinHeight;
        std::pair<UINT, UINT> Expected;  // {0, 0}: no reduced picture
    } cases[] = {
        {{2, 4, 8}, 60, 60, {126, 76}},    // 1/8, the sides rounded up
        {{2, 4, 8}, 0, 0, {126, 76}},      // the least request
        {{2, 4, 8}, 200, 60, {251, 151}},  // 1/8 too narrow
        {{2, 4, 8}, 60, 200, {501, 301}},  // 1/4 too low
        {{2, 4, 8}, 126, 76, {126, 76}},   // exactly 1/8
        {{2, 4, 8}, 600, 60, {0, 0}},      // only the whole holds it
        {{2}, 60, 60, {501, 301}},         // a decoder that halves once only
        {{}, 60, 60, {0, 0}},              // a decoder that does not scale
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.MinWidth << "x" << c.MinHeight << ", " << c.Offered.size()
                                        << " scales offered");
        TFakeTransform transform(wide, c.Offered);
        const TPicture reduced = CopyReduced(transform, "wide.jpg", 1001, 601, c.MinWidth, c.MinHeight);
        if (c.Expected.first == 0) {
            EXPECT_TRUE(reduced.IsNull());
            continue;
        }
        ASSERT_FALSE(reduced.IsNull());
        EXPECT_EQ(std::make_pair(UINT(reduced.Width()), UINT(reduced.Height())), c.Expected);
        EXPECT_EQ(transform.Copied, c.Expected);
        EXPECT_EQ(reduced.Format(), TPixelFormat::Bgr24);
    }

    TFakeTransform grey(wide, {2, 4, 8});
    grey.Format = GUID_WICPixelFormat8bppGray;
    EXPECT_TRUE(CopyReduced(grey, "grey.jpg", 1001, 601, 60, 60).IsNull());
    TFakeTransform turning(wide, {2, 4, 8});
    turning.Upright = false;
    EXPECT_TRUE(CopyReduced(turning, "turning.jpg", 1001, 601, 60, 60).IsNull());
    TFakeTransform failing(wide, {2, 4, 8});
    failing.CopyResult = E_FAIL;
    EXPECT_TRUE(CopyReduced(failing, "failing.jpg", 1001, 601, 60, 60).IsNull());
}

// A reduced request through the picture loader reaches the system's decoder:
// where it cannot scale (Wine's JPEG decoder offers no transform) the whole
// picture comes back, pixel for pixel as a plain decoding; where it can, a
// size that still covers the request.
TEST(WicReducedCopy, ReducedRequestsThroughTheLoaderCoverTheRequest)
{
    RegisterWicDecoders();
    const std::string path = TestData("libjpeg-turbo/testorig.jpg");
    const TPicture whole = LoadWicPicture(path);
    for (const auto& [w, h] : {std::pair{60, 60}, std::pair{0, 0}, std::pair{200, 140}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const TPicture scaled = LoadPictureScaled(path, w, h);
        EXPECT_GE(scaled.Width(), w);
        EXPECT_GE(scaled.Height(), h);
        if (scaled.Width() == whole.Width()) {
            ASSERT_EQ(scaled.Height(), whole.Height());
            for (int y = 0; y < whole.Height(); ++y)
                ASSERT_EQ(std::memcmp(scaled.Row(y), whole.Row(y), std::size_t(whole.Width()) * 3), 0) << "row " << y;
        }
    }
    for (TPictureKind kind : {TPictureKind::Jpeg, TPictureKind::Png, TPictureKind::Gif})
        RegisterPictureDecoder(kind, {});
}

