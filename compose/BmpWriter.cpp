#include "compose/BmpWriter.h"

#include "picture/BmpRows.h"

namespace tokinoe {

namespace {

QImage As24Bit(const QImage& source)
{
    return source.format() == QImage::Format_BGR888 ? source
                                                     : source.convertToFormat(QImage::Format_BGR888);
}

}  // namespace

std::vector<unsigned char> EncodeBmp24(const QImage& source)
{
    const QImage image = As24Bit(source);
    return EncodeBmp24(image.constBits(), image.width(), image.height(), image.bytesPerLine());
}

void SaveBmp24(const QImage& source, const std::string& path)
{
    const QImage image = As24Bit(source);
    SaveBmp24(image.constBits(), image.width(), image.height(), image.bytesPerLine(), path);
}

}  // namespace tokinoe
