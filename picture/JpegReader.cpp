// JPEG files through libjpeg-turbo, read by rows. Built only where libjpeg
// is (not on Windows, where the system's decoder reads JPEGs).
#include "picture/Exif.h"
#include "picture/JpegMarkers.h"
#include "picture/RowReader.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

// jpeglib.h expects size_t and FILE to be declared before it.
#include <jpeglib.h>

namespace tokinoe::picture_detail {

namespace {

// ----------------------------------------------------------------------- JPEG

// libjpeg reports errors by calling error_exit, which must not return; we
// leave through longjmp to the setjmp of the step that called libjpeg. Those
// steps hold nothing with a destructor, so the jump skips no C++ cleanup; the
// caller turns a failed step into an exception. Warnings mean damaged data
// (a truncated file, a corrupt segment), which libjpeg would otherwise fill
// with grey, so they end the decoding the same way.
struct TJpegError {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

extern "C" {
static void JpegErrorExit(j_common_ptr cinfo)
{
    auto* error = reinterpret_cast<TJpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, error->Message);
    std::longjmp(error->Jump, 1);
}

static void JpegEmitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0)
        JpegErrorExit(cinfo);
}
}

// The scans libjpeg has started and the blocks they cover, counted as it
// goes (it calls the monitor before every row of blocks it takes in). Over
// the caps the monitor leaves by the error's jump, like an error, with Over
// set; the step's caller then reports it.
struct TJpegScans {
    jpeg_progress_mgr Manager{};
    int Scan = 0;
    long long ScanBlocks = 0;
    long long PictureBlocks = 0;
    bool Over = false;
};

extern "C" {
static void JpegProgress(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor)
        return;
    auto* info = reinterpret_cast<j_decompress_ptr>(cinfo);
    auto* scans = reinterpret_cast<TJpegScans*>(cinfo->progress);
    if (info->input_scan_number == scans->Scan)
        return;
    scans->Scan = info->input_scan_number;
    for (int i = 0; i < info->comps_in_scan; ++i)
        scans->ScanBlocks += static_cast<long long>(info->cur_comp_info[i]->width_in_blocks) *
                             info->cur_comp_info[i]->height_in_blocks;
    if (scans->Scan > MaxJpegScans || scans->ScanBlocks > MaxJpegScanPasses * scans->PictureBlocks) {
        scans->Over = true;
        std::longjmp(reinterpret_cast<TJpegError*>(cinfo->err)->Jump, 1);
    }
}
}

class TJpegDecompressor {
public:
    TJpegDecompressor()
    {
        std::memset(&Info, 0, sizeof Info);
        std::memset(&Error, 0, sizeof Error);
        Info.err = jpeg_std_error(&Error.Manager);
        Error.Manager.error_exit = JpegErrorExit;
        Error.Manager.emit_message = JpegEmitMessage;
    }
    // Safe on a zeroed or half-created object: libjpeg checks its pool.
    ~TJpegDecompressor() { jpeg_destroy_decompress(&Info); }
    TJpegDecompressor(const TJpegDecompressor&) = delete;
    TJpegDecompressor& operator=(const TJpegDecompressor&) = delete;

    jpeg_decompress_struct Info;
    TJpegError Error;
};

// The steps below call libjpeg under setjmp; each returns false after a jump.

bool JpegReadHeader(TJpegDecompressor* d, const std::uint8_t* data, std::size_t size)
{
    if (setjmp(d->Error.Jump))
        return false;
    jpeg_create_decompress(&d->Info);
    jpeg_mem_src(&d->Info, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&d->Info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&d->Info, TRUE);
    return true;
}

bool JpegSetScale(TJpegDecompressor* d, unsigned denominator)
{
    if (setjmp(d->Error.Jump))
        return false;
    d->Info.scale_num = 1;
    d->Info.scale_denom = denominator;
    jpeg_calc_output_dimensions(&d->Info);
    return true;
}

bool JpegStart(TJpegDecompressor* d)
{
    if (setjmp(d->Error.Jump))
        return false;
    jpeg_start_decompress(&d->Info);
    return true;
}

