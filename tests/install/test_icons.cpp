// The icon theme's pictures: every bitmap at its size, and the scalable
// icon drawing the same picture as they do.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdlib>

namespace {

QImage Bitmap(int size)
{
    return QImage(QString(TOKINOE_ICON_DIR "%1x%1/apps/tokinoe.png").arg(size))
        .convertToFormat(QImage::Format_ARGB32);
}

int Distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
           std::abs(qBlue(a) - qBlue(b)) + std::abs(qAlpha(a) - qAlpha(b));
}

}  // namespace

TEST(Icons, BitmapsAtEveryThemeSizeAndTheScalableIconShowOnePicture)
{
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QImage icon = Bitmap(size);
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
        // Transparent corners around an opaque picture.
        if (!icon.isNull()) {
            EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << size;
            EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255) << size;
        }
    }

    QSvgRenderer svg(QStringLiteral(TOKINOE_ICON_DIR "scalable/apps/tokinoe.svg"));
    ASSERT_TRUE(svg.isValid());
    EXPECT_EQ(svg.viewBox(), QRect(0, 0, 64, 64));
    QImage drawn(64, 64, QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    {
        QPainter p(&drawn);
        svg.render(&p);
    }
    // Edges may be smoothed a little differently; the picture may not.
    const QImage bitmap = Bitmap(64);
    int differing = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (Distance(drawn.pixel(x, y), bitmap.pixel(x, y)) > 48)
                ++differing;
    EXPECT_LT(differing, 64 * 64 / 50) << "pixels that differ";
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
