#include "compose/PictureLoader.h"

#include "picture/Resample.h"

#include <QImageReader>
#include <QString>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include <png.h>

namespace tokinoe {

namespace {

[[noreturn]] void Fail(const std::string& path, const QString& reason)
{
    FailPicture(path, reason.toStdString());
}

void CheckDecodeBudget(const std::string& path, long long width, long long height,
                       long long bytesPerPixel, const QString& kind)
{
    tokinoe::CheckDecodeBudget(path, width, height, bytesPerPixel, kind.toStdString());
}

// A new 24-bit picture for a decoder to fill; a null one when there is no memory for it.
TPictureAllocator ImageAllocator(QImage& image)
{
    return [&image](int width, int height) {
        image = QImage(width, height, QImage::Format_BGR888);
        return TPixelRows{image.isNull() ? nullptr : image.bits(), image.bytesPerLine()};
    };
}

QImage LoadRows(const std::string& path, int minWidth, int minHeight)
{
    QImage image;
    TRowPicture(path, minWidth, minHeight).Decode(ImageAllocator(image));
    return image;
}

// ------------------------------------------------------------------------ PNG

// libpng directly rather than through Qt: its errors come back as our
// message (Qt leaves them to libpng, which prints its own line on stderr),
// and rows land in the picture without a second copy. Colours are taken as
// stored, without gamma correction, as Qt's reader also does.
struct TPngReader {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    std::jmp_buf Jump;
    char Message[200] = "";
    const std::uint8_t* Data = nullptr;
    std::size_t Size = 0;
    std::size_t At = 0;

