#include "PictureLoader.h"

#include "Resample.h"
#include "platform/FileIo.h"

#include <QFile>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

// jpeglib.h expects size_t and FILE to be declared before it.
#include <jpeglib.h>
#include <png.h>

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

// A picture that takes `bytesPerPixel` at the height of its decoding (the
// decoded picture and any copy made of it) must stay within MaxDecodeBytes.
[[noreturn]] void FailOverBudget(const std::string& path, long long width, long long height,
                                 const QString& kind)
{
    Fail(path, QStringLiteral("復号に必要なメモリが上限の %1 MB を超えます (%2×%3 ピクセル、%4)")
                   .arg(MaxDecodeBytes >> 20)
                   .arg(width)
                   .arg(height)
                   .arg(kind));
}

void CheckDecodeBudget(const std::string& path, long long width, long long height,
                       long long bytesPerPixel, const QString& kind)
{
    if (width * height * bytesPerPixel > static_cast<long long>(MaxDecodeBytes))
        FailOverBudget(path, width, height, kind);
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

    // Bytes [from, to) will not be read again: where the file is mapped,
    // their pages leave the resident set (the system keeps them cached).
    void Forget(std::size_t from, std::size_t to) const
    {
        to = std::min(to, Size_);
        if (Copy_.isEmpty() && from < to)
            platform::ForgetMappedPages(Data_ + from, to - from);
    }

private:
    QFile File_;
    QByteArray Copy_;
    uchar* Data_ = nullptr;
    std::size_t Size_ = 0;
};

// ---------------------------------------------------------------- row targets

// Where a decoder writes its rows, in its own order (stored row y): it asks
// how far it may write from y, writes rows there, and says which are done.
class TRowTarget {
public:
    virtual ~TRowTarget() = default;
    // Rows [y, StripEnd(y)) may be written before RowsDone; at least one.
    virtual int StripEnd(int y) = 0;
    virtual std::uint8_t* Row(int y) = 0;
    virtual void RowsDone(int first, int end) = 0;
};

// ---------------------------------------------------------------- orientation

void ReversePixels(std::uint8_t* row, int width)
{
    for (int l = 0, r = width - 1; l < r; ++l, --r)
        for (int c = 0; c < 3; ++c)
            std::swap(row[3 * l + c], row[3 * r + c]);
}

// Where the decoder's rows go so that the picture comes out upright by its
// EXIF orientation (1 to 8), without a second copy of the whole picture.
// Values 2 to 4 mirror: stored rows land in their final row (3 and 4 from
// the bottom up) and 2 and 3 are reversed in place. Values 5 to 8 swap the
// sides: stored rows are gathered in a strip and written out as columns,
// display pixel (x, y) coming from stored column sx(y) and stored row sy(x).
class TUprightRows final : public TRowTarget {
public:
    // `width` x `height` are the stored (decoded) sides.
    TUprightRows(const std::string& path, int width, int height, int orientation)
        : Width_(width), Height_(height), Orientation_(orientation >= 2 && orientation <= 8 ? orientation : 1)
    {
        Image_ = Swaps() ? NewPicture(path, height, width) : NewPicture(path, width, height);
        if (Swaps())
            Strip_.resize(std::size_t(StripRows) * std::size_t(width) * 3);
    }

    // The decoder writes stored row y here; its strip is full at StripEnd(y).
    std::uint8_t* Row(int y) override
    {
        if (Swaps())
            return Strip_.data() + std::size_t(y % StripRows) * std::size_t(Width_) * 3;
        const bool bottomUp = Orientation_ == 3 || Orientation_ == 4;
        return Image_.scanLine(bottomUp ? Height_ - 1 - y : y);
    }
    int StripEnd(int y) override
    {
        return Swaps() ? std::min(Height_, (y / StripRows + 1) * StripRows) : Height_;
    }

