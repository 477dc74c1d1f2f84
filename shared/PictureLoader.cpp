#include "PictureLoader.h"

#include <QFile>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

// jpeglib.h expects size_t and FILE to be declared before it.
#include <jpeglib.h>

namespace tokinoe {

namespace {

[[noreturn]] void Fail(const std::string& path, const QString& reason)
{
    const QString text = QStringLiteral("画像ファイル「%1」を読み込めません: %2")
                             .arg(QString::fromUtf8(path.data(), qsizetype(path.size())), reason);
    throw TPictureError(text.toStdString());
}

void CheckSize(const std::string& path, long long width, long long height)
{
    if (width > MaxPictureSide || height > MaxPictureSide || width * height > MaxPicturePixels)
        Fail(path, QStringLiteral("画像が大きすぎます (%1×%2 ピクセル。上限は一辺 %3 ピクセル、"
                                  "合計 %4 メガピクセル)")
                       .arg(width)
                       .arg(height)
                       .arg(MaxPictureSide)
                       .arg(MaxPicturePixels / (1024 * 1024)));
}

QImage NewPicture(const std::string& path, int width, int height)
{
    QImage image(width, height, QImage::Format_BGR888);
    if (image.isNull())
        Fail(path, QStringLiteral("画像のためのメモリを確保できません (%1×%2 ピクセル)")
                       .arg(width)
                       .arg(height));
    return image;
}

// The whole file, mapped where the system allows it.
class TFileBytes {
public:
    explicit TFileBytes(const std::string& path) : File_(QString::fromUtf8(path.data(), qsizetype(path.size())))
    {
        if (!File_.open(QIODevice::ReadOnly))
            Fail(path, QStringLiteral("ファイルを開けません (%1)").arg(File_.errorString()));
        Size_ = std::size_t(File_.size());
        if (Size_ == 0)
            Fail(path, QStringLiteral("ファイルが空です"));
        Data_ = File_.map(0, File_.size());
        if (!Data_) {
            Copy_ = File_.readAll();
            if (std::size_t(Copy_.size()) != Size_)
                Fail(path, QStringLiteral("ファイルを読めません (%1)").arg(File_.errorString()));
            Data_ = reinterpret_cast<uchar*>(Copy_.data());
        }
    }
    const std::uint8_t* Data() const { return Data_; }
    std::size_t Size() const { return Size_; }

private:
    QFile File_;
    QByteArray Copy_;
    uchar* Data_ = nullptr;
    std::size_t Size_ = 0;
};

// ---------------------------------------------------------------- orientation

// A 24-bit picture stood upright by an EXIF orientation (1 to 8). Values 5 to
// 8 swap the sides: display pixel (x, y) comes from stored column
// sx(y) and stored row sy(x).
QImage Orient(const std::string& path, QImage image, int orientation)
{
    switch (orientation) {
    case 2: return image.mirrored(true, false);
    case 3: return image.mirrored(true, true);
    case 4: return image.mirrored(false, true);
    case 5: case 6: case 7: case 8: break;
    default: return image;
    }
    const int w = image.width();
    const int h = image.height();
    QImage out = NewPicture(path, h, w);
    const bool columnFromLeft = orientation == 5 || orientation == 6;
    const bool rowFromTop = orientation == 5 || orientation == 8;
    const std::uint8_t* src = image.constBits();
    const qsizetype srcStride = image.bytesPerLine();
    // Tiles keep both the rows written and the columns read in cache.
    constexpr int Tile = 32;
    for (int y0 = 0; y0 < w; y0 += Tile) {
        const int y1 = std::min(y0 + Tile, w);
        for (int x0 = 0; x0 < h; x0 += Tile) {
            const int x1 = std::min(x0 + Tile, h);
            for (int y = y0; y < y1; ++y) {
                const int sx = columnFromLeft ? y : w - 1 - y;
                std::uint8_t* d = out.scanLine(y) + 3 * x0;
                for (int x = x0; x < x1; ++x, d += 3) {
                    const int sy = rowFromTop ? x : h - 1 - x;
                    const std::uint8_t* s = src + sy * srcStride + 3 * sx;
                    d[0] = s[0];
                    d[1] = s[1];
                    d[2] = s[2];
                }
            }
        }
    }
    return out;
}

// The orientation tag of IFD0 in an APP1 "Exif" marker; 1 when absent or
// unreadable. Every read is checked against the marker's length.
int ExifOrientation(const std::uint8_t* data, std::size_t size)
{
    static constexpr std::uint8_t ExifId[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (size < sizeof ExifId || std::memcmp(data, ExifId, sizeof ExifId) != 0)
        return 1;
    const std::uint8_t* tiff = data + sizeof ExifId;
    const std::size_t n = size - sizeof ExifId;
    if (n < 8)
        return 1;
    bool little;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        little = true;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        little = false;
    else
        return 1;
    auto u16 = [&](std::size_t at) -> std::uint32_t {
        return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
    };
    auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    };
    if (u16(2) != 42)
        return 1;
    const std::size_t ifd = u32(4);
    if (ifd > n - 2)
        return 1;
    // An IFD that claims more entries than the marker holds is not trusted.
    const std::size_t count = u16(ifd);
    if (count * 12 > n - ifd - 2)
        return 1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = ifd + 2 + 12 * i;
        if (u16(entry) != 0x0112)
            continue;
        constexpr std::uint32_t TypeShort = 3;
        if (u16(entry + 2) != TypeShort || u32(entry + 4) != 1)
            return 1;
        const std::uint32_t value = u16(entry + 8);
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

// ----------------------------------------------------------------------- JPEG

// libjpeg reports errors by calling error_exit, which must not return; we
// leave through longjmp to the setjmp of the step that called libjpeg. Those
// steps hold nothing with a destructor, so the jump skips no C++ cleanup; the
// caller turns a failed step into an exception. Warnings mean damaged data
// (a truncated file, a corrupt segment), which libjpeg would otherwise fill
// with grey, so they end the decoding the same way.
struct TJpegError {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

extern "C" {
static void JpegErrorExit(j_common_ptr cinfo)
{
    auto* error = reinterpret_cast<TJpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, error->Message);
    std::longjmp(error->Jump, 1);
}

static void JpegEmitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0)
        JpegErrorExit(cinfo);
}
}

class TJpegDecompressor {
public:
    TJpegDecompressor()
    {
        std::memset(&Info, 0, sizeof Info);
        std::memset(&Error, 0, sizeof Error);
        Info.err = jpeg_std_error(&Error.Manager);
        Error.Manager.error_exit = JpegErrorExit;
        Error.Manager.emit_message = JpegEmitMessage;
    }
    // Safe on a zeroed or half-created object: libjpeg checks its pool.
    ~TJpegDecompressor() { jpeg_destroy_decompress(&Info); }
    TJpegDecompressor(const TJpegDecompressor&) = delete;
    TJpegDecompressor& operator=(const TJpegDecompressor&) = delete;