    ~TPngReader() { png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr); }
};

extern "C" {
static void PngError(png_structp png, png_const_charp message)
{
    auto* reader = static_cast<TPngReader*>(png_get_error_ptr(png));
    std::snprintf(reader->Message, sizeof reader->Message, "%s", message);
    std::longjmp(reader->Jump, 1);
}

// Warnings are about things libpng repairs or ignores (a bad ancillary
// chunk, say): the picture is still good.
static void PngWarning(png_structp, png_const_charp) {}

static void PngRead(png_structp png, png_bytep out, png_size_t length)
{
    auto* reader = static_cast<TPngReader*>(png_get_io_ptr(png));
    if (length > reader->Size - reader->At)
        png_error(png, "ファイルが途中で切れています");
    std::memcpy(out, reader->Data + reader->At, length);
    reader->At += length;
}
}

// The steps below call libpng under setjmp; each returns false after a jump.

bool PngReadHeader(TPngReader* r)
{
    if (setjmp(r->Jump))
        return false;
    png_set_read_fn(r->Png, r, PngRead);
    // Above our own limits, so that ours give the message.
    png_set_user_limits(r->Png, 0x7FFFFFFF, 0x7FFFFFFF);
    // Only the pixels and their transparency are drawn: every other
    // ancillary chunk (text, profiles, ...) is skipped unread. libpng would
    // otherwise allocate, and clear, whatever length a text chunk declares
    // before finding that the file is far shorter.
    png_set_keep_unknown_chunks(r->Png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(r->Png, r->Info);
    return true;
}

// After the sides are checked: the row buffers grow with the width.
bool PngSetOutput(TPngReader* r, bool* alpha)
{
    if (setjmp(r->Jump))
        return false;
    const int colour = png_get_color_type(r->Png, r->Info);
    *alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(r->Png, r->Info, PNG_INFO_tRNS);
    // Everything to 8-bit blue, green, red (and alpha), as Qt's formats hold them.
    png_set_expand(r->Png);
    png_set_scale_16(r->Png);
    png_set_gray_to_rgb(r->Png);
    png_set_bgr(r->Png);
    if (!*alpha)
        png_set_strip_alpha(r->Png);
    png_set_interlace_handling(r->Png);
    png_read_update_info(r->Png, r->Info);
    return true;
}

bool PngReadRows(TPngReader* r, png_bytepp rows)
{
    if (setjmp(r->Jump))
        return false;
    png_read_image(r->Png, rows);
    png_read_end(r->Png, nullptr);
    return true;
}

QImage LoadPng(const std::string& path)
{
    const TPictureBytes file(path);
    TPngReader r;
    r.Data = file.Data();
    r.Size = file.Size();
    static constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (r.Size < 8 || std::memcmp(r.Data, Signature, 8) != 0)
        Fail(path, QStringLiteral("PNG ファイルではありません"));
    r.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, PngError, PngWarning);
    if (r.Png)
        r.Info = png_create_info_struct(r.Png);
    if (!r.Png || !r.Info)
        Fail(path, QStringLiteral("PNG の読み込みを始められません"));
    auto failPng = [&]() {
        Fail(path, QStringLiteral("PNG として読めないか、データが壊れています (%1)").arg(QString::fromUtf8(r.Message)));
    };
    if (!PngReadHeader(&r))
        failPng();
    const long long width = png_get_image_width(r.Png, r.Info);
    const long long height = png_get_image_height(r.Png, r.Info);
    CheckPictureSize(path, width, height);
    bool alpha = false;
    if (!PngSetOutput(&r, &alpha))
        failPng();
    // A picture with transparency is 32 bits a pixel, and is laid on the
    // background as a 24-bit copy when it is drawn.
    if (alpha)
        CheckDecodeBudget(path, width, height, 4 + 3, QStringLiteral("透過 PNG"));
    QImage image(int(width), int(height), alpha ? QImage::Format_ARGB32 : QImage::Format_BGR888);
    if (image.isNull())
        Fail(path, QStringLiteral("画像のためのメモリを確保できません (%1×%2 ピクセル)").arg(width).arg(height));
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < int(height); ++y)
        rows[std::size_t(y)] = image.scanLine(y);
    if (!PngReadRows(&r, rows.data()))
        failPng();
    if (alpha)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

// ------------------------------------------------------------ Qt's image plugins

// The sides a GIF or WebP file declares, read from its header before
// any decoder sees it: Qt's readers allocate what the header asks for (a GIF
// of a few bytes can ask for a gigabyte), and not all of them report that
// size beforehand. Zero sides mean the header could not be read.
struct TDeclaredSize {
    long long Width = 0;
    long long Height = 0;
    // The most pixels the file's data can paint, and the size of that data;
    // -1 where the kind is not measured so.
    long long Paintable = -1;
    std::size_t DataBytes = 0;
};

std::uint32_t Le16(const std::uint8_t* p) { return p[0] | p[1] << 8; }
std::uint32_t Le24(const std::uint8_t* p) { return Le16(p) | std::uint32_t(p[2]) << 16; }
// The logical screen, grown to hold the first frame: Qt draws the first
// frame into a picture of the screen's size, and a frame that reaches past
// the screen makes it larger.
TDeclaredSize GifSize(const std::uint8_t* data, std::size_t size)
{
    if (size < 13 || (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0))
        return {};
    TDeclaredSize screen{Le16(data + 6), Le16(data + 8)};
    std::size_t at = 13;
    if (data[10] & 0x80)
        at += 3u << ((data[10] & 7) + 1);
    while (at < size) {
        const std::uint8_t block = data[at];
        if (block == 0x2C) {
            if (size - at < 10)
                return {};
            const std::uint32_t left = Le16(data + at + 1), top = Le16(data + at + 3);
            const std::uint32_t width = Le16(data + at + 5), height = Le16(data + at + 7);
            screen.Width = std::max<long long>(screen.Width, left + width);
            screen.Height = std::max<long long>(screen.Height, top + height);
            // The frame's pixels are all that is painted; Qt fills the rest
            // of the screen. Its LZW data follows the local colour table
            // and the code size, in sub-blocks until an empty one.
            std::size_t lzw = at + 10;
            if (data[at + 9] & 0x80)
                lzw += 3u << ((data[at + 9] & 7) + 1);
            ++lzw;
            std::size_t bytes = 0;
            while (lzw < size && data[lzw] != 0) {
                const std::size_t n = std::min<std::size_t>(data[lzw], size - lzw - 1);
                bytes += n;
                lzw += n + 1;
            }
            // A code of n bits stands for at most 2^n pixels (the table
            // holds no longer run), so 12-bit codes paint the most per bit.
            screen.Paintable =
                std::min<long long>(1LL * width * height, 4096LL * 8 * static_cast<long long>(bytes) / 12);
            screen.DataBytes = bytes;
            return screen;
        }
        if (block != 0x21 || size - at < 2)
            break;
        // An extension: its label, then sub-blocks until an empty one.
        at += 2;
        while (at < size && data[at] != 0)
            at += std::size_t(data[at]) + 1;
        ++at;
    }
    // No frame at all: the reader fails on it, after allocating nothing
    // larger than the screen.
    return screen;
}

TDeclaredSize WebpSize(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t BodyAt = 20;  // "RIFF", size, "WEBP", the first chunk's type and size
    if (size < BodyAt || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0)
        return {};
    const std::uint8_t* chunk = data + 12;
    const std::uint8_t* body = data + BodyAt;
    const std::size_t bodySize = size - BodyAt;
    if (std::memcmp(chunk, "VP8X", 4) == 0 && bodySize >= 10)  // the canvas, less one, in 24 bits each
        return {Le24(body + 4) + 1LL, Le24(body + 7) + 1LL};
    if (std::memcmp(chunk, "VP8L", 4) == 0 && bodySize >= 5) {  // signature 0x2F, then 14 bits each, less one
        if (body[0] != 0x2F)
            return {};
        const std::uint32_t bits = Le16(body + 1) | std::uint32_t(Le16(body + 3)) << 16;
        return {(bits & 0x3FFF) + 1LL, ((bits >> 14) & 0x3FFF) + 1LL};
    }
    if (std::memcmp(chunk, "VP8 ", 4) == 0 && bodySize >= 10) {  // frame tag, start code, then 14 bits each
        if (body[3] != 0x9D || body[4] != 0x01 || body[5] != 0x2A)
            return {};
        return {Le16(body + 6) & 0x3FFF, Le16(body + 8) & 0x3FFF};
    }
    return {};
}

// Qt's readers report their own messages as Qt warnings; while a picture is read on this thread they are collected into
// the error instead of reaching stderr as lines of their own.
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

QImage LoadWithQt(const std::string& path, const char* format,
                  TDeclaredSize (*measure)(const std::uint8_t*, std::size_t))
{
    // Qt's own cap (in MB) must not bind before ours does: a picture at our
    // limit needs 1 GB at 32 bits per pixel.
    static const bool limitSet = [] {
        QImageReader::setAllocationLimit(int(MaxPicturePixels * 4 / (1024 * 1024)));
        return true;
    }();
    (void)limitSet;
    const QString name = QString::fromUtf8(path.data(), qsizetype(path.size()));
    {
        const TPictureBytes file(path);
        const TDeclaredSize declared = measure(file.Data(), file.Size());
        if (declared.Width <= 0 || declared.Height <= 0)
            Fail(path, QStringLiteral("%1 として読めません (ヘッダーが壊れているか、画像の大きさがありません)")
                           .arg(QString::fromLatin1(format).toUpper()));
        CheckPictureSize(path, declared.Width, declared.Height);
        // Qt decodes to 32 bits a pixel, and turning that into our 24 bits
        // takes a second picture for a moment.
        CheckDecodeBudget(path, declared.Width, declared.Height, 4 + 3, QString::fromLatin1(format).toUpper());
        if (declared.Paintable >= 0)
            CheckPaintable(path, declared.Width, declared.Height, declared.Paintable, declared.DataBytes);
    }
    QImageReader reader(name, format);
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
        Fail(path, QStringLiteral("%1 として読めません (%2)")
                       .arg(QString::fromLatin1(format).toUpper(), reason));
    }
    CheckPictureSize(path, image.width(), image.height());
    // In place where Qt can, so a large picture is not held twice.
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_BGR888);
    return image;
}

