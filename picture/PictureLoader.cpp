/*
 * Turns a picture path into a TPicture or into resampled rows, by a route chosen from the kind its
 * extension names. A registered decoder comes first, then the PNG reader that keeps transparency,
 * then TRowPicture. The decoder table is shared by all loads and has no lock, so it must be filled
 * before loading starts. TPictureReader settles in its constructor whether it keeps a row reader
 * or an already loaded picture, and then gives the pixels out once.
 */
#include "picture/PictureLoader.h"

#include "picture/HeaderMeasures.h"
#include "picture/Resample.h"
#ifdef TOKINOE_PICTURE_PNG
#include "picture/PngReader.h"
#endif

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>
#include <string>

namespace tokinoe {

namespace {

// Slots are indexed by the value of TPictureKind, so a kind added there needs a larger array here.
// Being local to the function, the table is built on first use, and registering during static
// initialisation works too.
std::array<TScaledPictureDecoder, 6>& Decoders()
{
    static std::array<TScaledPictureDecoder, 6> decoders;
    return decoders;
}

// The pointer leads into the shared table, so registering the same kind again changes what it
// refers to.
const TScaledPictureDecoder* DecoderOf(TPictureKind kind)
{
    const TScaledPictureDecoder& decoder = Decoders()[static_cast<std::size_t>(kind)];
    return decoder ? &decoder : nullptr;
}

std::string KindName(TPictureKind kind)
{
    switch (kind) {
    case TPictureKind::Jpeg: return "JPEG";
    case TPictureKind::Bmp: return "BMP";
    case TPictureKind::Png: return "PNG";
    case TPictureKind::Gif: return "GIF";
    case TPictureKind::Webp: return "WEBP";
    case TPictureKind::Unknown: break;
    }
    return {};
}

// A new 24-bit picture for a row reader to fill; null rows when there is no
// memory for it (the reader names the file then).
TPictureAllocator PictureAllocator(TPicture& picture)
{
    // The picture is captured by reference and must outlive the allocator. Only bad_alloc becomes
    // null rows; the constructor's invalid_argument goes on to the caller.
    return [&picture](int width, int height) {
        try {
            picture = TPicture(width, height, TPixelFormat::Bgr24);
        } catch (const std::bad_alloc&) {
            return TPixelRows{};
        }
        return TPixelRows{picture.Bits(), picture.Stride()};
    };
}

TPicture DecodeRows(TRowPicture& rows)
{
    TPicture picture;
    rows.Decode(PictureAllocator(picture));
    return picture;
}

// A kind with a registered decoder, its header checked first where we can
// measure it.
TPicture DecodeRegistered(const std::string& path, TPictureKind kind, const TScaledPictureDecoder& decoder,
                          int minWidth, int minHeight)
{
    if (kind == TPictureKind::Gif)
        CheckDeclaredPicture(path, KindName(kind), GifSize);
    else if (kind == TPictureKind::Webp)
        CheckDeclaredPicture(path, KindName(kind), WebpSize);
    TPicture picture = decoder(path, minWidth, minHeight);
    // A decoder may report failure by a null picture; it is turned into an error here. The size is
    // checked again because the decoder's result need not match the header, and for a kind without
    // a header check this is the only check of it.
    if (picture.IsNull())
        FailPicture(path, KindName(kind) + " として読めません");
    CheckPictureSize(path, picture.Width(), picture.Height());
    return picture;
}

// Registering a decoder for a kind takes that kind away from the row readers, so TPictureReader
// and Load agree on who decodes it.
bool ReadsByRows(TPictureKind kind)
{
    return TRowPicture::Reads(kind) && !DecoderOf(kind);
}

TPicture Load(const std::string& path, int minWidth, int minHeight)
{
    const TPictureKind kind = PictureKindOf(path);
    if (kind != TPictureKind::Unknown) {
        if (const TScaledPictureDecoder* decoder = DecoderOf(kind))
            return DecodeRegistered(path, kind, *decoder, minWidth, minHeight);
#ifdef TOKINOE_PICTURE_PNG
        // Whole, its transparency kept.
        if (kind == TPictureKind::Png)
            return ReadPng(path);
#endif
        // Where the PNG reader is built in, PNG has already returned above, so its transparency is
        // not lost in the 24-bit rows used here. FailPicture does not return, which is why no path
        // needs a return after it.
        if (TRowPicture::Reads(kind)) {
            TRowPicture rows(path, minWidth, minHeight);
            return DecodeRows(rows);
        }
        FailPicture(path, KindName(kind) + " を読む手段がこのプログラムにありません");
    }
    FailPicture(path, "対応していない種類のファイルです (読めるのは .bmp .jpg .jpeg .png .gif .webp)");
}

}  // namespace

void RegisterPictureDecoder(TPictureKind kind, TPictureDecoder decoder)
{
    TScaledPictureDecoder whole;
    // An empty function has to stay empty: wrapped in the lambda it would count as a registered
    // decoder and throw when called, instead of removing the entry. The wrapper ignores the
    // minimum sides and gives the whole picture.
    if (decoder)
        whole = [decoder = std::move(decoder)](const std::string& path, int, int) { return decoder(path); };
    RegisterScaledPictureDecoder(kind, std::move(whole));
}

void RegisterScaledPictureDecoder(TPictureKind kind, TScaledPictureDecoder decoder)
{
    Decoders()[static_cast<std::size_t>(kind)] = std::move(decoder);
}

TPicture NewPicture(const std::string& path, int width, int height, TPixelFormat format)
{
    try {
        return TPicture(width, height, format);
    } catch (const std::bad_alloc&) {
        FailPicture(path, "画像のためのメモリを確保できません (" + std::to_string(width) + "×" +
                              std::to_string(height) + " ピクセル)");
    }
}

// Either Rows is set or Whole holds the picture. Used guards Whole alone, as TRowPicture keeps its
// own guard.
struct TPictureReader::TImpl {
    std::unique_ptr<TRowPicture> Rows;  // a JPEG, PNG or BMP read here
    TPicture Whole;                     // another kind, loaded at once
    bool Used = false;
};

TPictureReader::TPictureReader(const std::string& path, int minWidth, int minHeight)
    : Impl_(std::make_unique<TImpl>())
{
    TImpl& s = *Impl_;
    const bool whole = minWidth < 0 || minHeight < 0;
    const TPictureKind kind = PictureKindOf(path);
    if (ReadsByRows(kind))
        s.Rows = std::make_unique<TRowPicture>(path, minWidth, minHeight);
    // A PNG that is not read by rows (interlaced, or with transparency) is
    // loaded as LoadPicture loads it, with its transparency, which
    // TRowPicture drops.
    if (s.Rows && kind == TPictureKind::Png && !s.Rows->Streams())
        s.Rows.reset();
    // Reached with no row reader from the start or with one just dropped, in which case the file
    // is opened a second time. Both sides become -1 together, so a registered decoder never sees a
    // mixed pair.
    if (!s.Rows)
        s.Whole = tokinoe::Load(path, whole ? -1 : minWidth, whole ? -1 : minHeight);
}

TPictureReader::~TPictureReader() = default;

bool TPictureReader::Streams() const
{
    return Impl_->Rows && Impl_->Rows->Streams();
}

int TPictureReader::Width() const
{
    // Moving a TPicture copies its plain integers, so the sides can still be asked for after Load
    // has given Whole away.
    return Impl_->Rows ? Impl_->Rows->Width() : Impl_->Whole.Width();
}

int TPictureReader::Height() const
{
    return Impl_->Rows ? Impl_->Rows->Height() : Impl_->Whole.Height();
}

TPicture TPictureReader::Load()
{
    TImpl& s = *Impl_;
    if (s.Rows)
        return DecodeRows(*s.Rows);
    if (s.Used)
        throw std::logic_error("TPictureReader: the picture was already read");
    // Without the flag a second call would quietly return a picture with no pixels, since Whole
    // has been moved from.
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
    // Going through Load spends the single read here as well. ResampleRows takes 24-bit rows, so a
    // picture with alpha is converted first, and both copies exist until the assignment is done.
    TPicture picture = Load();
    if (picture.HasAlpha())
        picture = StraightBgr(picture);
    ResampleRows(picture.Bits(), picture.Width(), picture.Height(), picture.Stride(), target,
                 targetWidth, targetHeight, targetStride);
}

TPicture LoadPicture(const std::string& path)
{
    return Load(path, -1, -1);
}

TPicture LoadPictureScaled(const std::string& path, int minWidth, int minHeight)
{
    // A negative side would mean full size further down, so it is raised to 0, which sets no
    // minimum: -5 and 100 become 0 and 100, and a JPEG can still be reduced.
    return Load(path, std::max(minWidth, 0), std::max(minHeight, 0));
}

}  // namespace tokinoe
