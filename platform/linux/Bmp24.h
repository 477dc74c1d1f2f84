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

// The same file read a band of rows at a time, so that a caller converting
// it need not hold the whole picture.
class TBmp24Rows {
public:
    TBmp24Rows() = default;
    ~TBmp24Rows();
    TBmp24Rows(const TBmp24Rows&) = delete;
    TBmp24Rows& operator=(const TBmp24Rows&) = delete;

    // Opens `path` and checks its header as ReadBmp24 does.
    TResult Open(const std::string& path);
    int Width() const { return Width_; }
    int Height() const { return Height_; }
    // Rows [top, top + count) from the top, packed (Width * 3 bytes each,
    // blue, green, red) into `out`, which must hold count * Width * 3 bytes.
    TResult Read(int top, int count, std::uint8_t* out);

private:
    std::string Path_;
    int Fd_ = -1;
    int Width_ = 0;
    int Height_ = 0;
    std::vector<std::uint8_t> Chunk_;
};

}  // namespace tokinoe::platform