QImage Load(const std::string& path, int minWidth, int minHeight)
{
    switch (PictureKindOf(path)) {
    case TPictureKind::Jpeg:
    case TPictureKind::Bmp: return LoadRows(path, minWidth, minHeight);
    case TPictureKind::Png: return LoadPng(path);
    case TPictureKind::Gif: return LoadWithQt(path, "gif", GifSize);
    case TPictureKind::Webp: return LoadWithQt(path, "webp", WebpSize);
    case TPictureKind::Unknown: break;
    }
    Fail(path, QStringLiteral("対応していない種類のファイルです (読めるのは .bmp .jpg .jpeg .png "
                              ".gif .webp)"));
}

}  // namespace

struct TPictureReader::TImpl {
    std::unique_ptr<TRowPicture> Rows;  // a JPEG or BMP
    QImage Whole;                       // another kind, loaded at once
    bool Used = false;
};

TPictureReader::TPictureReader(const std::string& path, int minWidth, int minHeight)
    : Impl_(std::make_unique<TImpl>())
{
    TImpl& s = *Impl_;
    const bool whole = minWidth < 0 || minHeight < 0;
    if (TRowPicture::Reads(PictureKindOf(path)))
        s.Rows = std::make_unique<TRowPicture>(path, minWidth, minHeight);
    else
        s.Whole = tokinoe::Load(path, whole ? -1 : minWidth, whole ? -1 : minHeight);
}

TPictureReader::~TPictureReader() = default;

bool TPictureReader::Streams() const
{
    return Impl_->Rows && Impl_->Rows->Streams();
}

QSize TPictureReader::Size() const
{
    const TImpl& s = *Impl_;
    return s.Rows ? QSize(s.Rows->Width(), s.Rows->Height()) : s.Whole.size();
}

QImage TPictureReader::Load()
{
    TImpl& s = *Impl_;
    if (s.Rows) {
        QImage image;
        s.Rows->Decode(ImageAllocator(image));
        return image;
    }
    if (s.Used)
        throw std::logic_error("TPictureReader: the picture was already read");
    s.Used = true;
    return std::move(s.Whole);
}

void TPictureReader::ResampleInto(std::uint8_t* target, int targetWidth, int targetHeight,
                                  std::ptrdiff_t targetStride)
{
    TImpl& s = *Impl_;
    if (s.Rows) {
        s.Rows->ResampleInto(target, targetWidth, targetHeight, targetStride);
        return;
    }
    const QImage picture = Load();
    const QImage bgr = picture.format() == QImage::Format_BGR888
                           ? picture
                           : picture.convertToFormat(QImage::Format_BGR888);
    if (bgr.isNull())
        throw std::bad_alloc();
    ResampleRows(bgr.constBits(), bgr.width(), bgr.height(), bgr.bytesPerLine(), target,
                 targetWidth, targetHeight, targetStride);
}

QImage LoadPicture(const std::string& path)
{
    return Load(path, -1, -1);
}

QImage LoadPictureScaled(const std::string& path, int minWidth, int minHeight)
{
    return Load(path, std::max(minWidth, 0), std::max(minHeight, 0));
}

}  // namespace tokinoe
