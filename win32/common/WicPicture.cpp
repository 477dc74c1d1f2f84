#include "win32/common/WicPicture.h"

#include "picture/JpegMarkers.h"
#include "picture/PictureLoader.h"
#include "platform/windows/Text.h"
#include "win32/common/WicReducedCopy.h"

#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace tokinoe {

namespace {

// An owned COM interface.
template <class T>
class TCom {
public:
    TCom() = default;
    ~TCom()
    {
        if (P_)
            P_->Release();
    }
    TCom(const TCom&) = delete;
    TCom& operator=(const TCom&) = delete;
    T* operator->() const { return P_; }
    T* Get() const { return P_; }
    T** Out() { return &P_; }

private:
    T* P_ = nullptr;
};

// COM on this thread for one decoding; a thread already in an apartment
// keeps it.
class TComScope {
public:
    TComScope() : Hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~TComScope()
    {
        if (SUCCEEDED(Hr_))
            CoUninitialize();
    }
    TComScope(const TComScope&) = delete;
    TComScope& operator=(const TComScope&) = delete;

private:
    HRESULT Hr_;
};

std::string HresultText(HRESULT hr)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    return "WIC " + std::string(code);
}

struct TKindInfo {
    const CLSID* Decoder;
    const char* Name;
};

TKindInfo KindInfo(TPictureKind kind)
{
    switch (kind) {
    case TPictureKind::Jpeg: return {&CLSID_WICJpegDecoder, "JPEG"};
    case TPictureKind::Png: return {&CLSID_WICPngDecoder, "PNG"};
    case TPictureKind::Gif: return {&CLSID_WICGifDecoder, "GIF"};
    default: return {nullptr, ""};
    }
}

// The system's imaging library, loaded by this file rather than through
// COM, which would keep it (and what it loads) for the rest of the process:
// a resident program gives it back between pictures (ReleaseWicLibrary).
// The editor decodes its thumbnails on several threads at once.
HMODULE WicModule = nullptr;
std::mutex WicModuleLock;

HMODULE WicLibrary()
{
    const std::lock_guard<std::mutex> hold(WicModuleLock);
    if (!WicModule)
        WicModule = LoadLibraryW(L"windowscodecs.dll");
    return WicModule;
}

// A new object of the library's class `clsid`, asked of the library itself.
HRESULT CreateWicObject(const CLSID& clsid, const IID& iid, void** object)
{
    const HMODULE library = WicLibrary();
    if (!library)
        return HRESULT_FROM_WIN32(GetLastError());
    using TGetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    const auto getClassObject = reinterpret_cast<TGetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(library, "DllGetClassObject")));
    if (!getClassObject)
        return HRESULT_FROM_WIN32(GetLastError());
    TCom<IClassFactory> classFactory;
    const HRESULT hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(classFactory.Out()));
    if (FAILED(hr))
        return hr;
    return classFactory->CreateInstance(nullptr, iid, object);
}

// The messages of the Linux readers of each kind, the reason in parentheses.
[[noreturn]] void FailDecode(const std::string& path, TPictureKind kind, const std::string& reason)
{
    switch (kind) {
    case TPictureKind::Jpeg: FailPicture(path, "JPEG として読めないか、データが壊れています (" + reason + ")");
    case TPictureKind::Png: FailPicture(path, "PNG として読めないか、データが壊れています (" + reason + ")");
    default: FailPicture(path, std::string(KindInfo(kind).Name) + " として読めません (" + reason + ")");
    }
}

