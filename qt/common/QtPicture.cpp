#include "qt/common/QtPicture.h"

#include "picture/PictureFile.h"
#include "picture/PictureLoader.h"

#include <QImageReader>
#include <QString>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>

namespace tokinoe {

namespace {

QImage::Format ImageFormatOf(const TPicture& picture)
{
    return picture.HasAlpha() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_BGR888;
}

void ReleaseShared(void* held)
{
    delete static_cast<std::shared_ptr<const TPicture>*>(held);
}

// Qt's readers report their own messages as Qt warnings; while a picture is
// read on this thread they are collected into the error instead of reaching
// stderr as lines of their own.
thread_local QString* CollectedMessages = nullptr;
QtMessageHandler PreviousMessageHandler = nullptr;

void CollectReaderMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (CollectedMessages && type != QtFatalMsg) {
        if (!CollectedMessages->isEmpty())
            CollectedMessages->append(QStringLiteral("; "));
        CollectedMessages->append(text);
        return;
    }
    if (PreviousMessageHandler)
        PreviousMessageHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

class TCollectMessages {
public:
    TCollectMessages()
    {
        static std::once_flag installed;
        std::call_once(installed, [] { PreviousMessageHandler = qInstallMessageHandler(CollectReaderMessages); });
        CollectedMessages = &Text;
    }
    ~TCollectMessages() { CollectedMessages = nullptr; }
    TCollectMessages(const TCollectMessages&) = delete;
    TCollectMessages& operator=(const TCollectMessages&) = delete;
    QString Text;
};

// What Qt's readers give (32 bits a pixel, straight or opaque) straight into
// a new picture, converted on the way as QImage::convertTo would convert it
// (the premultiplying rounds alike, see MultiplyByAlpha): no second copy of
// a large picture in Qt's formats. Other formats go through Qt's conversion.
TPicture PictureFromDecoded(const std::string& path, QImage image)
{
    const QImage::Format format = image.format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied) {
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_BGR888);
        TPicture picture = NewPicture(path, image.width(), image.height(),
                                      image.hasAlphaChannel() ? TPixelFormat::Bgra32Premultiplied : TPixelFormat::Bgr24);
        const std::size_t bytes = static_cast<std::size_t>(picture.Width()) * picture.BytesPerPixel();
        for (int y = 0; y < picture.Height(); ++y)
            std::memcpy(picture.Row(y), image.constScanLine(y), bytes);
        return picture;
    }
    const bool alpha = format != QImage::Format_RGB32;
    TPicture picture = NewPicture(path, image.width(), image.height(),
                                  alpha ? TPixelFormat::Bgra32Premultiplied : TPixelFormat::Bgr24);
    for (int y = 0; y < picture.Height(); ++y) {
        const std::uint8_t* from = image.constScanLine(y);
        std::uint8_t* to = picture.Row(y);
        if (alpha) {
            std::memcpy(to, from, static_cast<std::size_t>(picture.Width()) * 4);
            continue;
        }
        for (int x = 0; x < picture.Width(); ++x, from += 4, to += 3)
            to[0] = from[0], to[1] = from[1], to[2] = from[2];
    }
    if (format == QImage::Format_ARGB32)
        picture.Premultiply();
    return picture;
}

}  // namespace

QImage ImageOnRows(TPicture& picture)
{
    if (picture.IsNull())
        return {};
    return QImage(picture.Bits(), picture.Width(), picture.Height(), picture.Stride(), ImageFormatOf(picture));
}

QImage ImageOf(std::shared_ptr<const TPicture> picture)
{
    if (!picture || picture->IsNull())
        return {};
    const TPicture& p = *picture;
    auto* held = new std::shared_ptr<const TPicture>(std::move(picture));
    return QImage(p.Bits(), p.Width(), p.Height(), p.Stride(), ImageFormatOf(p), ReleaseShared, held);
}

TPicture PictureFromImage(const QImage& image)
{
    if (image.isNull())
        throw std::invalid_argument("PictureFromImage: a null image");
    const bool alpha = image.hasAlphaChannel();
    const QImage::Format format = alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_BGR888;
    const QImage converted = image.format() == format ? image : image.convertToFormat(format);
    if (converted.isNull())
        throw std::bad_alloc();
    TPicture picture(converted.width(), converted.height(),
                     alpha ? TPixelFormat::Bgra32Premultiplied : TPixelFormat::Bgr24);
    const std::size_t bytes = static_cast<std::size_t>(picture.Width()) * picture.BytesPerPixel();
    for (int y = 0; y < picture.Height(); ++y)
        std::memcpy(picture.Row(y), converted.constScanLine(y), bytes);
    return picture;
}

TPicture ReadWithQt(const std::string& path, const char* format)
{
    // Qt's own cap (in MB) must not bind before ours does: a picture at our
    // limit needs 1 GB at 32 bits per pixel.
    static const bool limitSet = [] {
        QImageReader::setAllocationLimit(int(MaxPicturePixels * 4 / (1024 * 1024)));
        return true;
    }();
    (void)limitSet;
    const QString kind = QString::fromLatin1(format).toUpper();
    QImageReader reader(QString::fromUtf8(path.data(), qsizetype(path.size())), format);
    reader.setAutoDetectImageFormat(false);
    TCollectMessages messages;
    const QSize size = reader.size();
    if (size.isValid())
        CheckPictureSize(path, size.width(), size.height());
    QImage image = reader.read();
    if (image.isNull()) {
        QString reason = reader.errorString();
        if (!messages.Text.isEmpty())
            reason += QStringLiteral(": ") + messages.Text;
        FailPicture(path, QStringLiteral("%1 として読めません (%2)").arg(kind, reason).toStdString());
    }
    CheckPictureSize(path, image.width(), image.height());
    return PictureFromDecoded(path, std::move(image));
}

void RegisterQtPictureDecoders()
{
    RegisterPictureDecoder(TPictureKind::Gif, [](const std::string& path) { return ReadWithQt(path, "gif"); });
    RegisterPictureDecoder(TPictureKind::Webp, [](const std::string& path) { return ReadWithQt(path, "webp"); });
}

namespace {
// Every program that draws through Qt (and so links this file) reads GIF
// and WebP from its start, without a call of its own.
[[maybe_unused]] const bool QtDecodersRegistered = (RegisterQtPictureDecoders(), true);
}  // namespace

}  // namespace tokinoe
