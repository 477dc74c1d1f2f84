#include "picture/BmpRows.h"

#include "platform/FileIo.h"

#include <cstring>
#include <stdexcept>

namespace tokinoe {

namespace {

void Put16(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

constexpr std::uint32_t HeaderSize = 14 + 40;
constexpr std::uint32_t PixelsPerMetre96Dpi = 3780;

struct TLayout {
    std::uint64_t Width, Height, Stride, FileSize;
};

TLayout LayoutOf(int width, int height)
{
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    const std::uint64_t stride = (w * 3 + 3) & ~std::uint64_t(3);
    const std::uint64_t total = HeaderSize + stride * h;
    if (total > 0xFFFFFFFFull)
        throw std::length_error("bitmap too large to save");
    return {w, h, stride, total};
}

void WriteHeader(unsigned char* p, const TLayout& l)
{
    std::memset(p, 0, HeaderSize);
    p[0] = 'B';
    p[1] = 'M';
    Put32(p + 2, static_cast<std::uint32_t>(l.FileSize));
    Put32(p + 10, HeaderSize);
    Put32(p + 14, 40);
    Put32(p + 18, static_cast<std::uint32_t>(l.Width));
    Put32(p + 22, static_cast<std::uint32_t>(l.Height));  // positive: rows bottom-up
    Put16(p + 26, 1);
    Put16(p + 28, 24);
    Put32(p + 34, static_cast<std::uint32_t>(l.Stride * l.Height));
    Put32(p + 38, PixelsPerMetre96Dpi);
    Put32(p + 42, PixelsPerMetre96Dpi);
}

}  // namespace

TBmp24Layout Bmp24Layout(int width, int height)
{
    const TLayout l = LayoutOf(width, height);
    return {HeaderSize, static_cast<std::size_t>(l.Stride), static_cast<std::size_t>(l.FileSize)};
}

void WriteBmp24Header(std::uint8_t* file, int width, int height)
{
    WriteHeader(file, LayoutOf(width, height));
}

std::vector<unsigned char> EncodeBmp24(const std::uint8_t* rows, int width, int height,
                                       std::ptrdiff_t stride)
{
    const TLayout l = LayoutOf(width, height);
    std::vector<unsigned char> file(static_cast<std::size_t>(l.FileSize), 0);
    WriteHeader(file.data(), l);
    // The rows are already the bitmap's byte order; only the row order
    // flips. The padding bytes stay zero.
    for (std::uint64_t y = 0; y < l.Height; ++y)
        std::memcpy(file.data() + HeaderSize + l.Stride * (l.Height - 1 - y),
                    rows + stride * static_cast<std::ptrdiff_t>(y), static_cast<std::size_t>(l.Width * 3));
    return file;
}

void SaveBmp24(const std::uint8_t* rows, int width, int height, std::ptrdiff_t stride,
               const std::string& path)
{
    const TLayout l = LayoutOf(width, height);
    // The wallpaper is made again at the next change, so the rename's
    // atomicity is what matters, not forcing the data to disk.
    constexpr auto durability = platform::TDurability::Atomic;
    if (l.Stride != l.Width * 3) {
        // Rows with padding: the picture's own padding bytes are undefined, so
        // the file is assembled with zeros there.
        const std::vector<unsigned char> bytes = EncodeBmp24(rows, width, height, stride);
        platform::WriteFileAtomically(path, bytes.data(), bytes.size(), durability);
        return;
    }
    // Without padding each row goes to the file straight from memory,
    // bottom row first, with no copy of the whole bitmap.
    unsigned char header[HeaderSize];
    WriteHeader(header, l);
    std::vector<platform::TConstBuffer> parts;
    parts.reserve(static_cast<std::size_t>(l.Height) + 1);
    parts.push_back({header, HeaderSize});
    for (std::uint64_t y = l.Height; y-- > 0;)
        parts.push_back({rows + stride * static_cast<std::ptrdiff_t>(y), static_cast<std::size_t>(l.Stride)});
    platform::WriteFileAtomically(path, parts, durability);
}

}  // namespace tokinoe
