// Uncompressed 24-bit Windows bitmaps from rows in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tokinoe {

// Where things are in a bottom-up 24-bit BMP file of width x height pixels:
// the header, then the rows from the bottom one up, each padded to four
// bytes. Throws std::length_error for a file over 4 GB.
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

}  // namespace tokinoe
