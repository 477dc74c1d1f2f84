#include "platform/Bmp24.h"

#include "platform/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace tokinoe::platform {

namespace {

// The layout's fields, little-endian, at their offsets in the file.
namespace Bmp24Format {
constexpr std::size_t HeaderSize = 54;     // file header 14 + info header 40
constexpr std::size_t FileSizeAt = 2;      // uint32
constexpr std::size_t PixelOffsetAt = 10;  // uint32
constexpr std::size_t InfoSizeAt = 14;     // uint32
constexpr std::size_t WidthAt = 18;        // int32
constexpr std::size_t HeightAt = 22;       // int32, > 0 = bottom-up
constexpr std::size_t PlanesAt = 26;       // uint16
constexpr std::size_t BitCountAt = 28;     // uint16
constexpr std::size_t CompressionAt = 30;  // uint32, 0 = none
constexpr std::size_t ImageSizeAt = 34;    // uint32
constexpr std::size_t XPixelsPerMetreAt = 38;
constexpr std::size_t YPixelsPerMetreAt = 42;
constexpr std::uint32_t InfoSize = 40;
constexpr std::uint32_t PixelsPerMetre96Dpi = 3780;
// What the reader takes: refused before any pixel memory is taken, far
// beyond any screen.
constexpr std::int32_t MaxSide = 32767;
constexpr std::size_t MaxPixelBytes = std::size_t{512} << 20;
}  // namespace Bmp24Format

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

std::uint32_t ReadLe32(const std::vector<unsigned char>& b, std::size_t at)
{
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

std::uint16_t ReadLe16(const std::vector<unsigned char>& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Each row padded to four bytes.
std::uint64_t StrideOf(std::uint64_t width)
{
    return (width * 3 + 3) & ~std::uint64_t(3);
}

struct TLayout {
    std::uint64_t Width, Height, Stride, FileSize;
};

TLayout LayoutOf(int width, int height)
{
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    const std::uint64_t stride = StrideOf(w);
    const std::uint64_t total = Bmp24Format::HeaderSize + stride * h;
    if (total > 0xFFFFFFFFull)
        throw std::length_error("bitmap too large to save");
    return {w, h, stride, total};
}

void WriteHeader(unsigned char* p, const TLayout& l)
{
    using namespace Bmp24Format;
    std::memset(p, 0, HeaderSize);
    p[0] = 'B';
    p[1] = 'M';
    Put32(p + FileSizeAt, static_cast<std::uint32_t>(l.FileSize));
    Put32(p + PixelOffsetAt, HeaderSize);
    Put32(p + InfoSizeAt, InfoSize);
    Put32(p + WidthAt, static_cast<std::uint32_t>(l.Width));
    Put32(p + HeightAt, static_cast<std::uint32_t>(l.Height));  // positive: rows bottom-up
    Put16(p + PlanesAt, 1);
    Put16(p + BitCountAt, 24);
    Put32(p + ImageSizeAt, static_cast<std::uint32_t>(l.Stride * l.Height));
    Put32(p + XPixelsPerMetreAt, PixelsPerMetre96Dpi);
    Put32(p + YPixelsPerMetreAt, PixelsPerMetre96Dpi);
}

std::filesystem::path PathOf(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

TResult FileFailure(const std::string& path)
{
    return TResult::Failure(std::system_error(errno, std::generic_category(), path).what());
}

}  // namespace

// --- Writing ----------------------------------------------------------------

TBmp24Layout Bmp24Layout(int width, int height)
{
    const TLayout l = LayoutOf(width, height);
    return {Bmp24Format::HeaderSize, static_cast<std::size_t>(l.Stride),
            static_cast<std::size_t>(l.FileSize)};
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
        std::memcpy(file.data() + Bmp24Format::HeaderSize + l.Stride * (l.Height - 1 - y),
                    rows + stride * static_cast<std::ptrdiff_t>(y), static_cast<std::size_t>(l.Width * 3));
    return file;
}

void SaveBmp24(const std::uint8_t* rows, int width, int height, std::ptrdiff_t stride,
               const std::string& path)
{
    const TLayout l = LayoutOf(width, height);
    // The wallpaper is made again at the next change, so the rename's
    // atomicity is what matters, not forcing the data to disk.
    constexpr auto durability = TDurability::Atomic;
    if (l.Stride != l.Width * 3) {
        // Rows with padding: the picture's own padding bytes are undefined, so
        // the file is assembled with zeros there.
        const std::vector<unsigned char> bytes = EncodeBmp24(rows, width, height, stride);
        WriteFileAtomically(path, bytes.data(), bytes.size(), durability);
        return;
    }
    // Without padding each row goes to the file straight from memory,
    // bottom row first, with no copy of the whole bitmap.
    unsigned char header[Bmp24Format::HeaderSize];
    WriteHeader(header, l);
    std::vector<TConstBuffer> parts;
    parts.reserve(static_cast<std::size_t>(l.Height) + 1);
    parts.push_back({header, Bmp24Format::HeaderSize});
    for (std::uint64_t y = l.Height; y-- > 0;)
        parts.push_back({rows + stride * static_cast<std::ptrdiff_t>(y), static_cast<std::size_t>(l.Stride)});
    WriteFileAtomically(path, parts, durability);
}

// --- Reading ----------------------------------------------------------------

TResult TBmp24Rows::Open(const std::string& path)
{
    using namespace Bmp24Format;
    Path_ = path;
    const auto refuse = [&](const std::string& why) {
        return TResult::Failure(path + ": not an uncompressed bottom-up 24-bit BMP (" + why + ")");
    };
    // Read through the file layer first: a device or a FIFO is refused
    // there, never waited on.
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
    const std::size_t pixelBytes =
        static_cast<std::size_t>(StrideOf(static_cast<std::uint64_t>(width))) * static_cast<std::size_t>(height);
    if (pixelBytes > MaxPixelBytes)
        return refuse("too large");

    File_.open(PathOf(path), std::ios::binary);
    if (!File_)
        return FileFailure(path);
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(PathOf(path), ec);
    if (ec)
        return TResult::Failure(std::system_error(ec, path).what());
    if (size < HeaderSize + pixelBytes)
        return refuse("file ends inside the pixels");
    Width_ = width;
    Height_ = height;
    return TResult::Success();
}

TResult TBmp24Rows::Read(int top, int count, std::uint8_t* out)
{
    using namespace Bmp24Format;
    const std::size_t rowBytes = static_cast<std::size_t>(Width_) * 3;
    const std::size_t stride = (rowBytes + 3) & ~std::size_t{3};
    // Rows from the top are stored from the bottom: [top, top + count)
    // are stored rows [height - top - count, height - top), read in pieces.
    const int chunkRows = static_cast<int>(std::max<std::size_t>(1, (std::size_t{256} << 10) / stride));
    Chunk_.resize(static_cast<std::size_t>(std::min(chunkRows, count)) * stride);
    for (int done = 0; done < count;) {
        const int rows = std::min(chunkRows, count - done);
        // The lowest `rows` of those still to read.
        const std::size_t firstStored = static_cast<std::size_t>(Height_ - top - count + done);
        const std::size_t want = static_cast<std::size_t>(rows) * stride;
        File_.clear();
        File_.seekg(static_cast<std::streamoff>(HeaderSize + firstStored * stride));
        File_.read(reinterpret_cast<char*>(Chunk_.data()), static_cast<std::streamsize>(want));
        if (static_cast<std::size_t>(File_.gcount()) != want) {
            if (File_.eof())
                return TResult::Failure(Path_ + ": not an uncompressed bottom-up 24-bit BMP (file ends inside the pixels)");
            return FileFailure(Path_);
        }
        // Stored row firstStored + r is row height - 1 - firstStored - r from the top.
        for (int r = 0; r < rows; ++r) {
            const std::size_t y = static_cast<std::size_t>(Height_) - 1 - firstStored - static_cast<std::size_t>(r);
            std::copy(Chunk_.data() + static_cast<std::size_t>(r) * stride,
                      Chunk_.data() + static_cast<std::size_t>(r) * stride + rowBytes,
                      out + (y - static_cast<std::size_t>(top)) * rowBytes);
        }
        done += rows;
    }
    return TResult::Success();
}

TResult ReadBmp24(const std::string& path, TBmp24& image)
{
    TBmp24Rows rows;
    if (TResult open = rows.Open(path); !open)
        return open;
    image.Width = rows.Width();
    image.Height = rows.Height();
    image.Bgr.resize(static_cast<std::size_t>(rows.Width()) * 3 * static_cast<std::size_t>(rows.Height()));
    return rows.Read(0, rows.Height(), image.Bgr.data());
}

}  // namespace tokinoe::platform
