// Uncompressed 24-bit Windows bitmaps from rows in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tokinoe {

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
