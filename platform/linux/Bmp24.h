// Reader of the one bitmap layout the composer writes: uncompressed 24-bit
// BMP, rows stored bottom-up, a 14-byte file header and a 40-byte info header.
#pragma once

#include "platform/Result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tokinoe::platform {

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

}  // namespace tokinoe::platform
