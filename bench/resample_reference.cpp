// The smooth resampling worked out from its definition as a whole program,
// to race `tokinoe-cli resample` process against process:
//     resample_reference IN WxH OUT.bmp
// The picture is read with the programs' own loader and the result written
// as they write it; between the two runs the plain reference that the tests
// check the fast resampler against.
#include "picture/PictureFile.h"
#include "platform/Bmp24.h"
#include "tests/support/ResampleReference.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

// JPEGs and BMPs only: the program loads no Qt, as tokinoe-cli does not for them.
int main(int argc, char** argv)
{
    int width = 0, height = 0;
    if (argc != 4 || std::sscanf(argv[2], "%dx%d", &width, &height) != 2 || width < 1 || height < 1) {
        std::fprintf(stderr, "usage: resample_reference IN WxH OUT.bmp\n");
        return 2;
    }
    try {
        std::vector<std::uint8_t> picture;
        int pictureWidth = 0, pictureHeight = 0;
        tokinoe::TRowPicture(argv[1]).Decode([&](int w, int h) {
            pictureWidth = w;
            pictureHeight = h;
            picture.resize(std::size_t(w) * std::size_t(h) * 3);
            return tokinoe::TPixelRows{picture.data(), std::ptrdiff_t(w) * 3};
        });
        const auto pixels = tokinoe::test::ResampleReference(picture.data(), pictureWidth, pictureHeight,
                                                             std::ptrdiff_t(pictureWidth) * 3, width, height);
        tokinoe::platform::SaveBmp24(pixels.Values.data(), width, height, std::ptrdiff_t(width) * 3, argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "resample_reference: %s\n", e.what());
        return 1;
    }
    return 0;
}