// Reads every row into the rows `target` hands out. Three-component output
// lands there directly; CMYK comes through `cmykRow` (4 bytes a pixel) and is
// converted to BGR. The file's bytes behind the decoder are forgotten as it
// goes, so a large file is not held whole.
bool JpegReadRows(TJpegDecompressor* d, TRowTarget* target, JSAMPROW cmykRow, bool adobeInverted,
                  const TPictureBytes* file)
{
    if (setjmp(d->Error.Jump))
        return false;
    jpeg_decompress_struct& info = d->Info;
    const int height = int(info.output_height);
    const JDIMENSION width = info.output_width;
    std::size_t forgotten = 0;
    // libjpeg hands out at most a few rows a call; a batch of them goes to
    // the target at once.
    JSAMPROW rows[16];
    while (int(info.output_scanline) < height) {
        const int y = int(info.output_scanline);
        const int want = std::min({target->StripEnd(y) - y, cmykRow ? 1 : 16, height - y});
        if (!cmykRow) {
            for (int i = 0; i < want; ++i)
                rows[i] = target->Row(y + i);
            int got = 0;
            while (got < want) {
                const int n = int(jpeg_read_scanlines(&info, rows + got, JDIMENSION(want - got)));
                if (n == 0)
                    break;
                got += n;
            }
            target->RowsDone(y, y + got);
        } else {
            jpeg_read_scanlines(&info, &cmykRow, 1);
            std::uint8_t* out = target->Row(y);
            const std::uint8_t* in = cmykRow;
            for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
                // Adobe stores the inks inverted, so the stored values are
                // already 255 - ink; plain CMYK is inverted here.
                unsigned c = in[0], m = in[1], yy = in[2], k = in[3];
                if (!adobeInverted) {
                    c = 255 - c;
                    m = 255 - m;
                    yy = 255 - yy;
                    k = 255 - k;
                }
                out[0] = std::uint8_t((yy * k + 127) / 255);
                out[1] = std::uint8_t((m * k + 127) / 255);
                out[2] = std::uint8_t((c * k + 127) / 255);
            }
            target->RowsDone(y, y + 1);
        }
        const std::size_t read = std::size_t(info.src->next_input_byte - file->Data());
        if (read - forgotten >= (std::size_t(1) << 20)) {
            file->Forget(forgotten, read);
            forgotten = read;
        }
    }
    jpeg_finish_decompress(&info);
    return true;
}

int JpegOrientation(const jpeg_decompress_struct& info)
{
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1) {
            const int orientation = ExifOrientation(m->data, m->data_length);
            if (orientation != 1)
                return orientation;
        }
    return 1;
}

// The whole-picture coefficient buffers that libjpeg keeps for a file of
// more than one scan: per component, its blocks rounded up to whole sampling
// units, 64 coefficients of 2 bytes each.
std::size_t JpegCoefficientBytes(jpeg_decompress_struct* info)
{
    if (!jpeg_has_multiple_scans(info))
        return 0;
    std::size_t bytes = 0;
    for (int i = 0; i < info->num_components; ++i) {
        const jpeg_component_info& c = info->comp_info[i];
        const std::size_t across = (std::size_t(c.width_in_blocks) + c.h_samp_factor - 1) / c.h_samp_factor;
        const std::size_t down = (std::size_t(c.height_in_blocks) + c.v_samp_factor - 1) / c.v_samp_factor;
        bytes += across * std::size_t(c.h_samp_factor) * down * std::size_t(c.v_samp_factor) * sizeof(JBLOCK);
    }
    return bytes;
}

[[noreturn]] void FailJpeg(const std::string& path, const TJpegDecompressor& d)
{
    FailPicture(path, std::string("JPEG として読めないか、データが壊れています (") + d.Error.Message + ")");
}

