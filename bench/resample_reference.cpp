// The per-pixel form of the smooth resampler as a whole program, to race
// `tokinoe-cli resample` process against process:
//     resample_reference IN WxH OUT.bmp
// The picture is read with the programs' own loader and the result written
// as they write it; between the two runs the literal transcription of the
// algorithm that the tests check the fast form against.
#include "shared/BmpWriter.h"
#include "shared/PictureLoader.h"
#include "tests/ResampleReference.h"

#include <QImage>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    int width = 0, height = 0;
    if (argc != 4 || std::sscanf(argv[2], "%dx%d", &width, &height) != 2 || width < 1 || height < 1) {
        std::fprintf(stderr, "usage: resample_reference IN WxH OUT.bmp\n");
        return 2;
    }
    try {
        const QImage picture = tokinoe::LoadPicture(argv[1]).convertToFormat(QImage::Format_BGR888);
        const auto pixels = tokinoe::test::ResampleReference(picture.constBits(), picture.width(),
                                                             picture.height(), picture.bytesPerLine(),
                                                             width, height);
        QImage result(width, height, QImage::Format_BGR888);
        for (int y = 0; y < height; ++y)
            std::memcpy(result.scanLine(y), pixels.data() + std::size_t(y) * 3 * std::size_t(width),
                        3 * std::size_t(width));
        tokinoe::SaveBmp24(result, argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "resample_reference: %s\n", e.what());
        return 1;
    }
    return 0;
}
