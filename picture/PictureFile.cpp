// TRowPicture: a JPEG, PNG or BMP file read by rows, through the reader of its kind.
#include "picture/PictureFile.h"

#include "picture/Resample.h"
#include "picture/RowReader.h"

#include <stdexcept>

namespace tokinoe {

using picture_detail::TRowReader;

// Reader is set by every constructor path that does not throw, so the accessors use it unchecked.
// Used belongs to both ways of reading, so one Decode or one ResampleInto spends the object.
struct TRowPicture::TImpl {
    std::unique_ptr<TRowReader> Reader;
    bool Used = false;

    void Use()
    {
        if (Used)
            throw std::logic_error("TRowPicture: the picture was already read");
        // Set before the reader starts, so a read that throws halfway cannot be tried again on a
        // reader already moved on.
        Used = true;
    }
};

bool TRowPicture::Reads(TPictureKind kind)
{
#ifdef TOKINOE_PICTURE_JPEG
    // The kinds answered here have to stay in step with the cases of the constructor's switch,
    // which depend on the same macros.
    if (kind == TPictureKind::Jpeg)
        return true;
#endif
#ifdef TOKINOE_PICTURE_PNG
    if (kind == TPictureKind::Png)
        return true;
#endif
    return kind == TPictureKind::Bmp;
}

TRowPicture::TRowPicture(const std::string& path, int minWidth, int minHeight)
    : Impl_(std::make_unique<TImpl>())
{
    TImpl& s = *Impl_;
    switch (PictureKindOf(path)) {
#ifdef TOKINOE_PICTURE_JPEG
    case TPictureKind::Jpeg: {
        // One negative side is enough to ask for full size: 800 and -1 reach the JPEG reader as -1
        // and -1, never as a mixed pair.
        const bool whole = minWidth < 0 || minHeight < 0;
        s.Reader = picture_detail::OpenJpegRows(path, whole ? -1 : minWidth, whole ? -1 : minHeight);
        break;
    }
#else
    case TPictureKind::Jpeg:
        (void)minWidth, (void)minHeight;
        throw std::invalid_argument("TRowPicture: this build reads no JPEG: " + path);
#endif
    case TPictureKind::Bmp:
        s.Reader = picture_detail::OpenBmpRows(path);
        break;
#ifdef TOKINOE_PICTURE_PNG
    case TPictureKind::Png:
        s.Reader = picture_detail::OpenPngRows(path);
        break;
#endif
    default:
        throw std::invalid_argument("TRowPicture: not a file name of a kind read by rows: " + path);
    }
}

TRowPicture::~TRowPicture() = default;

bool TRowPicture::Streams() const
{
    return Impl_->Reader->Streams();
}

int TRowPicture::Width() const
{
    return Impl_->Reader->Width();
}

int TRowPicture::Height() const
{
    return Impl_->Reader->Height();
}

void TRowPicture::Decode(const TPictureAllocator& allocate)
{
    TImpl& s = *Impl_;
    s.Use();
    s.Reader->Decode(allocate);
}

void TRowPicture::ResampleInto(std::uint8_t* target, int targetWidth, int targetHeight,
                               std::ptrdiff_t targetStride)
{
    TImpl& s = *Impl_;
    // Decode calls Use() itself, so this branch must not call it first, or the single permitted
    // read would throw. The whole picture lives only until ResampleRows has written the target.
    if (!Streams()) {
        picture_detail::TOwnPicture whole;
        Decode(whole.Allocator());
        ResampleRows(whole.Rows.Data, whole.Width, whole.Height, whole.Rows.Stride, target,
                     targetWidth, targetHeight, targetStride);
        return;
    }
    s.Use();
    s.Reader->ResampleStreamed(target, targetWidth, targetHeight, targetStride);
}

}  // namespace tokinoe
