// Writes small PNG files for tests without any library: 8-bit RGBA, no
// interlace, the image data in stored (uncompressed) deflate blocks.
#pragma once

#include "PictureFixtures.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

namespace tokinoe::test {

namespace png_detail {

inline std::uint32_t Crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

inline void PutBig32(std::string& s, std::uint32_t v)
{
    s += {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}

inline std::string Chunk(const char* type, const std::string& data)
{
    std::string body = std::string(type, 4) + data;
    std::string chunk;
    PutBig32(chunk, std::uint32_t(data.size()));
    chunk += body;
    PutBig32(chunk, Crc32(body));
    return chunk;
}

// A zlib stream of stored blocks (at most 65535 bytes each).
inline std::string Stored(const std::string& raw)
{
    std::string z = {char(0x78), char(0x01)};
    std::size_t at = 0;
    do {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        z += char(last ? 1 : 0);
        z += {char(n & 0xFF), char(n >> 8), char(~n & 0xFF), char((~n >> 8) & 0xFF)};
        z += raw.substr(at, n);
        at += n;
    } while (at < raw.size());
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    PutBig32(z, b << 16 | a);
    return z;
}

}  // namespace png_detail

// `pixel(x, y)` gives the straight (not premultiplied) colour and alpha at
// column x of row y counted from the top.
inline std::string PngRgba(int width, int height, const std::function<TColor(int, int)>& pixel)
{
    using namespace png_detail;
    std::string header;
    PutBig32(header, std::uint32_t(width));
    PutBig32(header, std::uint32_t(height));
    header += {char(8), char(6), char(0), char(0), char(0)};  // 8 bits, RGBA
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += char(0);  // no filter
        for (int x = 0; x < width; ++x) {
            const TColor c = pixel(x, y);
            raw += {char(c.R), char(c.G), char(c.B), char(c.A)};
        }
    }
    return std::string("\x89PNG\r\n\x1A\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", Stored(raw)) +
           Chunk("IEND", {});
}

}  // namespace tokinoe::test
