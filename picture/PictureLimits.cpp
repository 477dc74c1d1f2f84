// The limits every picture reader applies, the way each reports a picture it
// cannot use, and the file's bytes.
#include "picture/PictureFile.h"
#include "picture/RowReader.h"

#include "platform/FileIo.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace tokinoe {

void FailPicture(const std::string& path, const std::string& reason)
{
    throw TPictureError("画像ファイル「" + path + "」を読み込めません: " + reason);
}

void CheckPictureSize(const std::string& path, long long width, long long height)
{
    // The sides are tested before the product, so for positive sides it is formed only up to 16384
    // x 16384 and cannot overflow. That largest square is 268435456 pixels, exactly
    // MaxPicturePixels, and passes.
    if (width > MaxPictureSide || height > MaxPictureSide || width * height > MaxPicturePixels)
        FailPicture(path, "画像が大きすぎます (" + std::to_string(width) + "×" + std::to_string(height) +
                              " ピクセル。上限は一辺 " + std::to_string(MaxPictureSide) +
                              " ピクセル、合計 " + std::to_string(MaxPicturePixels / (1024 * 1024)) +
                              " メガピクセル)");
}

std::size_t DecodeAllowance(std::size_t fileBytes)
{
    // Comparing with the quotient first keeps the multiplication from overflowing for a huge file.
    // A 1 MB file earns 256 MB and is raised to the 300 MB floor, a 2 MB file gets 512 MB, and
    // from 4 MB on the result stays at 1024 MB.
    const std::size_t paid = fileBytes > MaxDecodeBytes / DecodeBytesPerFileByte
                                 ? MaxDecodeBytes
                                 : fileBytes * DecodeBytesPerFileByte;
    return std::clamp(paid, SmallFileBudgetBytes, MaxDecodeBytes);
}

namespace picture_detail {

[[noreturn]] void FailOverBudget(const std::string& path, long long width, long long height,
                                 const std::string& kind, std::size_t fileBytes)
{
    const std::size_t allowed = DecodeAllowance(fileBytes);
    std::string why = "復号に必要なメモリが上限の " + std::to_string(allowed >> 20) + " MB を超えます (" +
                      std::to_string(width) + "×" + std::to_string(height) + " ピクセル、" + kind;
    // The file's size is given only when it is what held the allowance down; at MaxDecodeBytes a
    // larger file would get no more.
    if (allowed < MaxDecodeBytes)
        why += "、ファイルは " + std::to_string(fileBytes) + " バイト";
    FailPicture(path, why + ")");
}

}  // namespace picture_detail

void CheckDecodeBytes(const std::string& path, long long width, long long height, long long bytes,
                      const std::string& kind, std::size_t fileBytes)
{
    // The allowance is at most 2^30, so the cast loses nothing and the comparison stays signed. A
    // need exactly equal to the allowance passes.
    if (bytes > static_cast<long long>(DecodeAllowance(fileBytes)))
        picture_detail::FailOverBudget(path, width, height, kind, fileBytes);
}

void CheckDecodeBudget(const std::string& path, long long width, long long height,
                       long long bytesPerPixel, const std::string& kind, std::size_t fileBytes)
{
    // The product is not checked for overflow here, so the sides should have passed
    // CheckPictureSize first. 8000 x 5000 at 7 bytes a pixel is 280000000 bytes, under the
    // 314572800 of the small file's budget, so it passes for a file of any size.
    CheckDecodeBytes(path, width, height, width * height * bytesPerPixel, kind, fileBytes);
}

void CheckJpegScans(const std::string& path, int scans, long long scanBlocks, long long pictureBlocks)
{
    if (scans > MaxJpegScans)
        FailPicture(path, "JPEG のスキャンが多すぎます (" + std::to_string(scans) + " 個目。上限は " +
                              std::to_string(MaxJpegScans) + " 個)");
    // Both limits are inclusive: the 64th scan passes and the 65th fails, and a picture of 1000
    // blocks may have 12000 blocks scanned in all. The block total catches what the count misses,
    // a moderate number of scans that each cover the whole picture.
    if (scanBlocks > MaxJpegScanPasses * pictureBlocks)
        FailPicture(path, "JPEG のスキャンが画像を読み直す回数が多すぎます (上限は " +
                              std::to_string(MaxJpegScanPasses) + " 回分)");
}

void CheckPaintable(const std::string& path, long long width, long long height, long long paintable,
                    std::size_t dataBytes)
{
    // 4096 x 4096 is exactly MaxUnpaintedPixels and passes whatever its data holds; 5000 x 4000
    // passes only if the data can paint all 20000000 pixels.
    if (width * height > MaxUnpaintedPixels && width * height > paintable)
        FailPicture(path, "画像の大きさに比べてデータが少なすぎます (" + std::to_string(width) + "×" +
                              std::to_string(height) + " ピクセルに対して画素データが " +
                              std::to_string(dataBytes) + " バイト)");
}

TPictureBytes::TPictureBytes(const std::string& path)
{
    try {
        File_ = std::make_unique<platform::TReadOnlyFile>(path);
    } catch (const std::system_error& e) {
        // Callers then meet a failed open as the same TPictureError as damaged contents.
        // Exceptions other than system_error pass through unchanged.
        FailPicture(path, "ファイルを開けません (" + e.code().message() + ")");
    }
    // Once constructed, the object holds at least one byte, so Size() is never zero for a reader.
    if (File_->Size() == 0)
        FailPicture(path, "ファイルが空です");
}

TPictureBytes::~TPictureBytes() = default;

const std::uint8_t* TPictureBytes::Data() const
{
    return File_->Data();
}

std::size_t TPictureBytes::Size() const
{
    return File_->Size();
}

void TPictureBytes::Forget(std::size_t from, std::size_t to) const
{
    // The end is cut to the file's size, and an empty or reversed range is dropped, since to -
    // from would wrap around in an unsigned type.
    to = std::min(to, File_->Size());
    if (File_->Mapped() && from < to)
        platform::ForgetMappedPages(File_->Data() + from, to - from);
}

TPictureKind PictureKindOf(const std::string& path)
{
    // Separators are searched together with the dot, so a dot in a directory name is not taken for
    // an extension: "a.b/photo" stops at the slash and is Unknown, while "a.b/photo.PNG" gives
    // "PNG".
    const std::size_t dot = path.find_last_of("./\\");
    if (dot == std::string::npos || path[dot] != '.')
        return TPictureKind::Unknown;
    std::string ext = path.substr(dot + 1);
    // Only ASCII letters are lowered, so the result does not depend on the locale and the bytes of
    // UTF-8 characters stay as they are.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    if (ext == "jpg" || ext == "jpeg")
        return TPictureKind::Jpeg;
    if (ext == "bmp")
        return TPictureKind::Bmp;
    if (ext == "png")
        return TPictureKind::Png;
    if (ext == "gif")
        return TPictureKind::Gif;
    if (ext == "webp")
        return TPictureKind::Webp;
    return TPictureKind::Unknown;
}

}  // namespace tokinoe
