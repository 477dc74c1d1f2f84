#include "BmpWriter.h"

#include "platform/FileIo.h"

#include <cstdint>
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

}  // namespace

std::vector<unsigned char> EncodeBmp24(const QImage& source)
{
    const QImage image =
        source.format() == QImage::Format_BGR888 ? source : source.convertToFormat(QImage::Format_BGR888);
    const auto w = static_cast<std::uint64_t>(image.width());
    const auto h = static_cast<std::uint64_t>(image.height());
    const std::uint64_t stride = (w * 3 + 3) & ~std::uint64_t(3);
    const std::uint64_t total = HeaderSize + stride * h;
    if (total > 0xFFFFFFFFull)
        throw std::length_error("bitmap too large to save");

    std::vector<unsigned char> file(static_cast<std::size_t>(total), 0);
    unsigned char* p = file.data();
    p[0] = 'B';
    p[1] = 'M';
    Put32(p + 2, static_cast<std::uint32_t>(total));
    Put32(p + 10, HeaderSize);
    Put32(p + 14, 40);
    Put32(p + 18, static_cast<std::uint32_t>(w));
    Put32(p + 22, static_cast<std::uint32_t>(h));  // positive: rows bottom-up
    Put16(p + 26, 1);
    Put16(p + 28, 24);
    Put32(p + 34, static_cast<std::uint32_t>(stride * h));
    Put32(p + 38, PixelsPerMetre96Dpi);
    Put32(p + 42, PixelsPerMetre96Dpi);
    // Format_BGR888 rows are already the bitmap's byte order; only the row
    // order flips. The padding bytes stay zero.
    for (std::uint64_t y = 0; y < h; ++y)
        std::memcpy(p + HeaderSize + stride * (h - 1 - y), image.constScanLine(static_cast<int>(y)),
                    static_cast<std::size_t>(w * 3));
    return file;
}

void SaveBmp24(const QImage& image, const std::string& path)
{
    const std::vector<unsigned char> bytes = EncodeBmp24(image);
    // The wallpaper is made again at the next change, so the rename's
    // atomicity is what matters, not forcing the data to disk.
    platform::ReplaceFile(path, bytes.data(), bytes.size(), platform::TDurability::Atomic);
}

}  // namespace tokinoe