    jpeg_decompress_struct Info;
    TJpegError Error;
};

// The steps below call libjpeg under setjmp; each returns false after a jump.

bool JpegReadHeader(TJpegDecompressor* d, const std::uint8_t* data, std::size_t size)
{
    if (setjmp(d->Error.Jump))
        return false;
    jpeg_create_decompress(&d->Info);
    jpeg_mem_src(&d->Info, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&d->Info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&d->Info, TRUE);
    return true;
}

bool JpegSetScale(TJpegDecompressor* d, unsigned denominator)
{
    if (setjmp(d->Error.Jump))
        return false;
    d->Info.scale_num = 1;
    d->Info.scale_denom = denominator;
    jpeg_calc_output_dimensions(&d->Info);
    return true;
}

bool JpegStart(TJpegDecompressor* d)
{
    if (setjmp(d->Error.Jump))
        return false;
    jpeg_start_decompress(&d->Info);
    return true;
}

// Reads every row into `rows`. Three-component output lands there directly;
// CMYK comes through `cmykRow` (4 bytes a pixel) and is converted to BGR.
bool JpegReadRows(TJpegDecompressor* d, JSAMPROW* rows, JSAMPROW cmykRow, bool adobeInverted)
{
    if (setjmp(d->Error.Jump))
        return false;
    jpeg_decompress_struct& info = d->Info;
    const JDIMENSION height = info.output_height;
    const JDIMENSION width = info.output_width;
    while (info.output_scanline < height) {
        const JDIMENSION y = info.output_scanline;
        if (!cmykRow) {
            jpeg_read_scanlines(&info, rows + y, height - y);
            continue;
        }
        jpeg_read_scanlines(&info, &cmykRow, 1);
        std::uint8_t* out = rows[y];
        const std::uint8_t* in = cmykRow;
        for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
            // Adobe stores the inks inverted, so the stored values are
            // already 255 - ink; plain CMYK is inverted here.
            unsigned c = in[0], m = in[1], yy = in[2], k = in[3];
            if (!adobeInverted) {
                c = 255 - c;
                m = 255 - m;
                yy = 255 - yy;
                k = 255 - k;
            }
            out[0] = std::uint8_t((yy * k + 127) / 255);
            out[1] = std::uint8_t((m * k + 127) / 255);
            out[2] = std::uint8_t((c * k + 127) / 255);
        }
    }
    jpeg_finish_decompress(&info);
    return true;
}

