// Screenshots as the tests read them: ImageMagick's or grim's binary PPM.
#pragma once

#include "platform/linux/Process.h"

#include <cstddef>
#include <iterator>
#include <sstream>
#include <string>

namespace tokinoe::test {

struct TRgbShot {
    int Width = 0, Height = 0;
    std::string Rgb;
    // The colour at x, y as 0xRRGGBB; -1 outside.
    long At(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= Width || y >= Height)
            return -1;
        const std::size_t i = (static_cast<std::size_t>(y) * Width + x) * 3;
        return (static_cast<unsigned char>(Rgb[i]) << 16) |
               (static_cast<unsigned char>(Rgb[i + 1]) << 8) | static_cast<unsigned char>(Rgb[i + 2]);
    }
};

// A binary PPM (P6, 8 bits) as the screenshot tools write it.
inline TRgbShot ParsePpm(const std::string& ppm)
{
    std::istringstream in(ppm);
    std::string magic;
    int maxValue = 0;
    TRgbShot shot;
    in >> magic >> shot.Width >> shot.Height >> maxValue;
    in.get();
    shot.Rgb.assign(std::istreambuf_iterator<char>(in), {});
    if (magic != "P6" || maxValue != 255 ||
        shot.Rgb.size() != static_cast<std::size_t>(shot.Width) * shot.Height * 3)
        return {};
    return shot;
}

// What the root window of `display` shows; empty when it cannot be read.
inline TRgbShot RootScreenshot(const std::string& display)
{
    std::string ppm;
    if (!platform::RunCommand({"import", "-display", display, "-window", "root", "-depth", "8",
                               "ppm:-"},
                              &ppm))
        return {};
    return ParsePpm(ppm);
}

}  // namespace tokinoe::test
