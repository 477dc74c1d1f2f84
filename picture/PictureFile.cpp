#include "picture/PictureFile.h"

#include "picture/Exif.h"
#include "picture/Resample.h"
#include "platform/FileIo.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>
#include <vector>

// jpeglib.h expects size_t and FILE to be declared before it.
#include <jpeglib.h>

namespace tokinoe {

namespace {


std::string Number(long long value)
{
    return std::to_string(value);
}

// The rows of a new width x height picture from `allocate`, or a failure
// that names the file.
TPixelRows NewPicture(const std::string& path, const TPictureAllocator& allocate, int width,
                      int height)
{
    TPixelRows rows = allocate(width, height);
    if (!rows.Data)
        FailPicture(path, "画像のためのメモリを確保できません (" + Number(width) + "×" +
                              Number(height) + " ピクセル)");
    return rows;
}

// A whole picture in memory of our own, for a picture that is resampled
// after it is decoded.
struct TOwnPicture {
    std::unique_ptr<std::uint8_t[]> Bytes;
    TPixelRows Rows;
    int Width = 0, Height = 0;

    TPictureAllocator Allocator()
    {
        return [this](int width, int height) {
            const std::ptrdiff_t stride = (std::ptrdiff_t(width) * 3 + 3) & ~std::ptrdiff_t(3);
            Bytes.reset(new (std::nothrow) std::uint8_t[std::size_t(stride) * std::size_t(height)]);
            Width = width;
            Height = height;
            Rows = {Bytes.get(), stride};
            return Rows;
        };
    }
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
    TUprightRows(const std::string& path, const TPictureAllocator& allocate, int width, int height,
                 int orientation)
        : Width_(width), Height_(height), Orientation_(orientation >= 2 && orientation <= 8 ? orientation : 1)
    {
        Rows_ = Swaps() ? NewPicture(path, allocate, height, width) : NewPicture(path, allocate, width, height);
        if (Swaps())
            Strip_.resize(std::size_t(StripRows) * std::size_t(width) * 3);
    }

    // The decoder writes stored row y here; its strip is full at StripEnd(y).
    std::uint8_t* Row(int y) override
    {
        if (Swaps())
            return Strip_.data() + std::size_t(y % StripRows) * std::size_t(Width_) * 3;
        const bool bottomUp = Orientation_ == 3 || Orientation_ == 4;
        return Line(bottomUp ? Height_ - 1 - y : y);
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
            std::uint8_t* out = Line(columnFromLeft ? sx : Width_ - 1 - sx);
            for (int sy = first; sy < end; ++sy) {
                const std::uint8_t* in = Row(sy) + 3 * std::size_t(sx);
                std::uint8_t* d = out + 3 * std::size_t(rowFromTop ? sy : Height_ - 1 - sy);
                d[0] = in[0];
                d[1] = in[1];
                d[2] = in[2];
            }
        }
    }

private:
    static constexpr int StripRows = 16;

    bool Swaps() const { return Orientation_ >= 5; }
    std::uint8_t* Line(int y) const { return Rows_.Data + Rows_.Stride * std::ptrdiff_t(y); }
    void ReverseRow(std::uint8_t* row) const { ReversePixels(row, Width_); }