int JpegOrientation(const jpeg_decompress_struct& info)
{
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1) {
            const int orientation = ExifOrientation(m->data, m->data_length);
            if (orientation != 1)
                return orientation;
        }
    return 1;
}

[[noreturn]] void FailJpeg(const std::string& path, const TJpegDecompressor& d)
{
    Fail(path, QStringLiteral("JPEG として読めないか、データが壊れています (%1)")
                   .arg(QString::fromLocal8Bit(d.Error.Message)));
}

// minWidth/minHeight < 0: decode at full size.
QImage LoadJpeg(const std::string& path, int minWidth, int minHeight)
{
    const TFileBytes file(path);
    TJpegDecompressor d;
    if (!JpegReadHeader(&d, file.Data(), file.Size()))
        FailJpeg(path, d);
    jpeg_decompress_struct& info = d.Info;
    // Before any scale or start: the coefficient buffers of a progressive
    // file and the picture itself grow with these sides.
    CheckSize(path, info.image_width, info.image_height);

    const int orientation = JpegOrientation(info);
    const bool sidesSwap = orientation >= 5;
    if (minWidth >= 0) {
        // Only the power-of-two scales have SIMD inverse transforms.
        for (unsigned denominator : {8u, 4u, 2u, 1u}) {
            if (!JpegSetScale(&d, denominator))
                FailJpeg(path, d);
            const long long w = sidesSwap ? info.output_height : info.output_width;
            const long long h = sidesSwap ? info.output_width : info.output_height;
            if (w >= minWidth && h >= minHeight)
                break;
        }
    }

    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    if (!JpegStart(&d))
        FailJpeg(path, d);

    QImage image = NewPicture(path, int(info.output_width), int(info.output_height));
    std::vector<JSAMPROW> rows(info.output_height);
    for (JDIMENSION y = 0; y < info.output_height; ++y)
        rows[y] = image.scanLine(int(y));
    std::vector<JSAMPLE> cmykRow(cmyk ? std::size_t(info.output_width) * 4 : 0);
    if (!JpegReadRows(&d, rows.data(), cmyk ? cmykRow.data() : nullptr, info.saw_Adobe_marker))
        FailJpeg(path, d);
    return Orient(path, std::move(image), orientation);
}

// ------------------------------------------------------------------------ BMP

// Our own reader: it must refuse truncated and malformed files, which Qt's
// reader fills in silently, and it checks the sides before allocating.
class TBmpDecoder {
public:
    TBmpDecoder(const std::string& path, const std::uint8_t* data, std::size_t size)
        : Path_(path), Data_(data), Size_(size)
    {
    }

