// Uncompressed 24-bit Windows bitmaps, the one layout the wallpaper files
// have: a 14-byte file header and a 40-byte info header, then the rows from
// the bottom one up (blue, green, red), each padded to four bytes. Written
// from rows in memory, and read back by the setters that draw the file
// themselves.
#pragma once

#include "platform/Result.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace tokinoe::platform {

// --- Writing ----------------------------------------------------------------

// Where things are in a bottom-up 24-bit BMP file of width x height pixels.
// Throws std::length_error for a file over 4 GB.
struct TBmp24Layout {
    std::size_t HeaderBytes;
    std::size_t RowBytes;
    std::size_t FileBytes;
};
TBmp24Layout Bmp24Layout(int width, int height);

// Writes that file's header into its first HeaderBytes bytes; the pixel
// rows (and their padding, which must be zero) are the caller's.
void WriteBmp24Header(std::uint8_t* file, int width, int height);

// The bytes of a bottom-up 24-bit BMP file of width x height pixels whose
// rows (blue, green, red; top row first) lie `stride` bytes apart.
std::vector<unsigned char> EncodeBmp24(const std::uint8_t* rows, int width, int height,
                                       std::ptrdiff_t stride);

// Writes those rows as a 24-bit BMP file through a temporary file that is
// renamed over `path`, so a failure leaves the previous file whole. Throws
// std::system_error naming the file.
void SaveBmp24(const std::uint8_t* rows, int width, int height, std::ptrdiff_t stride,
               const std::string& path);

// --- Reading ----------------------------------------------------------------

struct TBmp24 {
    int Width = 0;
    int Height = 0;
    // Rows from the top, Width * 3 bytes each in the order blue, green, red,
    // with no padding.
    std::vector<std::uint8_t> Bgr;
};

// Any other layout (top-down, other depths, compression, palettes, larger
// headers) is refused with a message saying what was found.
TResult ReadBmp24(const std::string& path, TBmp24& image);

// The same file read a band of rows at a time, so that a caller converting
// it need not hold the whole picture.
class TBmp24Rows {
public:
    // Opens `path` and checks its header as ReadBmp24 does.
    TResult Open(const std::string& path);
    int Width() const { return Width_; }
    int Height() const { return Height_; }
    // Rows [top, top + count) from the top, packed (Width * 3 bytes each,
    // blue, green, red) into `out`, which must hold count * Width * 3 bytes.
    TResult Read(int top, int count, std::uint8_t* out);

private:
    std::string Path_;
    std::ifstream File_;
    int Width_ = 0;
    int Height_ = 0;
    std::vector<std::uint8_t> Chunk_;
};

}  // namespace tokinoe::platform
