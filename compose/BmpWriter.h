// Uncompressed 24-bit Windows bitmaps.
#pragma once

#include <QImage>

#include <string>
#include <vector>

namespace tokinoe {

// The bytes of a bottom-up 24-bit BMP file of the picture (any format).
std::vector<unsigned char> EncodeBmp24(const QImage& image);

// Writes the picture as a 24-bit BMP file through a temporary file that is
// renamed over `path`, so a failure leaves the previous file whole. Throws
// std::system_error naming the file.
void SaveBmp24(const QImage& image, const std::string& path);

}  // namespace tokinoe