bool Same(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Whether frames of this pixel format carry an alpha channel of their own.
bool FormatHasAlpha(const GUID& format)
{
    for (const GUID* alpha :
         {&GUID_WICPixelFormat32bppBGRA, &GUID_WICPixelFormat32bppRGBA, &GUID_WICPixelFormat32bppPBGRA,
          &GUID_WICPixelFormat32bppPRGBA, &GUID_WICPixelFormat64bppRGBA, &GUID_WICPixelFormat64bppBGRA,
          &GUID_WICPixelFormat64bppPRGBA, &GUID_WICPixelFormat64bppPBGRA, &GUID_WICPixelFormat16bppBGRA5551,
          &GUID_WICPixelFormat128bppRGBAFloat, &GUID_WICPixelFormat128bppPRGBAFloat})
        if (Same(format, *alpha))
            return true;
    return false;
}

bool Indexed(const GUID& format)
{
    return Same(format, GUID_WICPixelFormat1bppIndexed) || Same(format, GUID_WICPixelFormat2bppIndexed) ||
           Same(format, GUID_WICPixelFormat4bppIndexed) || Same(format, GUID_WICPixelFormat8bppIndexed);
}

// Turns a picture upright by its EXIF orientation: 2 mirrors, 3 turns by a
// half, 4 flips, 5 transposes, 6 turns clockwise, 7 transverses, 8 turns
// anticlockwise. Upright pixel (x, y) comes from stored pixel (sx, sy).
TPicture Upright(TPicture stored, int orientation)
{
    if (orientation < 2 || orientation > 8)
        return stored;
    const int w = stored.Width(), h = stored.Height();
    const bool swaps = orientation >= 5;
    TPicture upright(swaps ? h : w, swaps ? w : h, stored.Format());
    const int bpp = stored.BytesPerPixel();
    for (int y = 0; y < upright.Height(); ++y) {
        std::uint8_t* out = upright.Row(y);
        for (int x = 0; x < upright.Width(); ++x, out += bpp) {
            int sx = x, sy = y;
            switch (orientation) {
            case 2: sx = w - 1 - x; break;
            case 3: sx = w - 1 - x; sy = h - 1 - y; break;
            case 4: sy = h - 1 - y; break;
            case 5: sx = y; sy = x; break;
            case 6: sx = y; sy = h - 1 - x; break;
            case 7: sx = w - 1 - y; sy = h - 1 - x; break;
            case 8: sx = w - 1 - y; sy = x; break;
            }
            std::memcpy(out, stored.Row(sy) + std::ptrdiff_t(sx) * bpp, std::size_t(bpp));
        }
    }
    return upright;
}

// A GIF's logical screen and the place of its first frame, read by our own
// walk over its blocks: the first frame is shown on the screen (grown to
// hold it), and the system's decoder gives the frame alone.
struct TGifScreen {
    long long Width = 0, Height = 0;  // grown to hold the first frame
    int FrameLeft = 0, FrameTop = 0;
    bool Found = false;  // a frame was found
    // The global palette's background colour, blue, green, red.
    std::uint8_t Background[3] = {0, 0, 0};
};

TGifScreen ReadGifScreen(const std::uint8_t* data, std::size_t size)
{
    TGifScreen screen;
    if (size < 13)
        return screen;
    auto le16 = [&](std::size_t at) { return int(data[at] | data[at + 1] << 8); };
    screen.Width = le16(6);
    screen.Height = le16(8);
    std::size_t at = 13;
    if (data[10] & 0x80) {
        const std::size_t entries = std::size_t(1) << ((data[10] & 7) + 1);
        const std::size_t index = data[11];
        if (index < entries && at + 3 * index + 3 <= size)
            for (int c = 0; c < 3; ++c)
                screen.Background[c] = data[at + 3 * index + std::size_t(2 - c)];
        at += 3 * entries;
    }
    while (at < size) {
        if (data[at] == 0x2C) {
            if (size - at < 10)
                return screen;
            screen.FrameLeft = le16(at + 1);
            screen.FrameTop = le16(at + 3);
            screen.Width = std::max<long long>(screen.Width, screen.FrameLeft + le16(at + 5));
            screen.Height = std::max<long long>(screen.Height, screen.FrameTop + le16(at + 7));
            screen.Found = true;
            return screen;
        }
        if (data[at] != 0x21 || size - at < 2)
            return screen;
        // An extension: its label, then sub-blocks until an empty one.
        at += 2;
        while (at < size && data[at] != 0)
            at += std::size_t(data[at]) + 1;
        ++at;
    }
    return screen;
}

// The first frame on its screen: what the frame leaves is the background
// colour, or transparent in a picture with transparency.
TPicture OnScreen(TPicture frame, const TGifScreen& screen)
{
    if (!screen.Found || (screen.Width == frame.Width() && screen.Height == frame.Height() &&
                          screen.FrameLeft == 0 && screen.FrameTop == 0))
        return frame;
    TPicture whole(int(screen.Width), int(screen.Height), frame.Format());
    if (whole.HasAlpha())
        for (int y = 0; y < whole.Height(); ++y)
            std::memset(whole.Row(y), 0, std::size_t(whole.Stride()));
    else
        whole.Fill(std::uint32_t(screen.Background[2]) | std::uint32_t(screen.Background[1]) << 8 |
                   std::uint32_t(screen.Background[0]) << 16);
    const int bpp = frame.BytesPerPixel();
    const int columns = std::min(frame.Width(), whole.Width() - screen.FrameLeft);
    for (int y = 0; y < frame.Height() && screen.FrameTop + y < whole.Height(); ++y)
        std::memcpy(whole.Row(screen.FrameTop + y) + std::ptrdiff_t(screen.FrameLeft) * bpp, frame.Row(y),
                    std::size_t(columns) * std::size_t(bpp));
    return whole;
}

}  // namespace

bool WicDecodes(TPictureKind kind)
{
    return KindInfo(kind).Decoder != nullptr;
}

