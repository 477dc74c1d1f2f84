// Picture files that are read by rows, with no GUI library: JPEG (through
// libjpeg-turbo, JpegReader.cpp), PNG (through libpng, PngReader.cpp) and BMP
// (our own reader, BmpReader.cpp), and
// the limits every reader applies (PictureLimits.cpp). The programs reach
// them through PictureLoader.h; a command-line tool can resample them
// without starting Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace tokinoe {

namespace platform {
class TReadOnlyFile;
}

// A picture that exists but cannot be used; the message names the file.
class TPictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Largest picture accepted: per side and in total.
inline constexpr int MaxPictureSide = 16384;
inline constexpr long long MaxPicturePixels = 256LL * 1024 * 1024;
// Most memory one picture may take while it is decoded, the decoded picture
// included; a JPEG that needs more is refused before it is decoded.
inline constexpr std::size_t MaxDecodeBytes = std::size_t(1024) << 20;
// Up to this many pixels a picture may be larger than its own data paints
// (a GIF's screen around a smaller first frame, the pixels a run-length
// bitmap skips): what the decoder fills in then costs little.
inline constexpr long long MaxUnpaintedPixels = 16LL * 1024 * 1024;
// The most memory loading may take for a file whose data does not hold its
// picture (a file of a few bytes that declares a huge one, refused or filled
// in): a change must stay usable whatever file an entry names. The tests and
// fuzz targets hold every loader to it; MaxDecodeBytes is for pictures whose
// data is there.
inline constexpr std::size_t SmallFileBudgetBytes = std::size_t(300) << 20;
// How many bytes of decoding each byte of a file pays for, beyond the small
// file's budget. A picture's data can be coded a thousand times smaller than
// its pixels (zlib, LZW, a JPEG's runs of empty blocks, a WebP whose one-symbol
// codes take no bits), and what costs is the decoding, not the file: a file
// under about a megabyte stays within SmallFileBudgetBytes, and MaxDecodeBytes
// is open to files of 4 MB and more.
inline constexpr std::size_t DecodeBytesPerFileByte = 256;
// A progressive JPEG is decoded scan by scan over every block a scan
// covers, however few bytes code it: a file of a few hundred kilobytes can
// hold two thousand legal scans of a large picture. Encoders write up to
// about twenty scans, which go over the picture's blocks about six times.
inline constexpr int MaxJpegScans = 64;
inline constexpr int MaxJpegScanPasses = 12;
// Qt fills a GIF in 32 bits a pixel and we convert it to 24.
static_assert(MaxUnpaintedPixels * (4 + 3) < static_cast<long long>(SmallFileBudgetBytes));

enum class TPictureKind { Unknown, Jpeg, Bmp, Png, Gif, Webp };

// The kind a picture's path names by its extension, in any letter case:
// ".jpg"/".jpeg", ".bmp", ".png", ".gif", ".webp".
TPictureKind PictureKindOf(const std::string& path);

// Rows of a 24-bit picture (bytes blue, green, red), top row first, `Stride`
// bytes apart.
struct TPixelRows {
    std::uint8_t* Data = nullptr;
    std::ptrdiff_t Stride = 0;
};

// Gives the rows a whole picture of width x height is decoded into, or
// throws (FailPicture for a picture that cannot have them).
using TPictureAllocator = std::function<TPixelRows(int width, int height)>;

// A JPEG, PNG or BMP file opened for reading, once: the header is read and
// checked, and the size limits and memory budget applied, before any pixel
// memory is taken. The budget is the same whether the picture is then
// decoded whole or resampled by rows, so that a file is taken or refused
// alike on every path.
//
// JPEG and PNG rows go to the resampler as libjpeg-turbo and libpng decode
// them and BMP rows are read in place from the mapped file, so no picture is
// held whole; a JPEG turned by a quarter (EXIF orientations 5 to 8), an
// interlaced PNG or one with transparency, and a run-length bitmap are
// decoded whole first (Streams() is false). Decode gives a PNG with transparency in straight colours, its
// alpha dropped.
class TRowPicture {
public:
    // Whether pictures of this kind are read here: BMP, and JPEG and PNG
    // where the library is built with libjpeg and libpng.
    static bool Reads(TPictureKind kind);

