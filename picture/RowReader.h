// The readers of picture files by rows, behind TRowPicture (PictureFile.h):
// where a reader writes its rows, and what each kind of file offers. Private
// to the picture library.
#pragma once

#include "picture/PictureFile.h"
#include "picture/Resample.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace tokinoe::picture_detail {

inline std::string Number(long long value)
{
    return std::to_string(value);
}

// The rows of a new width x height picture from `allocate`, or a failure
// that names the file.
inline TPixelRows NewPicture(const std::string& path, const TPictureAllocator& allocate, int width,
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

inline void ReversePixels(std::uint8_t* row, int width)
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


// Fails for a picture whose decoding needs more than the DecodeAllowance of
// its file of `fileBytes`; `kind` names what takes the memory.
[[noreturn]] void FailOverBudget(const std::string& path, long long width, long long height,
                                 const std::string& kind, std::size_t fileBytes);

// A picture file of one kind opened for reading by rows: its header read
// and checked, its pixels not yet.
class TRowReader {
public:
    virtual ~TRowReader() = default;
    // Whether ResampleStreamed may be used: the rows arrive in an order the
    // resampler can take one by one.
    virtual bool Streams() const = 0;
    // The upright picture's sides.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Decodes the whole upright picture into the rows `allocate` gives.
    virtual void Decode(const TPictureAllocator& allocate) = 0;
    // Resamples the picture into 24-bit target rows as it is read; only
    // where Streams().
    virtual void ResampleStreamed(std::uint8_t* target, int targetWidth, int targetHeight,
                                  std::ptrdiff_t targetStride) = 0;
};

// JpegReader.cpp, built where libjpeg is.
std::unique_ptr<TRowReader> OpenJpegRows(const std::string& path, int minWidth, int minHeight);
// BmpReader.cpp.
std::unique_ptr<TRowReader> OpenBmpRows(const std::string& path);
// PngReader.cpp, built where libpng is.
std::unique_ptr<TRowReader> OpenPngRows(const std::string& path);

}  // namespace tokinoe::picture_detail
