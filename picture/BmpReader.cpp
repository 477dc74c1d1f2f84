// BMP files, our own reader, by rows in place from the mapped file where it
// can: no library needed, so every system reads bitmaps alike.
#include "picture/RowReader.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace tokinoe::picture_detail {

namespace {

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
        // What painted runs cost beyond that: a run of 255 pixels in two bytes
        // is 380 bytes of picture a byte of file.
        CheckDecodeBudget(Path_, Width_, Height_, 3, "BMP", Size_);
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
class TBmpRows final : public TRowReader {
public:
    explicit TBmpRows(const std::string& path)
        : Path_(path), File_(Path_), Bmp_(Path_, File_.Data(), File_.Size())
    {
        Bmp_.ReadHeader();
    }

    bool Streams() const override { return Bmp_.RowsInPlace(); }
    int Width() const override { return Bmp_.Width(); }
    int Height() const override { return Bmp_.Height(); }
    void Decode(const TPictureAllocator& allocate) override { Bmp_.Decode(allocate); }
    void ResampleStreamed(std::uint8_t* target, int targetWidth, int targetHeight,
                          std::ptrdiff_t targetStride) override
    {
        if (Bmp_.Rows24())
            ResampleInPlace(target, targetWidth, targetHeight, targetStride);
        else
            ResampleConverted(target, targetWidth, targetHeight, targetStride);
    }

private:
    void ResampleInPlace(std::uint8_t* target, int targetWidth, int targetHeight,
                         std::ptrdiff_t targetStride)
    {
        std::vector<const std::uint8_t*> rows(std::size_t(Bmp_.Height()));
        for (int y = 0; y < Bmp_.Height(); ++y)
            rows[std::size_t(y)] = Bmp_.StoredRow(y);
        ResampleRowTable(rows.data(), Bmp_.Width(), Bmp_.Height(), target, targetWidth, targetHeight,
                         targetStride, [this](int first, int end) {
                             const auto [from, to] = Bmp_.RowsBytes(first, end);
                             File_.Forget(from, to);
                         });
    }

    void ResampleConverted(std::uint8_t* target, int targetWidth, int targetHeight,
                           std::ptrdiff_t targetStride)
    {
        TRowResampler rows(Bmp_.Width(), Bmp_.Height(), false, target, targetWidth, targetHeight,
                           targetStride);
        int forgotten = 0;
        for (int y = 0; y < Bmp_.Height();) {
            const int n = rows.Reserve(16);
            for (int i = 0; i < n; ++i)
                Bmp_.ConvertRow(y + i, rows.Row(y + i));
            rows.Commit(n);
            y += n;
            // The stored rows are copied into the ring: done with.
            if (y - forgotten >= 64 || y == Bmp_.Height()) {
                const auto [from, to] = Bmp_.RowsBytes(forgotten, y);
                File_.Forget(from, to);
                forgotten = y;
            }
        }
        rows.Finish();
    }

    const std::string Path_;  // the decoder keeps a reference to it
    TPictureBytes File_;
    TBmpDecoder Bmp_;
};

}  // namespace

std::unique_ptr<TRowReader> OpenBmpRows(const std::string& path)
{
    return std::make_unique<TBmpRows>(path);
}

}  // namespace tokinoe::picture_detail
