// The composition's pictures as 24-bit BMP files, in the layout that
// platform/Bmp24.h writes from plain rows.
#pragma once

#include "picture/Picture.h"

#include <string>
#include <vector>

namespace tokinoe {

// The bytes of a bottom-up 24-bit BMP file of the 24-bit picture. Throws
// std::invalid_argument for a picture of another format.
std::vector<unsigned char> EncodeBmp24(const TPicture& picture);

// Writes the 24-bit picture as a BMP file through a temporary file that is
// renamed over `path`, so a failure leaves the previous file whole. Throws
// std::system_error naming the file.
void SaveBmp24(const TPicture& picture, const std::string& path);

}  // namespace tokinoe
