// A decoded picture in memory, with no GUI library: what the readers give,
// what the composer draws with and on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tokinoe {

enum class TPixelFormat {
    Bgr24,                // bytes blue, green, red
    Bgra32Premultiplied,  // bytes blue, green, red, alpha; colours premultiplied
};

// Rows top first, each `Stride()` bytes long (a multiple of four, the rows of
// a 24-bit BMP), the bytes past a row's last pixel unused. Moves, never
// copies implicitly: a screen-sized picture is copied only where a caller
// says Clone().
class TPicture {
public:
    TPicture() = default;
    // Throws std::invalid_argument for a side that is not positive or a
    // picture over MaxPictureSide / MaxPicturePixels of PictureFile.h, and
    // std::bad_alloc. The pixels are not cleared.
    TPicture(int width, int height, TPixelFormat format);
    TPicture(TPicture&&) noexcept = default;
    TPicture& operator=(TPicture&&) noexcept = default;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    TPicture Clone() const;

    bool IsNull() const { return Bytes_ == nullptr; }
    int Width() const { return Width_; }
    int Height() const { return Height_; }
    TPixelFormat Format() const { return Format_; }
    bool HasAlpha() const { return Format_ == TPixelFormat::Bgra32Premultiplied; }
    int BytesPerPixel() const { return HasAlpha() ? 4 : 3; }
    std::ptrdiff_t Stride() const { return Stride_; }
    std::uint8_t* Bits() { return Bytes_.get(); }
    const std::uint8_t* Bits() const { return Bytes_.get(); }
    std::uint8_t* Row(int y) { return Bytes_.get() + y * Stride_; }
    const std::uint8_t* Row(int y) const { return Bytes_.get() + y * Stride_; }

    // Every pixel `colorRef` (0x00BBGGRR, red in the low byte), opaque.
    void Fill(std::uint32_t colorRef);

    // A 32-bit picture whose colours were written unpremultiplied (as a
    // decoder gives them) gets them multiplied by its alpha, in place.
    void Premultiply();

private:
    int Width_ = 0;
    int Height_ = 0;
    TPixelFormat Format_ = TPixelFormat::Bgr24;
    std::ptrdiff_t Stride_ = 0;
    std::unique_ptr<std::uint8_t[]> Bytes_;
};

// c * a / 255, rounded the way every blend of the composition rounds it
// (adding the high byte before the half): premultiplying and laying a
// premultiplied pixel over another both use it, so that they give the values
// the Qt front end drew before the composition was ours.
constexpr std::uint8_t MultiplyByAlpha(unsigned c, unsigned a)
{
    const unsigned t = c * a;
    return static_cast<std::uint8_t>((t + (t >> 8) + 0x80) >> 8);
}

// A 24-bit copy of a premultiplied picture with its colours made straight
// again and the alpha dropped (rounded as the conversions of the Qt front end
// rounded them: to nearest, through a 16.16 inverse of the alpha); a fully
// transparent pixel is black. Throws as the constructor does.
TPicture StraightBgr(const TPicture& premultiplied);
// The same for one row of `width` pixels, and the premultiplication of a
// row of straight blue, green, red and alpha, in place: a reader that hands
// out rows one by one gives what the whole picture would.
void StraightBgrRow(const std::uint8_t* premultiplied, std::uint8_t* bgr, int width);
void PremultiplyRow(std::uint8_t* bgra, int width);

// Bytes of one row of `width` pixels of `bytesPerPixel`, rounded up to four.
constexpr std::ptrdiff_t PictureStride(int width, int bytesPerPixel)
{
    return (static_cast<std::ptrdiff_t>(width) * bytesPerPixel + 3) & ~std::ptrdiff_t(3);
}

}  // namespace tokinoe