    // Stored rows [first, end) have been written.
    void RowsDone(int first, int end) override
    {
        if (Orientation_ == 2 || Orientation_ == 3)
            for (int y = first; y < end; ++y)
                ReverseRow(Row(y));
        if (!Swaps() || end <= first)
            return;
        const bool columnFromLeft = Orientation_ == 5 || Orientation_ == 6;
        const bool rowFromTop = Orientation_ == 5 || Orientation_ == 8;
        // Stored row sy lands in display column x = sy (from the top) or
        // height - 1 - sy; stored column sx in display row y = sx or width - 1 - sx.
        for (int sx = 0; sx < Width_; ++sx) {
            std::uint8_t* out = Image_.scanLine(columnFromLeft ? sx : Width_ - 1 - sx);
            for (int sy = first; sy < end; ++sy) {
                const std::uint8_t* in = Row(sy) + 3 * std::size_t(sx);
                std::uint8_t* d = out + 3 * std::size_t(rowFromTop ? sy : Height_ - 1 - sy);
                d[0] = in[0];
                d[1] = in[1];
                d[2] = in[2];
            }
        }
    }

    QImage Take() { return std::move(Image_); }

    // Bytes held besides the libjpeg decoder's own.
    std::size_t Bytes() const { return std::size_t(Image_.sizeInBytes()) + Strip_.size(); }

private:
    static constexpr int StripRows = 16;

    bool Swaps() const { return Orientation_ >= 5; }
    void ReverseRow(std::uint8_t* row) const { ReversePixels(row, Width_); }

    int Width_, Height_, Orientation_;
    QImage Image_;
    std::vector<std::uint8_t> Strip_;
};

// The decoder's rows straight into the resampler, stood upright on the way
// for orientations 1 to 4: mirrored rows are reversed in their slot, and the
// rows of a picture stored upside down arrive from the bottom.
class TResampledRows final : public TRowTarget {
public:
    TResampledRows(int width, int height, int orientation, std::uint8_t* target, int targetWidth,
                   int targetHeight, std::ptrdiff_t targetStride)
        : Mirrored_(orientation == 2 || orientation == 3),
          Rows_(width, height, orientation == 3 || orientation == 4, target, targetWidth,
                targetHeight, targetStride)
    {
    }

    // A decoder's batch: libjpeg-turbo hands out up to 16 rows an MCU row.
    int StripEnd(int y) override { return y + Rows_.Reserve(16); }
    std::uint8_t* Row(int y) override { return Rows_.Row(y); }
    void RowsDone(int first, int end) override
    {
        if (Mirrored_)
            for (int y = first; y < end; ++y)
                ReversePixels(Rows_.Row(y), Rows_.Width());
        Rows_.Commit(end - first);
    }
    void Finish() { Rows_.Finish(); }

private:
    bool Mirrored_;
    TRowResampler Rows_;
};

