// PNG files through libpng: whole, or by rows into the resampler (all but
// interlaced files, whose rows arrive in seven passes over the picture, and
// pictures with transparency).
#include "picture/PngReader.h"

#include "picture/PictureLoader.h"
#include "picture/RowReader.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>

namespace tokinoe {

namespace picture_detail {

namespace {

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
    // Everything to 8-bit blue, green, red (and alpha), as our pictures hold them.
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

bool PngReadImage(TPngReader* r, png_bytepp rows)
{
    if (setjmp(r->Jump))
        return false;
    png_read_image(r->Png, rows);
    png_read_end(r->Png, nullptr);
    return true;
}

// Reads the rows of a file that is not interlaced, in order, into the rows
// `target` hands out; a picture with transparency through `scratch` (4
// bytes a pixel), made straight 24-bit colours as StraightBgr makes them of
// the premultiplied whole. The file's bytes behind the reader are forgotten
// as it goes.
bool PngReadRows(TPngReader* r, TRowTarget* target, std::uint8_t* scratch, const TPictureBytes* file)
{
    if (setjmp(r->Jump))
        return false;
    const int width = int(png_get_image_width(r->Png, r->Info));
    const int height = int(png_get_image_height(r->Png, r->Info));
    std::size_t forgotten = 0;
    for (int y = 0; y < height;) {
        const int end = std::min(target->StripEnd(y), height);
        for (int i = y; i < end; ++i) {
            std::uint8_t* row = target->Row(i);
            if (!scratch) {
                png_read_row(r->Png, row, nullptr);
                continue;
            }
            png_read_row(r->Png, scratch, nullptr);
            PremultiplyRow(scratch, width);
            StraightBgrRow(scratch, row, width);
        }
        target->RowsDone(y, end);
        y = end;
        if (r->At - forgotten >= (std::size_t(1) << 20)) {
            file->Forget(forgotten, r->At);
            forgotten = r->At;
        }
    }
    png_read_end(r->Png, nullptr);
    return true;
}

// A PNG opened and checked: its header read, its output chosen and its
// budget checked; the pixels are read by ReadWhole or ReadRows, once.
class TPngFile {
public:
    explicit TPngFile(const std::string& path) : Path_(path), File_(path)
    {
        R_.Data = File_.Data();
        R_.Size = File_.Size();
        static constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        if (R_.Size < 8 || std::memcmp(R_.Data, Signature, 8) != 0)
            FailPicture(path, std::string("PNG ファイルではありません"));
        R_.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &R_, PngError, PngWarning);
        if (R_.Png)
            R_.Info = png_create_info_struct(R_.Png);
        if (!R_.Png || !R_.Info)
            FailPicture(path, std::string("PNG の読み込みを始められません"));
        if (!PngReadHeader(&R_))
            Fail();
        const long long width = png_get_image_width(R_.Png, R_.Info);
        const long long height = png_get_image_height(R_.Png, R_.Info);
        CheckPictureSize(path, width, height);
        Width_ = int(width);
        Height_ = int(height);
        Interlaced_ = png_get_interlace_type(R_.Png, R_.Info) != PNG_INTERLACE_NONE;
        // What the decoding costs, on every path alike: the picture (with
        // transparency 32 bits a pixel, laid on the background as a 24-bit copy
        // when it is drawn), and the stored rows zlib inflates on the way,
        // which are the work of the decoding even where they are not kept.
        const long long storedRows = height * (static_cast<long long>(png_get_rowbytes(R_.Png, R_.Info)) + 1);
        if (!PngSetOutput(&R_, &Alpha_))
            Fail();
        const long long bytes = width * height * (Alpha_ ? 4 + 3 : 3) + storedRows;
        if (bytes > static_cast<long long>(DecodeAllowance(File_.Size())))
            FailOverBudget(path, width, height,
                           std::string(Alpha_ ? "透過 PNG" : "PNG") + (Interlaced_ ? "、インターレース" : ""),
                           File_.Size());
    }