// A JPEG opened and checked: its header read, its scale and output chosen
// and its memory budget checked; the pixels are decoded by Read.
// minWidth/minHeight < 0: decode at full size.
class TJpegReader {
public:
    TJpegReader(const std::string& path, int minWidth, int minHeight) : Path_(path), File_(path)
    {
        if (!JpegReadHeader(&D_, File_.Data(), File_.Size()))
            FailJpeg(path, D_);
        jpeg_decompress_struct& info = D_.Info;
        // Before any scale or start: the coefficient buffers of a progressive
        // file and the picture itself grow with these sides.
        CheckPictureSize(path, info.image_width, info.image_height);

        Orientation_ = JpegOrientation(info);
        const bool sidesSwap = Orientation_ >= 5;
        if (minWidth >= 0) {
            // Only the power-of-two scales have SIMD inverse transforms.
            for (unsigned denominator : {8u, 4u, 2u, 1u}) {
                if (!JpegSetScale(&D_, denominator))
                    FailJpeg(path, D_);
                const long long w = sidesSwap ? info.output_height : info.output_width;
                const long long h = sidesSwap ? info.output_width : info.output_height;
                if (w >= minWidth && h >= minHeight)
                    break;
            }
        }

        Cmyk_ = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
        info.out_color_space = Cmyk_ ? JCS_CMYK : JCS_EXT_BGR;
        if (!JpegSetScale(&D_, info.scale_denom))  // the output sides for the colour space
            FailJpeg(path, D_);

        // A progressive or multi-scan file keeps every coefficient of the whole
        // picture while it is decoded (at full size, whatever the scale), which
        // a few kilobytes of file can ask to be gigabytes: the picture and those
        // buffers together must fit the allowance of the file's size before
        // either is taken. The budget is the same when the picture is resampled
        // as it is decoded (where the picture is never held, but every pixel of
        // it is still made), so that a file is taken or refused alike on every
        // path.
        // Too many scans are refused from the markers, before the
        // coefficients are taken and the first scan decoded: a small file
        // of thousands of scans would otherwise cost seconds before the
        // decoder's own count below stops it.
        if (jpeg_has_multiple_scans(&info)) {
            const TJpegLayout layout = ReadJpegLayout(File_.Data(), File_.Size());
            CheckJpegScans(path, layout.Scans, layout.ScanBlocks, layout.PictureBlocks);
        }
        const std::size_t pictureBytes =
            std::size_t(info.output_height) * ((std::size_t(info.output_width) * 3 + 3) & ~std::size_t(3));
        if (pictureBytes + JpegCoefficientBytes(&info) > DecodeAllowance(File_.Size()))
            FailOverBudget(path, info.image_width, info.image_height,
                           info.progressive_mode ? "プログレッシブ JPEG"
                           : jpeg_has_multiple_scans(&info) ? "マルチスキャン JPEG"
                                                            : "JPEG",
                           File_.Size());

        for (int i = 0; i < info.num_components; ++i)
            Scans_.PictureBlocks +=
                static_cast<long long>(info.comp_info[i].width_in_blocks) * info.comp_info[i].height_in_blocks;
        Scans_.Manager.progress_monitor = JpegProgress;
        info.progress = &Scans_.Manager;
    }

    // The decoded sides, before the picture is stood upright.
    int StoredWidth() const { return int(D_.Info.output_width); }
    int StoredHeight() const { return int(D_.Info.output_height); }
    int Orientation() const { return Orientation_; }
    std::pair<int, int> Upright() const
    {
        return Orientation_ >= 5 ? std::pair(StoredHeight(), StoredWidth()) : std::pair(StoredWidth(), StoredHeight());
    }

    // Decodes every row into `target`; once.
    void Read(TRowTarget& target)
    {
        std::vector<JSAMPLE> cmykRow(Cmyk_ ? std::size_t(D_.Info.output_width) * 4 : 0);
        if (!JpegStart(&D_))
            Fail();
        if (!JpegReadRows(&D_, &target, Cmyk_ ? cmykRow.data() : nullptr, D_.Info.saw_Adobe_marker, &File_))
            Fail();
    }

    void Decode(const TPictureAllocator& allocate)
    {
        TUprightRows target(Path_, allocate, StoredWidth(), StoredHeight(), Orientation_);
        Read(target);
    }

private:
    [[noreturn]] void Fail() const
    {
        if (Scans_.Over)
            CheckJpegScans(Path_, Scans_.Scan, Scans_.ScanBlocks, Scans_.PictureBlocks);
        FailJpeg(Path_, D_);
    }

    const std::string& Path_;
    const TPictureBytes File_;
    TJpegScans Scans_;
    TJpegDecompressor D_;
    int Orientation_ = 1;
    bool Cmyk_ = false;
};

class TJpegRows final : public TRowReader {
public:
    TJpegRows(const std::string& path, int minWidth, int minHeight) : Path_(path), Jpeg_(Path_, minWidth, minHeight) {}

    bool Streams() const override { return StreamsByRows(Jpeg_.Orientation()); }
    int Width() const override { return Jpeg_.Upright().first; }
    int Height() const override { return Jpeg_.Upright().second; }
    void Decode(const TPictureAllocator& allocate) override { Jpeg_.Decode(allocate); }
    void ResampleStreamed(std::uint8_t* target, int targetWidth, int targetHeight,
                          std::ptrdiff_t targetStride) override
    {
        TResampledRows rows(Jpeg_.StoredWidth(), Jpeg_.StoredHeight(), Jpeg_.Orientation(), target,
                            targetWidth, targetHeight, targetStride);
        Jpeg_.Read(rows);
        rows.Finish();
    }

private:
    const std::string Path_;  // the reader keeps a reference to it
    TJpegReader Jpeg_;
};

}  // namespace

std::unique_ptr<TRowReader> OpenJpegRows(const std::string& path, int minWidth, int minHeight)
{
    return std::make_unique<TJpegRows>(path, minWidth, minHeight);
}

}  // namespace tokinoe::picture_detail