    QImage Decode()
    {
        constexpr std::size_t FileHeader = 14;
        Need(0, FileHeader + 4);
        if (Data_[0] != 'B' || Data_[1] != 'M')
            Bad(QStringLiteral("BMP ファイルではありません"));
        const std::uint32_t pixelOffset = U32(10);
        const std::uint32_t headerSize = U32(14);
        switch (headerSize) {
        case 12: case 16: case 40: case 52: case 56: case 64: case 108: case 124: break;
        default: Bad(QStringLiteral("未知の BMP ヘッダー (%1 バイト)").arg(headerSize));
        }
        Need(FileHeader, headerSize);

        const bool os2v1 = headerSize == 12;
        long long width, height;
        std::uint32_t planes, compression = 0, colorsUsed = 0;
        if (os2v1) {
            width = U16(18);
            height = U16(20);
            planes = U16(22);
            Bits_ = int(U16(24));
        } else {
            width = I32(18);
            height = I32(22);
            planes = U16(26);
            Bits_ = int(U16(28));
            if (headerSize >= 20)
                compression = U32(30);
            if (headerSize >= 36)
                colorsUsed = U32(46);
        }
        if (planes != 1)
            Bad(QStringLiteral("プレーン数が 1 ではありません"));
        if (width <= 0 || height == 0)
            Bad(QStringLiteral("幅または高さが不正です (%1×%2)").arg(width).arg(height));
        const bool topDown = height < 0;
        height = topDown ? -height : height;
        CheckSize(Path_, width, height);
        Width_ = int(width);
        Height_ = int(height);

        enum : std::uint32_t { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3, AlphaBitFields = 6 };
        const bool os2v2 = headerSize == 16 || headerSize == 64;
        bool supported = false;
        switch (compression) {
        case Rgb:
            supported = Bits_ == 1 || Bits_ == 2 || Bits_ == 4 || Bits_ == 8 || Bits_ == 16 ||
                        Bits_ == 24 || Bits_ == 32;
            break;
        case Rle8: supported = Bits_ == 8 && !topDown; break;
        case Rle4: supported = Bits_ == 4 && !topDown; break;
        // In the OS/2 header these two numbers mean Huffman and RLE24.
        case BitFields:
        case AlphaBitFields: supported = !os2v2 && (Bits_ == 16 || Bits_ == 32); break;
        }
        if (!supported)
            Bad(QStringLiteral("対応していない形式です (%1 ビット、圧縮方式 %2%3)")
                    .arg(Bits_)
                    .arg(compression)
                    .arg(topDown ? QStringLiteral("、上から下") : QString()));

        std::size_t tablesAt = FileHeader + headerSize;
        if (Bits_ == 16 || Bits_ == 32) {
            std::uint32_t masks[3];
            if (compression == Rgb) {
                masks[0] = Bits_ == 16 ? 0x7C00 : 0xFF0000;
                masks[1] = Bits_ == 16 ? 0x03E0 : 0x00FF00;
                masks[2] = Bits_ == 16 ? 0x001F : 0x0000FF;
            } else {
                // From a 52-byte header on, the masks are part of it.
                const std::size_t at = headerSize >= 52 ? FileHeader + 40 : tablesAt;
                Need(at, 12);
                for (int i = 0; i < 3; ++i)
                    masks[i] = U32(at + 4 * std::size_t(i));
                if (headerSize == 40)
                    tablesAt += compression == AlphaBitFields ? 16 : 12;
            }
            SetChannels(masks);
        }
        if (pixelOffset < tablesAt || pixelOffset > Size_)
            Bad(QStringLiteral("画素データの位置が不正です"));

        if (Bits_ <= 8) {
            const std::size_t entrySize = os2v1 ? 3 : 4;
            const std::uint32_t full = 1u << Bits_;
            if (colorsUsed > full)
                Bad(QStringLiteral("パレットの色数が不正です (%1)").arg(colorsUsed));
            // A shorter palette than the header says ends where the pixels begin.
            const std::size_t count = std::min<std::size_t>(colorsUsed ? colorsUsed : full,
                                                            (pixelOffset - tablesAt) / entrySize);
            if (count == 0)
                Bad(QStringLiteral("パレットがありません"));
            for (std::size_t i = 0; i < count; ++i)
                std::memcpy(Palette_[i], Data_ + tablesAt + i * entrySize, 3);
            PaletteSize_ = int(count);
        }

        QImage image = NewPicture(Path_, Width_, Height_);
        if (compression == Rle8 || compression == Rle4)
            DecodeRle(image, pixelOffset, compression == Rle4);
        else
            DecodeRows(image, pixelOffset, topDown);
        return image;
    }

private:
    struct TChannel {
        std::uint32_t Mask = 0;
        int Shift = 0;
        std::uint64_t Max = 0;
        std::uint8_t Get(std::uint32_t v) const
        {
            if (!Mask)
                return 0;
            return std::uint8_t((((v & Mask) >> Shift) * 255u + Max / 2) / Max);
        }
    };

    [[noreturn]] void Bad(const QString& why) const { Fail(Path_, QStringLiteral("BMP: ") + why); }
    [[noreturn]] void Truncated() const
    {
        Bad(QStringLiteral("ファイルが途中で切れています"));
    }
    void Need(std::size_t at, std::size_t length) const
    {
        if (at > Size_ || length > Size_ - at)
            Truncated();
    }
    // Little-endian fields; callers have checked the range with Need.
    std::uint32_t U16(std::size_t at) const { return Data_[at] | Data_[at + 1] << 8; }
    std::uint32_t U32(std::size_t at) const { return U16(at) | U16(at + 2) << 16; }
    std::int32_t I32(std::size_t at) const { return std::int32_t(U32(at)); }

