#include "picture/PngReader.h"

#include "picture/PictureFile.h"
#include "picture/PictureLoader.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>

namespace tokinoe {

namespace {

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

bool PngReadRows(TPngReader* r, png_bytepp rows)
{
    if (setjmp(r->Jump))
        return false;
    png_read_image(r->Png, rows);
    png_read_end(r->Png, nullptr);
    return true;
}

}  // namespace

TPicture ReadPng(const std::string& path)
{
    const TPictureBytes file(path);
    TPngReader r;
    r.Data = file.Data();
    r.Size = file.Size();
    static constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (r.Size < 8 || std::memcmp(r.Data, Signature, 8) != 0)
        FailPicture(path, std::string("PNG ファイルではありません"));
    r.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, PngError, PngWarning);
    if (r.Png)
        r.Info = png_create_info_struct(r.Png);
    if (!r.Png || !r.Info)
        FailPicture(path, std::string("PNG の読み込みを始められません"));
    auto failPng = [&]() {
        FailPicture(path, std::string("PNG として読めないか、データが壊れています (") + r.Message + ")");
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
        CheckDecodeBudget(path, width, height, 4 + 3, std::string("透過 PNG"));
    TPicture image = NewPicture(path, int(width), int(height),
                                alpha ? TPixelFormat::Bgra32Premultiplied : TPixelFormat::Bgr24);
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < int(height); ++y)
        rows[std::size_t(y)] = image.Row(y);
    if (!PngReadRows(&r, rows.data()))
        failPng();
    // libpng gives the colours straight.
    image.Premultiply();
    return image;
}

}  // namespace tokinoe