TPicture LoadWicPicture(const std::string& path, int minWidth, int minHeight)
{
    const TPictureKind kind = PictureKindOf(path);
    const TKindInfo info = KindInfo(kind);
    if (!info.Decoder)
        throw std::invalid_argument("LoadWicPicture: not a JPEG, PNG or GIF file name: " + path);
    const TPictureBytes file(path);

    // The sides the file declares, checked before the system's decoder sees
    // it: some decode the whole picture as soon as they are given the file.
    int orientation = 1;
    long long declaredWidth = 0, declaredHeight = 0;
    if (kind == TPictureKind::Jpeg) {
        // The system's decoder fills a cut or damaged scan with grey and
        // reports success; the markers tell.
        const TJpegLayout layout = ReadJpegLayout(file.Data(), file.Size());
        if (!layout.Problem.empty())
            FailDecode(path, kind, layout.Problem);
        orientation = layout.Orientation;
        declaredWidth = layout.Width;
        declaredHeight = layout.Height;
        // The system's decoder goes over every scan's blocks, and keeps the
        // coefficients of a progressive picture whole, as libjpeg does: the
        // same caps as where libjpeg decodes, applied before it starts.
        CheckPictureSize(path, declaredWidth, declaredHeight);
        CheckJpegScans(path, layout.Scans, layout.ScanBlocks, layout.PictureBlocks);
        if (layout.Progressive)
            CheckDecodeBytes(path, declaredWidth, declaredHeight,
                             declaredWidth * declaredHeight * 3 + layout.PictureBlocks * 128,
                             "プログレッシブ JPEG", file.Size());
    } else if (kind == TPictureKind::Png) {
        // The signature, then the IHDR chunk: its length and type, then the
        // big-endian width and height.
        static constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        const std::uint8_t* d = file.Data();
        if (file.Size() < 8 || std::memcmp(d, Signature, 8) != 0)
            FailPicture(path, "PNG ファイルではありません");
        if (file.Size() < 24 || std::memcmp(d + 12, "IHDR", 4) != 0)
            FailDecode(path, kind, "IHDR がありません");
        auto be32 = [&](std::size_t at) {
            return (long long)d[at] << 24 | (long long)d[at + 1] << 16 | (long long)d[at + 2] << 8 | d[at + 3];
        };
        declaredWidth = be32(16);
        declaredHeight = be32(20);
    }
    TGifScreen gifScreen;
    if (kind == TPictureKind::Gif) {
        gifScreen = ReadGifScreen(file.Data(), file.Size());
        declaredWidth = gifScreen.Width;
        declaredHeight = gifScreen.Height;
    }
    CheckPictureSize(path, declaredWidth, declaredHeight);
    // A PNG: our picture (grey or colour with an alpha channel, types 4 and
    // 6: 32 bits a pixel, and ours) and the stored rows inflated on the way,
    // as where libpng reads it; a GIF's frame, and the screen it is shown on.
    // All within the allowance of the file's size, as on every system.
    if (kind == TPictureKind::Png && file.Size() > 25) {
        const int depth = file.Data()[24], colour = file.Data()[25];
        const int samples = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
        const long long stored = (samples * depth + 7) / 8;
        const bool alpha = colour == 4 || colour == 6;
        CheckDecodeBudget(path, declaredWidth, declaredHeight, (alpha ? 4 + 3 : 3) + stored,
                          alpha ? "透過 PNG" : "PNG", file.Size());
    }
    if (kind == TPictureKind::Gif)
        CheckDecodeBudget(path, declaredWidth, declaredHeight, 4 + 4, "GIF", file.Size());
    if (file.Size() > 0xFFFFFFFFu)
        FailDecode(path, kind, "ファイルが大きすぎます");

    const TComScope com;
    auto check = [&](HRESULT hr) {
        if (FAILED(hr))
            FailDecode(path, kind, HresultText(hr));
    };
    TCom<IWICImagingFactory> factory;
    check(CreateWicObject(CLSID_WICImagingFactory, IID_IWICImagingFactory, reinterpret_cast<void**>(factory.Out())));
    TCom<IWICStream> stream;
    check(factory->CreateStream(stream.Out()));
    // WIC only reads from the stream.
    check(stream->InitializeFromMemory(const_cast<BYTE*>(file.Data()), DWORD(file.Size())));
    // The kind the extension names, not whatever the contents look like.
    TCom<IWICBitmapDecoder> decoder;
    check(CreateWicObject(*info.Decoder, IID_IWICBitmapDecoder, reinterpret_cast<void**>(decoder.Out())));
    check(decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand));
    TCom<IWICBitmapFrameDecode> frame;
    check(decoder->GetFrame(0, frame.Out()));

    UINT width = 0, height = 0;
    check(frame->GetSize(&width, &height));
    if (width == 0 || height == 0)
        FailDecode(path, kind, "画像の大きさがありません");
    CheckPictureSize(path, width, height);
    GUID format{};
    check(frame->GetPixelFormat(&format));
    bool alpha = FormatHasAlpha(format);
    if (!alpha && Indexed(format)) {
        TCom<IWICPalette> palette;
        check(factory->CreatePalette(palette.Out()));
        BOOL hasAlpha = FALSE;
        if (SUCCEEDED(frame->CopyPalette(palette.Get())) && SUCCEEDED(palette->HasAlpha(&hasAlpha)))
            alpha = hasAlpha != FALSE;
    }
    const bool direct = Same(format, GUID_WICPixelFormat24bppBGR);
    // Our picture (4 + 3: as the Linux readers count a transparent one); the
    // 32-bit rows of other formats are converted a strip at a time.
    // A JPEG turned upright is copied once more.
    const int turnedCopy = orientation != 1 ? 3 : 0;
    if (alpha)
        CheckDecodeBudget(path, width, height, 4 + 3, std::string("透過 ") + info.Name, file.Size());
    else
        CheckDecodeBudget(path, width, height, 3 + turnedCopy, info.Name, file.Size());

    if (kind == TPictureKind::Jpeg && minWidth >= 0 && minHeight >= 0) {
        // The request is for the upright picture; the decoder scales the
        // stored one.
        const bool swaps = orientation >= 5;
        TCom<IWICBitmapSourceTransform> transform;
        if (SUCCEEDED(frame->QueryInterface(IID_WicBitmapSourceTransform,
                                            reinterpret_cast<void**>(transform.Out())))) {
            TPicture reduced = CopyReduced(*transform.Get(), path, width, height, swaps ? minHeight : minWidth,
                                           swaps ? minWidth : minHeight);
            if (!reduced.IsNull())
                return Upright(std::move(reduced), orientation);
        }
    }

    TPicture picture;
    try {
        picture = TPicture(int(width), int(height), alpha ? TPixelFormat::Bgra32Premultiplied : TPixelFormat::Bgr24);
    } catch (const std::bad_alloc&) {
        FailPicture(path, "画像のためのメモリを確保できません (" + std::to_string(width) + "×" +
                              std::to_string(height) + " ピクセル)");
    }

    if (direct) {
        const WICRect all{0, 0, INT(width), INT(height)};
        check(frame->CopyPixels(&all, UINT(picture.Stride()), UINT(picture.Stride() * height),
                                picture.Bits()));
    } else {
        // Straight to 24 bits fails for 16-bit and indexed transparent PNGs
        // under some decoders; 32-bit BGRA works for every format.
        TCom<IWICFormatConverter> converter;
        check(factory->CreateFormatConverter(converter.Out()));
        check(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                    nullptr, 0.0, WICBitmapPaletteTypeCustom));
        constexpr UINT StripRows = 64;
        const UINT stripStride = width * 4;
        std::vector<std::uint8_t> strip(std::size_t(stripStride) * StripRows);
        for (UINT top = 0; top < height; top += StripRows) {
            const UINT rows = std::min(StripRows, height - top);
            const WICRect rect{0, INT(top), INT(width), INT(rows)};
            check(converter->CopyPixels(&rect, stripStride, stripStride * rows, strip.data()));
            for (UINT r = 0; r < rows; ++r) {
                const std::uint8_t* in = strip.data() + std::size_t(stripStride) * r;
                std::uint8_t* out = picture.Row(int(top + r));
                for (UINT x = 0; x < width; ++x, in += 4) {
                    if (alpha) {
                        const std::uint32_t a = in[3];
                        *out++ = MultiplyByAlpha(in[0], a);
                        *out++ = MultiplyByAlpha(in[1], a);
                        *out++ = MultiplyByAlpha(in[2], a);
                        *out++ = std::uint8_t(a);
                    } else {
                        *out++ = in[0];
                        *out++ = in[1];
                        *out++ = in[2];
                    }
                }
            }
        }
    }
    if (kind == TPictureKind::Gif)
        return OnScreen(std::move(picture), gifScreen);
    return Upright(std::move(picture), orientation);
}

void ReleaseWicLibrary()
{
    const std::lock_guard<std::mutex> hold(WicModuleLock);
    if (WicModule)
        FreeLibrary(std::exchange(WicModule, nullptr));
}

void RegisterWicDecoders()
{
    for (TPictureKind kind : {TPictureKind::Jpeg, TPictureKind::Png, TPictureKind::Gif})
        RegisterScaledPictureDecoder(kind, LoadWicPicture);
}

}  // namespace tokinoe