    void SetChannels(const std::uint32_t (&masks)[3])
    {
        const std::uint32_t limit = Bits_ == 16 ? 0xFFFFu : 0xFFFFFFFFu;
        std::uint32_t seen = 0;
        for (int i = 0; i < 3; ++i) {
            const std::uint32_t mask = masks[i];
            TChannel& c = Channels_[i];
            c.Mask = mask;
            if (!mask)
                continue;
            while (!((mask >> c.Shift) & 1))
                ++c.Shift;
            const std::uint64_t run = std::uint64_t(mask >> c.Shift);
            if ((run & (run + 1)) != 0 || mask > limit || (mask & seen) != 0)
                Bad(QStringLiteral("色のビットマスクが不正です"));
            seen |= mask;
            c.Max = run;
        }
        // Channels_ are blue, green, red in output order; masks came as red, green, blue.
        std::swap(Channels_[0], Channels_[2]);
        Plain32_ = Bits_ == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
    }

    void PaletteColor(std::uint32_t index, std::uint8_t* out) const
    {
        if (index >= std::uint32_t(PaletteSize_))
            Bad(QStringLiteral("パレットにない色番号があります (%1)").arg(index));
        std::memcpy(out, Palette_[index], 3);
    }

    void DecodeRows(QImage& image, std::size_t offset, bool topDown) const
    {
        const std::size_t stride = (std::size_t(Width_) * std::size_t(Bits_) + 31) / 32 * 4;
        const std::size_t rowBytes = (std::size_t(Width_) * std::size_t(Bits_) + 7) / 8;
        // The last row's padding may be missing without loss.
        Need(offset, stride * std::size_t(Height_ - 1) + rowBytes);
        for (int r = 0; r < Height_; ++r) {
            const std::uint8_t* in = Data_ + offset + stride * std::size_t(r);
            std::uint8_t* out = image.scanLine(topDown ? r : Height_ - 1 - r);
            switch (Bits_) {
            case 24: std::memcpy(out, in, std::size_t(Width_) * 3); break;
            case 16:
                for (int x = 0; x < Width_; ++x, in += 2, out += 3) {
                    const std::uint32_t v = in[0] | in[1] << 8;
                    for (int i = 0; i < 3; ++i)
                        out[i] = Channels_[i].Get(v);
                }
                break;
            case 32:
                for (int x = 0; x < Width_; ++x, in += 4, out += 3) {
                    if (Plain32_) {
                        std::memcpy(out, in, 3);
                        continue;
                    }
                    const std::uint32_t v = std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 |
                                            std::uint32_t(in[2]) << 16 | std::uint32_t(in[3]) << 24;
                    for (int i = 0; i < 3; ++i)
                        out[i] = Channels_[i].Get(v);
                }
                break;
            default: {
                const int perByte = 8 / Bits_;
                const std::uint32_t mask = (1u << Bits_) - 1;
                for (int x = 0; x < Width_; ++x, out += 3) {
                    const int shift = 8 - Bits_ * (x % perByte + 1);
                    PaletteColor((in[x / perByte] >> shift) & mask, out);
                }
            }
            }
        }
    }

