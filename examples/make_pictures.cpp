// Draws the sample schedule's pictures: plain 24-bit bitmaps of our own,
// gradients with a simple emblem, so the sample needs no third-party images.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Channels run 0..255 as doubles, so the blends keep their fractions until the bytes are stored.
struct Rgb {
    double R, G, B;
};

// Shifts put the low byte first, as the bitmap format wants, whatever the machine's own byte
// order.
void Put16(std::vector<unsigned char>& v, std::size_t at, unsigned x)
{
    v[at] = static_cast<unsigned char>(x);
    v[at + 1] = static_cast<unsigned char>(x >> 8);
}

void Put32(std::vector<unsigned char>& v, std::size_t at, std::uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v[at + i] = static_cast<unsigned char>(x >> (8 * i));
}

// A vertical gradient from `top` to `bottom` with a disc of `disc` colour.
void WriteBmp(const std::filesystem::path& path, int w, int h, Rgb top, Rgb bottom, Rgb disc,
              double cx, double cy, double radius)
{
    // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, and (15 + 3) with the
    // low two bits cleared gives 16.
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t(3);
    // The zero fill also supplies the row padding and the header fields not set below, among them
    // the compression field, where 0 means uncompressed.
    std::vector<unsigned char> file(54 + stride * h, 0);
    file[0] = 'B';
    file[1] = 'M';
    Put32(file, 2, static_cast<std::uint32_t>(file.size()));
    // Pixels start after the 14-byte file header and the 40-byte info header.
    Put32(file, 10, 54);
    Put32(file, 14, 40);
    Put32(file, 18, static_cast<std::uint32_t>(w));
    Put32(file, 22, static_cast<std::uint32_t>(h));
    Put16(file, 26, 1);
    Put16(file, 28, 24);
    Put32(file, 34, static_cast<std::uint32_t>(stride * h));
    for (int y = 0; y < h; ++y) {
        // Runs from 0 on the top row to 1 on the bottom one, which needs h to be at least 2.
        const double t = static_cast<double>(y) / (h - 1);
        unsigned char* row = file.data() + 54 + stride * (h - 1 - y);  // bottom-up
        for (int x = 0; x < w; ++x) {
            Rgb c{top.R + (bottom.R - top.R) * t, top.G + (bottom.G - top.G) * t,
                  top.B + (bottom.B - top.B) * t};
            // Distance to the disc's edge in pixels, negative inside. The radius scales with the
            // height alone, so the disc stays round: 0.18 of 540 is 97.2 pixels.
            const double d = std::hypot(x - cx * w, y - cy * h) - radius * h;
            if (d < 1.0) {
                // The pixel just outside the edge is blended to smooth it: d = 0.25 gives three
                // quarters disc colour.
                const double a = d < 0 ? 1.0 : 1.0 - d;
                c = {c.R + (disc.R - c.R) * a, c.G + (disc.G - c.G) * a, c.B + (disc.B - c.B) * a};
            }
            row[x * 3 + 0] = static_cast<unsigned char>(c.B);
            row[x * 3 + 1] = static_cast<unsigned char>(c.G);
            row[x * 3 + 2] = static_cast<unsigned char>(c.R);
        }
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-sample-pictures FOLDER\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    // Creates the output folder as well as its subfolder, and must come before the writes, since
    // opening a file creates no folders.
    std::filesystem::create_directories(out / "hourly");
    const int w = 960, h = 540;
    WriteBmp(out / "morning.bmp", w, h, {255, 200, 140}, {250, 120, 60}, {255, 245, 200}, 0.5, 0.8,
             0.18);
    WriteBmp(out / "month-end.bmp", w, h, {30, 30, 70}, {90, 60, 120}, {240, 240, 220}, 0.75, 0.3,
             0.12);
    WriteBmp(out / "weekend.bmp", w, h, {120, 200, 255}, {60, 170, 90}, {255, 255, 255}, 0.3, 0.3,
             0.1);
    const Rgb hues[3][2] = {{{40, 90, 160}, {20, 40, 80}},
                            {{60, 140, 90}, {20, 60, 40}},
                            {{150, 80, 150}, {60, 30, 70}}};
    // Writes 01.bmp to 03.bmp, the disc moving right from a quarter to three quarters of the
    // width: x = 240, 480, 720.
    for (int i = 0; i < 3; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%02d.bmp", i + 1);
        WriteBmp(out / "hourly" / name, w, h, hues[i][0], hues[i][1], {230, 230, 230},
                 0.25 + 0.25 * i, 0.5, 0.08);
    }
    return 0;
}
