// Writes small 24-bit bottom-up BMP files, as the composer does, for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tokinoe::test {

struct TRgb {
    std::uint8_t R, G, B;
    bool operator==(const TRgb&) const = default;
};

// `pixel(x, y)` gives the colour at column x of row y counted from the top.
inline std::string Bmp24(int width, int height, const std::function<TRgb(int, int)>& pixel)
{
    const int stride = (width * 3 + 3) & ~3;
    const std::uint32_t fileSize = 54 + static_cast<std::uint32_t>(stride * height);
    std::string b(fileSize, '\0');
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, fileSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    b[26] = 1;
    b[28] = 24;
    put32(34, static_cast<std::uint32_t>(stride * height));
    for (int y = 0; y < height; ++y) {
        const std::size_t row = 54 + static_cast<std::size_t>(stride) * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const TRgb c = pixel(x, y);
            b[row + 3 * x] = static_cast<char>(c.B);
            b[row + 3 * x + 1] = static_cast<char>(c.G);
            b[row + 3 * x + 2] = static_cast<char>(c.R);
        }
    }
    return b;
}

}  // namespace tokinoe::test
