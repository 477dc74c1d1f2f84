/*
 * Reads a bitmap from disk and turns its bottom-up, padded rows into packed rows from the top.
 * TBmp24Rows::Open checks the header and the file's length and keeps the descriptor and the size;
 * Read then fetches a band of rows through that descriptor, in pieces held in Chunk_. ReadBmp24
 * does both for the whole picture. Read takes its arguments as given, so a caller must have opened
 * the file with success and keep top and count within Height().
 */
#include "platform/linux/Bmp24.h"

#include "platform/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
// With both sides within this, stride times height is at most 98304 * 32767 = 3221127168, which
// fits even 32 bits.
constexpr std::int32_t MaxSide = 32767;
// Refused before any pixel memory is taken: far beyond any screen.
constexpr std::size_t MaxPixelBytes = std::size_t{512} << 20;
}  // namespace BmpLayout

// The bytes are widened to unsigned before the shift, so a top byte of 0x80 or more does not run
// into the sign of an int. The vector must reach at + 3, which Open ensures by its length check.
// 36 00 00 00 gives 54.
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

TBmp24Rows::~TBmp24Rows()
{
    if (Fd_ >= 0)
        ::close(Fd_);
}

TResult TBmp24Rows::Open(const std::string& path)
{
    using namespace BmpLayout;
    Path_ = path;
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
    // Read counts on the pixels starting right at byte 54, so a gap or a palette before them is
    // refused.
    if (ReadLe32(bytes, PixelOffsetAt) != HeaderSize)
        return refuse("pixels at offset " + std::to_string(ReadLe32(bytes, PixelOffsetAt)));
    if (ReadLe16(bytes, PlanesAt) != 1)
        return refuse("planes " + std::to_string(ReadLe16(bytes, PlanesAt)));
    if (ReadLe16(bytes, BitCountAt) != 24)
        return refuse(std::to_string(ReadLe16(bytes, BitCountAt)) + " bits per pixel");
    if (ReadLe32(bytes, CompressionAt) != 0)
        return refuse("compression " + std::to_string(ReadLe32(bytes, CompressionAt)));
    // Taken as signed, since a negative height marks top-down rows: 0xFFFFFC00 becomes -1024.
    const auto width = static_cast<std::int32_t>(ReadLe32(bytes, WidthAt));
    const auto height = static_cast<std::int32_t>(ReadLe32(bytes, HeightAt));
    if (height < 0)
        return refuse("rows stored top-down");
    if (width < 1 || height < 1 || width > MaxSide || height > MaxSide)
        return refuse("size " + std::to_string(width) + "x" + std::to_string(height));
    // Stored rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and a stride of 16.
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    const std::size_t pixelBytes = stride * static_cast<std::size_t>(height);
    if (pixelBytes > MaxPixelBytes)
        return refuse("too large");

    Fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (Fd_ < 0 || ::fstat(Fd_, &st) != 0)
        return TResult::Failure(std::system_error(errno, std::generic_category(), path).what());
    // A 1920x1080 picture needs 54 + 5760 * 1080 = 6220854 bytes; a longer file passes, its tail
    // unread.
    if (static_cast<std::uint64_t>(st.st_size) < HeaderSize + pixelBytes)
        return refuse("file ends inside the pixels");
    // Set only once every check has passed.
    Width_ = width;
    Height_ = height;
    return TResult::Success();
}

TResult TBmp24Rows::Read(int top, int count, std::uint8_t* out)
{
    using namespace BmpLayout;
    const std::size_t rowBytes = static_cast<std::size_t>(Width_) * 3;
    const std::size_t stride = (rowBytes + 3) & ~std::size_t{3};
    // Rows from the top are stored from the bottom: [top, top + count)
    // are stored rows [height - top - count, height - top), read in pieces.
    const int chunkRows = static_cast<int>(std::max<std::size_t>(1, (std::size_t{256} << 10) / stride));
    // A piece is up to 256 KiB of whole rows, 45 of them at 1920 pixels wide, and no more than the
    // band holds.
    Chunk_.resize(static_cast<std::size_t>(std::min(chunkRows, count)) * stride);
    for (int done = 0; done < count;) {
        const int rows = std::min(chunkRows, count - done);
        // The lowest `rows` of those still to read.
        const std::size_t firstStored = static_cast<std::size_t>(Height_ - top - count + done);
        const std::size_t want = static_cast<std::size_t>(rows) * stride;
        for (std::size_t got = 0; got < want;) {
            // pread may return fewer bytes than asked, so the loop goes on from got.
            const ssize_t n = ::pread(Fd_, Chunk_.data() + got, want - got,
                                      static_cast<off_t>(HeaderSize + firstStored * stride + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return TResult::Failure(std::system_error(errno, std::generic_category(), Path_).what());
            // Open found the file long enough, so an end here means that it has shrunk since.
            if (n == 0)
                return TResult::Failure(Path_ + ": not an uncompressed bottom-up 24-bit BMP (file ends inside the pixels)");
            got += static_cast<std::size_t>(n);
        }
        // Stored row firstStored + r is row height - 1 - firstStored - r from the top.
        for (int r = 0; r < rows; ++r) {
            // With Height_ 10, top 2 and count 3, stored rows 5, 6 and 7 are read; row 5 is y = 4
            // and lands in the last of the three output rows.
            const std::size_t y = static_cast<std::size_t>(Height_) - 1 - firstStored - static_cast<std::size_t>(r);
            std::copy(Chunk_.data() + static_cast<std::size_t>(r) * stride,
                      Chunk_.data() + static_cast<std::size_t>(r) * stride + rowBytes,
                      out + (y - static_cast<std::size_t>(top)) * rowBytes);
        }
        done += rows;
    }
    return TResult::Success();
}

// A failed Open leaves image as it was; a failed Read leaves it sized but perhaps not wholly
// filled.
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
