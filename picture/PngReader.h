// PNG files through libpng. Built only where libpng is (not on Windows,
// where the system's decoder reads PNGs).
#pragma once

#include "picture/Picture.h"

#include <string>

namespace tokinoe {

// A picture with transparency (an alpha channel or a tRNS chunk) comes back
// Bgra32Premultiplied, any other Bgr24. Throws TPictureError.
TPicture ReadPng(const std::string& path);

}  // namespace tokinoe