    // Throws TPictureError for a file that cannot be used, or a kind that
    // is not read here. minWidth/minHeight as for LoadPictureScaled;
    // negative: full size.
    explicit TRowPicture(const std::string& path, int minWidth = -1, int minHeight = -1);
    ~TRowPicture();
    TRowPicture(const TRowPicture&) = delete;
    TRowPicture& operator=(const TRowPicture&) = delete;

    // Whether ResampleInto reads the picture by rows rather than whole.
    bool Streams() const;
    // The upright picture's sides.
    int Width() const;
    int Height() const;

    // Writes the picture resampled to targetWidth x targetHeight into 24-bit
    // target rows, equal value for value to ResampleRows on what Decode
    // gives. Throws TPictureError for damaged contents; the target is then
    // partly written.
    void ResampleInto(std::uint8_t* target, int targetWidth, int targetHeight,
                      std::ptrdiff_t targetStride);
    // Decodes the whole upright picture into the rows `allocate` gives.
    void Decode(const TPictureAllocator& allocate);

private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl_;
};

// For the readers of the other kinds, so that every kind reports alike.

// Throws TPictureError: "the file PATH cannot be read: REASON" in Japanese.
[[noreturn]] void FailPicture(const std::string& path, const std::string& reason);
// Fails for a picture over MaxPictureSide or MaxPicturePixels.
void CheckPictureSize(const std::string& path, long long width, long long height);
// What decoding a file of `fileBytes` may cost: DecodeBytesPerFileByte a
// byte, at least SmallFileBudgetBytes and at most MaxDecodeBytes.
std::size_t DecodeAllowance(std::size_t fileBytes);

// A picture that takes `bytesPerPixel` at the height of its decoding (the
// decoded picture, any copy made of it, and what the decoder produces on the
// way) must stay within the DecodeAllowance of its file of `fileBytes`;
// `kind` names it in the message.
void CheckDecodeBudget(const std::string& path, long long width, long long height,
                       long long bytesPerPixel, const std::string& kind, std::size_t fileBytes);
// The same for a decoding of width x height that takes `bytes` in all.
void CheckDecodeBytes(const std::string& path, long long width, long long height, long long bytes,
                      const std::string& kind, std::size_t fileBytes);

// Fails for a JPEG whose scans so far number more than MaxJpegScans, or
// cover more than MaxJpegScanPasses times `pictureBlocks` (the blocks of all
// its components) in all.
void CheckJpegScans(const std::string& path, int scans, long long scanBlocks, long long pictureBlocks);

// A picture over MaxUnpaintedPixels must not be larger than `paintable`,
// the most pixels its data can paint: a decoder fills what the data leaves
// unpainted, so a file of a few bytes could otherwise make it fill a
// gigabyte. Fails naming the sides and `dataBytes`, the size of that data.
void CheckPaintable(const std::string& path, long long width, long long height, long long paintable,
                    std::size_t dataBytes);

// A picture file's bytes, mapped where the system allows it.
class TPictureBytes {
public:
    // Fails for a file that cannot be opened or read, or is empty.
    explicit TPictureBytes(const std::string& path);
    ~TPictureBytes();
    TPictureBytes(const TPictureBytes&) = delete;
    TPictureBytes& operator=(const TPictureBytes&) = delete;

    const std::uint8_t* Data() const;
    std::size_t Size() const;
    // Bytes [from, to) will not be read again: where the file is mapped,
    // their pages leave the resident set (the system keeps them cached).
    void Forget(std::size_t from, std::size_t to) const;

private:
    std::unique_ptr<platform::TReadOnlyFile> File_;
};

}  // namespace tokinoe
