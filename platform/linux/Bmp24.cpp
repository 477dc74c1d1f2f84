#include "platform/linux/Bmp24.h"

#include "platform/FileIo.h"

#include <algorithm>
#include <cstddef>
#include <system_error>

namespace tokinoe::platform {

namespace {

namespace BmpLayout {
constexpr std::size_t HeaderSize = 54;      // file header 14 + info header 40
constexpr std::size_t PixelOffsetAt = 10;   // uint32 little-endian
constexpr std::size_t InfoSizeAt = 14;      // uint32 little-endian
constexpr std::size_t WidthAt = 18;         // int32 little-endian
constexpr std::size_t HeightAt = 22;        // int32 little-endian, > 0 = bottom-up
constexpr std::size_t PlanesAt = 26;        // uint16 little-endian
constexpr std::size_t BitCountAt = 28;      // uint16 little-endian
constexpr std::size_t CompressionAt = 30;   // uint32 little-endian, 0 = none
constexpr std::uint32_t InfoSize = 40;
constexpr std::int32_t MaxSide = 32767;
// Refused before any pixel memory is taken: far beyond any screen.
constexpr std::size_t MaxPixelBytes = std::size_t{512} << 20;
}  // namespace BmpLayout

std::uint32_t ReadLe32(const std::vector<unsigned char>& b, std::size_t at)
{
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

std::uint16_t ReadLe16(const std::vector<unsigned char>& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

}  // namespace

TResult ReadBmp24(const std::string& path, TBmp24& image)
{
    using namespace BmpLayout;
    const auto refuse = [&](const std::string& why) {
        return TResult::Failure(path + ": not an uncompressed bottom-up 24-bit BMP (" + why + ")");
    };
    std::vector<unsigned char> bytes;
    try {
        bytes = ReadFilePrefix(path, HeaderSize);
    } catch (const std::system_error& e) {
        return TResult::Failure(e.what());
    }
    if (bytes.size() < HeaderSize)
        return refuse("file shorter than its header");
    if (bytes[0] != 'B' || bytes[1] != 'M')
        return refuse("no BM signature");
    if (ReadLe32(bytes, InfoSizeAt) != InfoSize)
        return refuse("info header of " + std::to_string(ReadLe32(bytes, InfoSizeAt)) + " bytes");
    if (ReadLe32(bytes, PixelOffsetAt) != HeaderSize)
        return refuse("pixels at offset " + std::to_string(ReadLe32(bytes, PixelOffsetAt)));
    if (ReadLe16(bytes, PlanesAt) != 1)
        return refuse("planes " + std::to_string(ReadLe16(bytes, PlanesAt)));
    if (ReadLe16(bytes, BitCountAt) != 24)
        return refuse(std::to_string(ReadLe16(bytes, BitCountAt)) + " bits per pixel");
    if (ReadLe32(bytes, CompressionAt) != 0)
        return refuse("compression " + std::to_string(ReadLe32(bytes, CompressionAt)));
    const auto width = static_cast<std::int32_t>(ReadLe32(bytes, WidthAt));
    const auto height = static_cast<std::int32_t>(ReadLe32(bytes, HeightAt));
    if (height < 0)
        return refuse("rows stored top-down");
    if (width < 1 || height < 1 || width > MaxSide || height > MaxSide)
        return refuse("size " + std::to_string(width) + "x" + std::to_string(height));

    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    const std::size_t stride = (rowBytes + 3) & ~std::size_t{3};
    const std::size_t pixelBytes = stride * static_cast<std::size_t>(height);
    if (pixelBytes > MaxPixelBytes)
        return refuse("too large");
    try {
        bytes = ReadFilePrefix(path, HeaderSize + pixelBytes);
    } catch (const std::system_error& e) {
        return TResult::Failure(e.what());
    }
    if (bytes.size() < HeaderSize + pixelBytes)
        return refuse("file ends inside the pixels");

    image.Width = width;
    image.Height = height;
    image.Bgr.resize(rowBytes * static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < height; ++y) {
        // Row y from the top is stored as row height - 1 - y from the start.
        const unsigned char* from =
            bytes.data() + HeaderSize + stride * static_cast<std::size_t>(height - 1 - y);
        std::copy(from, from + rowBytes, image.Bgr.begin() + static_cast<std::ptrdiff_t>(rowBytes * y));
    }
    return TResult::Success();
}

}  // namespace tokinoe::platform