    int Width() const { return Width_; }
    int Height() const { return Height_; }
    bool Interlaced() const { return Interlaced_; }
    bool Alpha() const { return Alpha_; }

    // The whole picture, Bgra32Premultiplied with transparency.
    TPicture ReadWhole()
    {
        TPicture image = tokinoe::NewPicture(Path_, Width_, Height_,
                                    Alpha_ ? TPixelFormat::Bgra32Premultiplied : TPixelFormat::Bgr24);
        ReadInto(image.Bits(), image.Stride());
        // libpng gives the colours straight.
        image.Premultiply();
        return image;
    }

    // The whole picture as 24-bit rows, without its transparency.
    void Decode(const TPictureAllocator& allocate)
    {
        if (Interlaced_ && !Alpha_) {
            const TPixelRows rows = picture_detail::NewPicture(Path_, allocate, Width_, Height_);
            ReadInto(rows.Data, rows.Stride);
            return;
        }
        if (Interlaced_) {
            const TPicture whole = ReadWhole();
            const TPixelRows rows = picture_detail::NewPicture(Path_, allocate, Width_, Height_);
            for (int y = 0; y < Height_; ++y)
                StraightBgrRow(whole.Row(y), rows.Data + rows.Stride * std::ptrdiff_t(y), Width_);
            return;
        }
        TUprightRows target(Path_, allocate, Width_, Height_, 1);
        ReadRows(target);
    }

    // Every row in order into `target`; not for an interlaced file.
    void ReadRows(TRowTarget& target)
    {
        std::vector<std::uint8_t> scratch(Alpha_ ? std::size_t(Width_) * 4 : 0);
        if (!PngReadRows(&R_, &target, Alpha_ ? scratch.data() : nullptr, &File_))
            Fail();
    }

private:
    void ReadInto(std::uint8_t* bits, std::ptrdiff_t stride)
    {
        std::vector<png_bytep> rows(static_cast<std::size_t>(Height_));
        for (int y = 0; y < Height_; ++y)
            rows[std::size_t(y)] = bits + stride * std::ptrdiff_t(y);
        if (!PngReadImage(&R_, rows.data()))
            Fail();
    }

    [[noreturn]] void Fail() const
    {
        FailPicture(Path_, std::string("PNG として読めないか、データが壊れています (") + R_.Message + ")");
    }

    const std::string& Path_;
    const TPictureBytes File_;
    TPngReader R_;
    int Width_ = 0, Height_ = 0;
    bool Interlaced_ = false, Alpha_ = false;
};

class TPngRows final : public TRowReader {
public:
    explicit TPngRows(const std::string& path) : Path_(path), Png_(Path_) {}

    // A picture with transparency is read whole, as LoadPicture gives it,
    // so that what shows through can be laid on a background first.
    bool Streams() const override { return !Png_.Interlaced() && !Png_.Alpha(); }
    int Width() const override { return Png_.Width(); }
    int Height() const override { return Png_.Height(); }
    void Decode(const TPictureAllocator& allocate) override { Png_.Decode(allocate); }
    void ResampleStreamed(std::uint8_t* target, int targetWidth, int targetHeight,
                          std::ptrdiff_t targetStride) override
    {
        TResampledRows rows(Png_.Width(), Png_.Height(), 1, target, targetWidth, targetHeight, targetStride);
        Png_.ReadRows(rows);
        rows.Finish();
    }

private:
    const std::string Path_;  // the reader keeps a reference to it
    TPngFile Png_;
};

}  // namespace

std::unique_ptr<TRowReader> OpenPngRows(const std::string& path)
{
    return std::make_unique<TPngRows>(path);
}

}  // namespace picture_detail

TPicture ReadPng(const std::string& path)
{
    return picture_detail::TPngFile(path).ReadWhole();
}

}  // namespace tokinoe