// Whether a picture with this EXIF orientation streams by rows: turning by
// a quarter makes every stored row a column of the upright picture.
bool StreamsByRows(int orientation)
{
    return orientation < 5 || orientation > 8;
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

// Reads every row into the rows `target` hands out. Three-component output
// lands there directly; CMYK comes through `cmykRow` (4 bytes a pixel) and is
// converted to BGR. The file's bytes behind the decoder are forgotten as it
// goes, so a large file is not held whole.
bool JpegReadRows(TJpegDecompressor* d, TRowTarget* target, JSAMPROW cmykRow, bool adobeInverted,
                  const TFileBytes* file)
{
    if (setjmp(d->Error.Jump))
        return false;
    jpeg_decompress_struct& info = d->Info;
    const int height = int(info.output_height);
    const JDIMENSION width = info.output_width;
    std::size_t forgotten = 0;
    // libjpeg hands out at most a few rows a call; a batch of them goes to
    // the target at once.
    JSAMPROW rows[16];
    while (int(info.output_scanline) < height) {
        const int y = int(info.output_scanline);
        const int want = std::min({target->StripEnd(y) - y, cmykRow ? 1 : 16, height - y});
        if (!cmykRow) {
            for (int i = 0; i < want; ++i)
                rows[i] = target->Row(y + i);
            int got = 0;
            while (got < want) {
                const int n = int(jpeg_read_scanlines(&info, rows + got, JDIMENSION(want - got)));
                if (n == 0)
                    break;
                got += n;
            }
            target->RowsDone(y, y + got);
        } else {
            jpeg_read_scanlines(&info, &cmykRow, 1);
            std::uint8_t* out = target->Row(y);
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
            target->RowsDone(y, y + 1);
        }
        const std::size_t read = std::size_t(info.src->next_input_byte - file->Data());
        if (read - forgotten >= (std::size_t(1) << 20)) {
            file->Forget(forgotten, read);
            forgotten = read;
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

// The whole-picture coefficient buffers that libjpeg keeps for a file of
// more than one scan: per component, its blocks rounded up to whole sampling
// units, 64 coefficients of 2 bytes each.
std::size_t JpegCoefficientBytes(jpeg_decompress_struct* info)
{
    if (!jpeg_has_multiple_scans(info))
        return 0;
    std::size_t bytes = 0;
    for (int i = 0; i < info->num_components; ++i) {
        const jpeg_component_info& c = info->comp_info[i];
        const std::size_t across = (std::size_t(c.width_in_blocks) + c.h_samp_factor - 1) / c.h_samp_factor;
        const std::size_t down = (std::size_t(c.height_in_blocks) + c.v_samp_factor - 1) / c.v_samp_factor;
        bytes += across * std::size_t(c.h_samp_factor) * down * std::size_t(c.v_samp_factor) * sizeof(JBLOCK);
    }
    return bytes;
}

[[noreturn]] void FailJpeg(const std::string& path, const TJpegDecompressor& d)
{
    Fail(path, QStringLiteral("JPEG として読めないか、データが壊れています (%1)")
                   .arg(QString::fromLocal8Bit(d.Error.Message)));
}

// A JPEG opened and checked: its header read, its scale and output chosen
// and its memory budget checked; the pixels are decoded by Read.
// minWidth/minHeight < 0: decode at full size.
class TJpegReader {
public:
    TJpegReader(const std::string& path, int minWidth, int minHeight) : Path_(path), File_(path)
    {
        if (!JpegReadHeader(&D_, File_.Data(), File_.Size()))
            FailJpeg(path, D_);
        jpeg_decompress_struct& info = D_.Info;
        // Before any scale or start: the coefficient buffers of a progressive
        // file and the picture itself grow with these sides.
        CheckSize(path, info.image_width, info.image_height);

        Orientation_ = JpegOrientation(info);
        const bool sidesSwap = Orientation_ >= 5;
        if (minWidth >= 0) {
            // Only the power-of-two scales have SIMD inverse transforms.
            for (unsigned denominator : {8u, 4u, 2u, 1u}) {
                if (!JpegSetScale(&D_, denominator))
                    FailJpeg(path, D_);
                const long long w = sidesSwap ? info.output_height : info.output_width;
                const long long h = sidesSwap ? info.output_width : info.output_height;
                if (w >= minWidth && h >= minHeight)
                    break;
            }
        }

        Cmyk_ = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
        info.out_color_space = Cmyk_ ? JCS_CMYK : JCS_EXT_BGR;
        if (!JpegSetScale(&D_, info.scale_denom))  // the output sides for the colour space
            FailJpeg(path, D_);

        // A progressive or multi-scan file keeps every coefficient of the whole
        // picture while it is decoded (at full size, whatever the scale), which
        // a few kilobytes of file can ask to be gigabytes: the picture and those
        // buffers together must fit the budget before either is taken. The
        // budget is the same when the picture is resampled as it is decoded,
        // so that a file is taken or refused alike on every path.
        const std::size_t pictureBytes =
            std::size_t(info.output_height) * ((std::size_t(info.output_width) * 3 + 3) & ~std::size_t(3));
        if (pictureBytes + JpegCoefficientBytes(&info) > MaxDecodeBytes)
            FailOverBudget(path, info.image_width, info.image_height,
                           info.progressive_mode ? QStringLiteral("プログレッシブ JPEG")
                                                 : QStringLiteral("マルチスキャン JPEG"));
    }

    // The decoded sides, before the picture is stood upright.
    int StoredWidth() const { return int(D_.Info.output_width); }
    int StoredHeight() const { return int(D_.Info.output_height); }
    int Orientation() const { return Orientation_; }
    QSize Upright() const
    {
        return Orientation_ >= 5 ? QSize(StoredHeight(), StoredWidth()) : QSize(StoredWidth(), StoredHeight());
    }

    // Decodes every row into `target`; once.
    void Read(TRowTarget& target)
    {
        std::vector<JSAMPLE> cmykRow(Cmyk_ ? std::size_t(D_.Info.output_width) * 4 : 0);
        if (!JpegStart(&D_))
            FailJpeg(Path_, D_);
        if (!JpegReadRows(&D_, &target, Cmyk_ ? cmykRow.data() : nullptr, D_.Info.saw_Adobe_marker, &File_))
            FailJpeg(Path_, D_);
    }

    QImage Load()
    {
        TUprightRows target(Path_, StoredWidth(), StoredHeight(), Orientation_);
        Read(target);
        return target.Take();
    }

private:
    const std::string& Path_;
    const TFileBytes File_;
    TJpegDecompressor D_;
    int Orientation_ = 1;
    bool Cmyk_ = false;
};

QImage LoadJpeg(const std::string& path, int minWidth, int minHeight)
{
    return TJpegReader(path, minWidth, minHeight).Load();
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

    // Reads and checks everything but the pixels; before Decode or the rows.
    void ReadHeader()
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
        TopDown_ = height < 0;
        const bool topDown = TopDown_;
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

        Rle_ = compression == Rle8 || compression == Rle4;
        Rle4_ = compression == Rle4;
        PixelOffset_ = pixelOffset;
        // Uncompressed rows must all be in the file before their picture is
        // allocated: a short file cannot ask for a large picture.
        if (!Rle_)
            Need(pixelOffset, PixelBytes());
    }

    int Width() const { return Width_; }
    int Height() const { return Height_; }
    // Uncompressed rows can be read in any order, in place.
    bool RowsInPlace() const { return !Rle_; }
    // Rows that are already 24-bit blue, green, red as they are stored.
    bool Rows24() const { return !Rle_ && Bits_ == 24; }

    QImage Decode() const
    {
        QImage image = NewPicture(Path_, Width_, Height_);
        if (Rle_)
            DecodeRle(image, PixelOffset_, Rle4_);
        else
            for (int y = 0; y < Height_; ++y)
                ConvertRow(y, image.scanLine(y));
        return image;
    }

    // Where picture row y (from the top) is stored, and its bytes in the file.
    const std::uint8_t* StoredRow(int y) const { return Data_ + RowStart(y); }
    // Bytes [from, to) of the file that hold picture rows [first, end).
    std::pair<std::size_t, std::size_t> RowsBytes(int first, int end) const
    {
        if (TopDown_)
            return {RowStart(first), RowStart(end - 1) + Stride()};
        return {RowStart(end - 1), RowStart(first) + Stride()};
    }

    // Picture row y as 24-bit blue, green, red.
    void ConvertRow(int y, std::uint8_t* out) const
    {
        const std::uint8_t* in = StoredRow(y);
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

private:
    struct TChannel {
        std::uint32_t Mask = 0;
        int Shift = 0;
        std::uint64_t Max = 0;
        std::uint8_t Get(std::uint32_t v) const
        {
            if (!Mask)
                return 0;
            // In 64 bits: a channel of 25 bits or more times 255 overflows 32.
            return std::uint8_t((std::uint64_t((v & Mask) >> Shift) * 255u + Max / 2) / Max);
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

    std::size_t Stride() const { return (std::size_t(Width_) * std::size_t(Bits_) + 31) / 32 * 4; }
    std::size_t RowStart(int y) const
    {
        return PixelOffset_ + Stride() * std::size_t(TopDown_ ? y : Height_ - 1 - y);
    }
    // The last row's padding may be missing without loss.
    std::size_t PixelBytes() const
    {
        return Stride() * std::size_t(Height_ - 1) + (std::size_t(Width_) * std::size_t(Bits_) + 7) / 8;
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
    bool TopDown_ = false, Rle_ = false, Rle4_ = false;
    std::size_t PixelOffset_ = 0;
    TChannel Channels_[3];
    bool Plain32_ = false;
    std::uint8_t Palette_[256][3] = {};
    int PaletteSize_ = 0;
};

QImage LoadBmp(const std::string& path)
{
    const TFileBytes file(path);
    TBmpDecoder bmp(path, file.Data(), file.Size());
    bmp.ReadHeader();
    return bmp.Decode();
}

// ------------------------------------------------------------------------ PNG

// libpng directly rather than through Qt: its errors come back as our
// message (Qt leaves them to libpng, which prints its own line on stderr),
// and rows land in the picture without a second copy. Colours are taken as
// stored, without gamma correction, as Qt's reader also does.
struct TPngReader {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    std::jmp_buf Jump;
    char Message[200] = "";
    const std::uint8_t* Data = nullptr;
    std::size_t Size = 0;
    std::size_t At = 0;

    ~TPngReader() { png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr); }
};

extern "C" {
static void PngError(png_structp png, png_const_charp message)
{
    auto* reader = static_cast<TPngReader*>(png_get_error_ptr(png));
    std::snprintf(reader->Message, sizeof reader->Message, "%s", message);
    std::longjmp(reader->Jump, 1);
}

// Warnings are about things libpng repairs or ignores (a bad ancillary
// chunk, say): the picture is still good.
static void PngWarning(png_structp, png_const_charp) {}

static void PngRead(png_structp png, png_bytep out, png_size_t length)
{
    auto* reader = static_cast<TPngReader*>(png_get_io_ptr(png));
    if (length > reader->Size - reader->At)
        png_error(png, "ファイルが途中で切れています");
    std::memcpy(out, reader->Data + reader->At, length);
    reader->At += length;
}
}

// The steps below call libpng under setjmp; each returns false after a jump.

bool PngReadHeader(TPngReader* r)
{
    if (setjmp(r->Jump))
        return false;
    png_set_read_fn(r->Png, r, PngRead);
    // Above our own limits, so that ours give the message.
    png_set_user_limits(r->Png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_read_info(r->Png, r->Info);
    return true;
}

// After the sides are checked: the row buffers grow with the width.
bool PngSetOutput(TPngReader* r, bool* alpha)
{
    if (setjmp(r->Jump))
        return false;
    const int colour = png_get_color_type(r->Png, r->Info);
    *alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(r->Png, r->Info, PNG_INFO_tRNS);
    // Everything to 8-bit blue, green, red (and alpha), as Qt's formats hold them.
    png_set_expand(r->Png);
    png_set_scale_16(r->Png);
    png_set_gray_to_rgb(r->Png);
    png_set_bgr(r->Png);
    if (!*alpha)
        png_set_strip_alpha(r->Png);
    png_set_interlace_handling(r->Png);
    png_read_update_info(r->Png, r->Info);
    return true;
}

bool PngReadRows(TPngReader* r, png_bytepp rows)
{
    if (setjmp(r->Jump))
        return false;
    png_read_image(r->Png, rows);
    png_read_end(r->Png, nullptr);
    return true;
}

QImage LoadPng(const std::string& path)
{
    const TFileBytes file(path);
    TPngReader r;
    r.Data = file.Data();
    r.Size = file.Size();
    static constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (r.Size < 8 || std::memcmp(r.Data, Signature, 8) != 0)
        Fail(path, QStringLiteral("PNG ファイルではありません"));
    r.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, PngError, PngWarning);
    if (r.Png)
        r.Info = png_create_info_struct(r.Png);
    if (!r.Png || !r.Info)
        Fail(path, QStringLiteral("PNG の読み込みを始められません"));
    auto failPng = [&]() {
        Fail(path, QStringLiteral("PNG として読めないか、データが壊れています (%1)").arg(QString::fromUtf8(r.Message)));
    };
    if (!PngReadHeader(&r))
        failPng();
    const long long width = png_get_image_width(r.Png, r.Info);
    const long long height = png_get_image_height(r.Png, r.Info);
    CheckSize(path, width, height);
    bool alpha = false;
    if (!PngSetOutput(&r, &alpha))
        failPng();
    // A picture with transparency is 32 bits a pixel, and is laid on the
    // background as a 24-bit copy when it is drawn.
    if (alpha)
        CheckDecodeBudget(path, width, height, 4 + 3, QStringLiteral("透過 PNG"));
    QImage image(int(width), int(height), alpha ? QImage::Format_ARGB32 : QImage::Format_BGR888);
    if (image.isNull())
        Fail(path, QStringLiteral("画像のためのメモリを確保できません (%1×%2 ピクセル)").arg(width).arg(height));
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < int(height); ++y)
        rows[std::size_t(y)] = image.scanLine(y);
    if (!PngReadRows(&r, rows.data()))
        failPng();
    if (alpha)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

// ------------------------------------------------------------ Qt's image plugins

// The sides a GIF or WebP file declares, read from its header before
// any decoder sees it: Qt's readers allocate what the header asks for (a GIF
// of a few bytes can ask for a gigabyte), and not all of them report that
// size beforehand. Zero sides mean the header could not be read.
struct TDeclaredSize {
    long long Width = 0;
    long long Height = 0;
};

std::uint32_t Le16(const std::uint8_t* p) { return p[0] | p[1] << 8; }
std::uint32_t Le24(const std::uint8_t* p) { return Le16(p) | std::uint32_t(p[2]) << 16; }
// The logical screen, grown to hold the first frame: Qt draws the first
// frame into a picture of the screen's size, and a frame that reaches past
// the screen makes it larger.
TDeclaredSize GifSize(const std::uint8_t* data, std::size_t size)
{
    if (size < 13 || (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0))
        return {};
    TDeclaredSize screen{Le16(data + 6), Le16(data + 8)};
    std::size_t at = 13;
    if (data[10] & 0x80)
        at += 3u << ((data[10] & 7) + 1);
    while (at < size) {
        const std::uint8_t block = data[at];
        if (block == 0x2C) {
            if (size - at < 10)
                return {};
            const std::uint32_t left = Le16(data + at + 1), top = Le16(data + at + 3);
            screen.Width = std::max<long long>(screen.Width, left + Le16(data + at + 5));
            screen.Height = std::max<long long>(screen.Height, top + Le16(data + at + 7));
            return screen;
        }
        if (block != 0x21 || size - at < 2)
            break;
        // An extension: its label, then sub-blocks until an empty one.
        at += 2;
        while (at < size && data[at] != 0)
            at += std::size_t(data[at]) + 1;
        ++at;
    }
    // No frame at all: the reader fails on it, after allocating nothing
    // larger than the screen.
    return screen;
}

TDeclaredSize WebpSize(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t BodyAt = 20;  // "RIFF", size, "WEBP", the first chunk's type and size
    if (size < BodyAt || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0)
        return {};
    const std::uint8_t* chunk = data + 12;
    const std::uint8_t* body = data + BodyAt;
    const std::size_t bodySize = size - BodyAt;
    if (std::memcmp(chunk, "VP8X", 4) == 0 && bodySize >= 10)  // the canvas, less one, in 24 bits each
        return {Le24(body + 4) + 1LL, Le24(body + 7) + 1LL};
    if (std::memcmp(chunk, "VP8L", 4) == 0 && bodySize >= 5) {  // signature 0x2F, then 14 bits each, less one
        if (body[0] != 0x2F)
            return {};
        const std::uint32_t bits = Le16(body + 1) | std::uint32_t(Le16(body + 3)) << 16;
        return {(bits & 0x3FFF) + 1LL, ((bits >> 14) & 0x3FFF) + 1LL};
    }
    if (std::memcmp(chunk, "VP8 ", 4) == 0 && bodySize >= 10) {  // frame tag, start code, then 14 bits each
        if (body[3] != 0x9D || body[4] != 0x01 || body[5] != 0x2A)
            return {};
        return {Le16(body + 6) & 0x3FFF, Le16(body + 8) & 0x3FFF};
    }
    return {};
}

// Qt's readers report their own messages as Qt warnings; while a picture is read on this thread they are collected into
// the error instead of reaching stderr as lines of their own.
thread_local QString* CollectedMessages = nullptr;
QtMessageHandler PreviousMessageHandler = nullptr;

void CollectReaderMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (CollectedMessages && type != QtFatalMsg) {
        if (!CollectedMessages->isEmpty())
            CollectedMessages->append(QStringLiteral("; "));
        CollectedMessages->append(text);
        return;
    }
    if (PreviousMessageHandler)
        PreviousMessageHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

class TCollectMessages {
public:
    TCollectMessages()
    {
        static std::once_flag installed;
        std::call_once(installed, [] { PreviousMessageHandler = qInstallMessageHandler(CollectReaderMessages); });
        CollectedMessages = &Text;
    }
    ~TCollectMessages() { CollectedMessages = nullptr; }
    TCollectMessages(const TCollectMessages&) = delete;
    TCollectMessages& operator=(const TCollectMessages&) = delete;
    QString Text;
};

QImage LoadWithQt(const std::string& path, const char* format,
                  TDeclaredSize (*measure)(const std::uint8_t*, std::size_t))
{
    // Qt's own cap (in MB) must not bind before ours does: a picture at our
    // limit needs 1 GB at 32 bits per pixel.
    static const bool limitSet = [] {
        QImageReader::setAllocationLimit(int(MaxPicturePixels * 4 / (1024 * 1024)));
        return true;
    }();
    (void)limitSet;
    const QString name = QString::fromUtf8(path.data(), qsizetype(path.size()));
    {
        const TFileBytes file(path);
        const TDeclaredSize declared = measure(file.Data(), file.Size());
        if (declared.Width <= 0 || declared.Height <= 0)
            Fail(path, QStringLiteral("%1 として読めません (ヘッダーが壊れているか、画像の大きさがありません)")
                           .arg(QString::fromLatin1(format).toUpper()));
        CheckSize(path, declared.Width, declared.Height);
        // Qt decodes to 32 bits a pixel, and turning that into our 24 bits
        // takes a second picture for a moment.
        CheckDecodeBudget(path, declared.Width, declared.Height, 4 + 3, QString::fromLatin1(format).toUpper());
    }
    QImageReader reader(name, format);
    reader.setAutoDetectImageFormat(false);
    TCollectMessages messages;
    const QSize size = reader.size();
    if (size.isValid())
        CheckSize(path, size.width(), size.height());
    QImage image = reader.read();
    if (image.isNull()) {
        QString reason = reader.errorString();
        if (!messages.Text.isEmpty())
            reason += QStringLiteral(": ") + messages.Text;
        Fail(path, QStringLiteral("%1 として読めません (%2)")
                       .arg(QString::fromLatin1(format).toUpper(), reason));
    }
    CheckSize(path, image.width(), image.height());
    // In place where Qt can, so a large picture is not held twice.
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_BGR888);
    return image;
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
    case TKind::Png: return LoadPng(path);
    case TKind::Gif: return LoadWithQt(path, "gif", GifSize);
    case TKind::Webp: return LoadWithQt(path, "webp", WebpSize);
    case TKind::Unknown: break;
    }
    Fail(path, QStringLiteral("対応していない種類のファイルです (読めるのは .bmp .jpg .jpeg .png "
                              ".gif .webp)"));
}

}  // namespace

struct TPictureReader::TImpl {
    std::string Path;
    std::unique_ptr<TJpegReader> Jpeg;
    std::unique_ptr<TFileBytes> File;
    std::unique_ptr<TBmpDecoder> Bmp;
    QImage Whole;  // a kind that is not read by rows, loaded at once
    bool Used = false;

    void Use()
    {
        if (Used)
            throw std::logic_error("TPictureReader: the picture was already read");
        Used = true;
    }

    void ResampleBmpInPlace(std::uint8_t* target, int targetWidth, int targetHeight,
                            std::ptrdiff_t targetStride)
    {
        std::vector<const std::uint8_t*> rows(std::size_t(Bmp->Height()));
        for (int y = 0; y < Bmp->Height(); ++y)
            rows[std::size_t(y)] = Bmp->StoredRow(y);
        ResampleRowTable(rows.data(), Bmp->Width(), Bmp->Height(), target, targetWidth, targetHeight,
                         targetStride, [this](int first, int end) {
                             const auto [from, to] = Bmp->RowsBytes(first, end);
                             File->Forget(from, to);
                         });
    }

    void ResampleBmpRows(std::uint8_t* target, int targetWidth, int targetHeight,
                         std::ptrdiff_t targetStride)
    {
        TRowResampler rows(Bmp->Width(), Bmp->Height(), false, target, targetWidth, targetHeight,
                           targetStride);
        int forgotten = 0;
        for (int y = 0; y < Bmp->Height();) {
            const int n = rows.Reserve(16);
            for (int i = 0; i < n; ++i)
                Bmp->ConvertRow(y + i, rows.Row(y + i));
            rows.Commit(n);
            y += n;
            // The stored rows are copied into the ring: done with.
            if (y - forgotten >= 64 || y == Bmp->Height()) {
                const auto [from, to] = Bmp->RowsBytes(forgotten, y);
                File->Forget(from, to);
                forgotten = y;
            }
        }
        rows.Finish();
    }
};

TPictureReader::TPictureReader(const std::string& path, int minWidth, int minHeight)
    : Impl_(std::make_unique<TImpl>())
{
    TImpl& s = *Impl_;
    s.Path = path;
    const bool whole = minWidth < 0 || minHeight < 0;
    const int w = whole ? -1 : minWidth;
    const int h = whole ? -1 : minHeight;
    switch (KindOf(path)) {
    case TKind::Jpeg: s.Jpeg = std::make_unique<TJpegReader>(s.Path, w, h); break;
    case TKind::Bmp:
        s.File = std::make_unique<TFileBytes>(s.Path);
        s.Bmp = std::make_unique<TBmpDecoder>(s.Path, s.File->Data(), s.File->Size());
        s.Bmp->ReadHeader();
        break;
    default: s.Whole = tokinoe::Load(s.Path, w, h); break;
    }
}

TPictureReader::~TPictureReader() = default;

bool TPictureReader::Streams() const
{
    const TImpl& s = *Impl_;
    if (s.Jpeg)
        return StreamsByRows(s.Jpeg->Orientation());
    if (s.Bmp)
        return s.Bmp->RowsInPlace();
    return false;
}

QSize TPictureReader::Size() const
{
    const TImpl& s = *Impl_;
    if (s.Jpeg)
        return s.Jpeg->Upright();
    if (s.Bmp)
        return {s.Bmp->Width(), s.Bmp->Height()};
    return s.Whole.size();
}

QImage TPictureReader::Load()
{
    TImpl& s = *Impl_;
    s.Use();
    if (s.Jpeg)
        return s.Jpeg->Load();
    if (s.Bmp)
        return s.Bmp->Decode();
    return std::move(s.Whole);
}

void TPictureReader::ResampleInto(std::uint8_t* target, int targetWidth, int targetHeight,
                                  std::ptrdiff_t targetStride)
{
    TImpl& s = *Impl_;
    if (!Streams()) {
        const QImage picture = Load();
        const QImage bgr = picture.format() == QImage::Format_BGR888
                               ? picture
                               : picture.convertToFormat(QImage::Format_BGR888);
        if (bgr.isNull())
            throw std::bad_alloc();
        ResampleRows(bgr.constBits(), bgr.width(), bgr.height(), bgr.bytesPerLine(), target,
                     targetWidth, targetHeight, targetStride);
        return;
    }
    s.Use();
    if (s.Jpeg) {
        TResampledRows rows(s.Jpeg->StoredWidth(), s.Jpeg->StoredHeight(), s.Jpeg->Orientation(),
                            target, targetWidth, targetHeight, targetStride);
        s.Jpeg->Read(rows);
        rows.Finish();
    } else if (s.Bmp->Rows24()) {
        s.ResampleBmpInPlace(target, targetWidth, targetHeight, targetStride);
    } else {
        s.ResampleBmpRows(target, targetWidth, targetHeight, targetStride);
    }
}

QImage LoadPicture(const std::string& path)
{
    return Load(path, -1, -1);
}

QImage LoadPictureScaled(const std::string& path, int minWidth, int minHeight)
{
    return Load(path, std::max(minWidth, 0), std::max(minHeight, 0));
}

}  // namespace tokinoe