    int Width_, Height_, Orientation_;
    TPixelRows Rows_;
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
                  const TPictureBytes* file)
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
    FailPicture(path, std::string("JPEG として読めないか、データが壊れています (") + d.Error.Message + ")");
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
        CheckPictureSize(path, info.image_width, info.image_height);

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
            FailDecodeBudget(path, info.image_width, info.image_height,
                           info.progressive_mode ? "プログレッシブ JPEG" : "マルチスキャン JPEG");
    }

    // The decoded sides, before the picture is stood upright.
    int StoredWidth() const { return int(D_.Info.output_width); }
    int StoredHeight() const { return int(D_.Info.output_height); }
    int Orientation() const { return Orientation_; }
    std::pair<int, int> Upright() const
    {
        return Orientation_ >= 5 ? std::pair(StoredHeight(), StoredWidth()) : std::pair(StoredWidth(), StoredHeight());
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

    void Decode(const TPictureAllocator& allocate)
    {
        TUprightRows target(Path_, allocate, StoredWidth(), StoredHeight(), Orientation_);
        Read(target);
    }

private:
    const std::string& Path_;
    const TPictureBytes File_;
    TJpegDecompressor D_;
    int Orientation_ = 1;
    bool Cmyk_ = false;
};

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
            Bad("BMP ファイルではありません");
        const std::uint32_t pixelOffset = U32(10);
        const std::uint32_t headerSize = U32(14);
        switch (headerSize) {
        case 12: case 16: case 40: case 52: case 56: case 64: case 108: case 124: break;
        default: Bad("未知の BMP ヘッダー (" + Number(headerSize) + " バイト)");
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
            Bad("プレーン数が 1 ではありません");
        if (width <= 0 || height == 0)
            Bad("幅または高さが不正です (" + Number(width) + "×" + Number(height) + ")");
        TopDown_ = height < 0;
        const bool topDown = TopDown_;
        height = topDown ? -height : height;
        CheckPictureSize(Path_, width, height);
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
            Bad("対応していない形式です (" + Number(Bits_) + " ビット、圧縮方式 " + Number(compression) +
                (topDown ? "、上から下" : "") + ")");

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
            Bad("画素データの位置が不正です");

        if (Bits_ <= 8) {
            const std::size_t entrySize = os2v1 ? 3 : 4;
            const std::uint32_t full = 1u << Bits_;
            if (colorsUsed > full)
                Bad("パレットの色数が不正です (" + Number(colorsUsed) + ")");
            // A shorter palette than the header says ends where the pixels begin.
            const std::size_t count = std::min<std::size_t>(colorsUsed ? colorsUsed : full,
                                                            (pixelOffset - tablesAt) / entrySize);
            if (count == 0)
                Bad("パレットがありません");
            for (std::size_t i = 0; i < count; ++i)
                std::memcpy(Palette_[i], Data_ + tablesAt + i * entrySize, 3);
            PaletteSize_ = int(count);
        }

        Rle_ = compression == Rle8 || compression == Rle4;
        Rle4_ = compression == Rle4;
        PixelOffset_ = pixelOffset;
        // Uncompressed rows must all be in the file before their picture is
        // allocated: a short file cannot ask for a large picture. Nor can a
        // short run-length one: a run paints at most 255 pixels with two
        // bytes, and what deltas and line ends skip is left to the fill.
        if (!Rle_)
            Need(pixelOffset, PixelBytes());
        else
            CheckPaintable(Path_, Width_, Height_, 128LL * (Size_ - pixelOffset), Size_ - pixelOffset);
    }

    int Width() const { return Width_; }
    int Height() const { return Height_; }
    // Uncompressed rows can be read in any order, in place.
    bool RowsInPlace() const { return !Rle_; }
    // Rows that are already 24-bit blue, green, red as they are stored.
    bool Rows24() const { return !Rle_ && Bits_ == 24; }

    void Decode(const TPictureAllocator& allocate) const
    {
        const TPixelRows image = NewPicture(Path_, allocate, Width_, Height_);
        if (Rle_)
            DecodeRle(image, PixelOffset_, Rle4_);
        else
            for (int y = 0; y < Height_; ++y)
                ConvertRow(y, image.Data + image.Stride * std::ptrdiff_t(y));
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

    [[noreturn]] void Bad(const std::string& why) const { FailPicture(Path_, "BMP: " + why); }
    [[noreturn]] void Truncated() const
    {
        Bad("ファイルが途中で切れています");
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
                Bad("色のビットマスクが不正です");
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
            Bad("パレットにない色番号があります (" + Number(index) + ")");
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
    void DecodeRle(const TPixelRows& image, std::size_t at, bool four) const
    {
        for (int row = 0; row < Height_; ++row)
            std::memset(image.Data + image.Stride * std::ptrdiff_t(row), 0, std::size_t(Width_) * 3);
        int x = 0, y = 0;
        auto put = [&](std::uint32_t index) {
            PaletteColor(index, image.Data + image.Stride * std::ptrdiff_t(Height_ - 1 - y) + 3 * x);
            ++x;
        };
        auto checkRun = [&](std::uint32_t count) {
            if (y >= Height_ || std::uint32_t(Width_ - x) < count)
                Bad("ランレングスのデータが画像の外を指しています");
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
                    Bad("ランレングスのデータが画像の外を指しています");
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

}  // namespace

struct TRowPicture::TImpl {
    std::string Path;
    std::unique_ptr<TJpegReader> Jpeg;
    std::unique_ptr<TPictureBytes> File;
    std::unique_ptr<TBmpDecoder> Bmp;
    bool Used = false;

    void Use()
    {
        if (Used)
            throw std::logic_error("TRowPicture: the picture was already read");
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

TRowPicture::TRowPicture(const std::string& path, int minWidth, int minHeight)
    : Impl_(std::make_unique<TImpl>())
{
    TImpl& s = *Impl_;
    s.Path = path;
    const bool whole = minWidth < 0 || minHeight < 0;
    switch (PictureKindOf(path)) {
    case TPictureKind::Jpeg:
        s.Jpeg = std::make_unique<TJpegReader>(s.Path, whole ? -1 : minWidth, whole ? -1 : minHeight);
        break;
    case TPictureKind::Bmp:
        s.File = std::make_unique<TPictureBytes>(s.Path);
        s.Bmp = std::make_unique<TBmpDecoder>(s.Path, s.File->Data(), s.File->Size());
        s.Bmp->ReadHeader();
        break;
    default:
        throw std::invalid_argument("TRowPicture: not a JPEG or BMP file name: " + path);
    }
}

TRowPicture::~TRowPicture() = default;

bool TRowPicture::Streams() const
{
    const TImpl& s = *Impl_;
    return s.Jpeg ? StreamsByRows(s.Jpeg->Orientation()) : s.Bmp->RowsInPlace();
}

int TRowPicture::Width() const
{
    const TImpl& s = *Impl_;
    return s.Jpeg ? s.Jpeg->Upright().first : s.Bmp->Width();
}

int TRowPicture::Height() const
{
    const TImpl& s = *Impl_;
    return s.Jpeg ? s.Jpeg->Upright().second : s.Bmp->Height();
}

void TRowPicture::Decode(const TPictureAllocator& allocate)
{
    TImpl& s = *Impl_;
    s.Use();
    if (s.Jpeg)
        s.Jpeg->Decode(allocate);
    else
        s.Bmp->Decode(allocate);
}

void TRowPicture::ResampleInto(std::uint8_t* target, int targetWidth, int targetHeight,
                               std::ptrdiff_t targetStride)
{
    TImpl& s = *Impl_;
    if (!Streams()) {
        TOwnPicture whole;
        Decode(whole.Allocator());
        ResampleRows(whole.Rows.Data, whole.Width, whole.Height, whole.Rows.Stride, target,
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

}  // namespace tokinoe