    // Run-length data, bottom-up. Pixels that the data skips (by a delta or
    // an early end) stay black. A run past the row or the picture, or data
    // ending before the end-of-bitmap code, is an error.
    void DecodeRle(QImage& image, std::size_t at, bool four) const
    {
        image.fill(Qt::black);
        int x = 0, y = 0;
        auto put = [&](std::uint32_t index) {
            PaletteColor(index, image.scanLine(Height_ - 1 - y) + 3 * x);
            ++x;
        };
        auto checkRun = [&](std::uint32_t count) {
            if (y >= Height_ || std::uint32_t(Width_ - x) < count)
                Bad(QStringLiteral("ランレングスのデータが画像の外を指しています"));
        };
        for (;;) {
            if (at + 2 > Size_) {
                // Data that ends after the last row's end-of-line lost nothing.
                if (y >= Height_ && at == Size_)
                    return;
                Truncated();
            }
            const std::uint32_t count = Data_[at], value = Data_[at + 1];
            at += 2;
            if (count > 0) {
                checkRun(count);
                for (std::uint32_t i = 0; i < count; ++i)
                    put(four ? (i % 2 ? value & 15 : value >> 4) : value);
                continue;
            }
            switch (value) {
            case 0:
                x = 0;
                ++y;
                break;
            case 1: return;
            case 2: {
                Need(at, 2);
                x += Data_[at];
                y += Data_[at + 1];
                at += 2;
                if (x > Width_ || y > Height_)
                    Bad(QStringLiteral("ランレングスのデータが画像の外を指しています"));
                break;
            }
            default: {
                // A literal run, padded to a 16-bit boundary.
                const std::size_t bytes = four ? (value + 1) / 2 : value;
                Need(at, bytes + bytes % 2);
                checkRun(value);
                for (std::uint32_t i = 0; i < value; ++i) {
                    const std::uint8_t b = Data_[at + (four ? i / 2 : i)];
                    put(four ? (i % 2 ? b & 15 : b >> 4) : b);
                }
                at += bytes + bytes % 2;
            }
            }
        }
    }

    const std::string& Path_;
    const std::uint8_t* Data_;
    std::size_t Size_;
    int Width_ = 0, Height_ = 0, Bits_ = 0;
    TChannel Channels_[3];
    bool Plain32_ = false;
    std::uint8_t Palette_[256][3] = {};
    int PaletteSize_ = 0;
};

QImage LoadBmp(const std::string& path)
{
    const TFileBytes file(path);
    return TBmpDecoder(path, file.Data(), file.Size()).Decode();
}

// ------------------------------------------------------------ Qt's image plugins

QImage LoadWithQt(const std::string& path, const char* format)
{
    // Qt's own cap (in MB) must not bind before ours does: a picture at our
    // limit needs 1 GB at 32 bits per pixel.
    static const bool limitSet = [] {
        QImageReader::setAllocationLimit(int(MaxPicturePixels * 4 / (1024 * 1024)));
        return true;
    }();
    (void)limitSet;
    if (!QFile::exists(QString::fromUtf8(path.data(), qsizetype(path.size()))))
        Fail(path, QStringLiteral("ファイルがありません"));
    QImageReader reader(QString::fromUtf8(path.data(), qsizetype(path.size())), format);
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    if (size.isValid())
        CheckSize(path, size.width(), size.height());
    QImage image = reader.read();
    if (image.isNull())
        Fail(path, QStringLiteral("%1 として読めません (%2)")
                       .arg(QString::fromLatin1(format).toUpper(), reader.errorString()));
    CheckSize(path, image.width(), image.height());
    if (image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image.convertToFormat(QImage::Format_BGR888);
}

enum class TKind { Unknown, Jpeg, Bmp, Png, Gif, Webp };

TKind KindOf(const std::string& path)
{
    const std::size_t dot = path.find_last_of("./\\");
    if (dot == std::string::npos || path[dot] != '.')
        return TKind::Unknown;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    if (ext == "jpg" || ext == "jpeg")
        return TKind::Jpeg;
    if (ext == "bmp")
        return TKind::Bmp;
    if (ext == "png")
        return TKind::Png;
    if (ext == "gif")
        return TKind::Gif;
    if (ext == "webp")
        return TKind::Webp;
    return TKind::Unknown;
}

QImage Load(const std::string& path, int minWidth, int minHeight)
{
    switch (KindOf(path)) {
    case TKind::Jpeg: return LoadJpeg(path, minWidth, minHeight);
    case TKind::Bmp: return LoadBmp(path);
    case TKind::Png: return LoadWithQt(path, "png");
    case TKind::Gif: return LoadWithQt(path, "gif");
    case TKind::Webp: return LoadWithQt(path, "webp");
    case TKind::Unknown: break;
    }
    Fail(path, QStringLiteral("対応していない種類のファイルです (読めるのは .bmp .jpg .jpeg .png "
                              ".gif .webp)"));
}

}  // namespace

QImage LoadPicture(const std::string& path)
{
    return Load(path, -1, -1);
}

QImage LoadPictureScaled(const std::string& path, int minWidth, int minHeight)
{
    return Load(path, std::max(minWidth, 0), std::max(minHeight, 0));
}

}  // namespace tokinoe
