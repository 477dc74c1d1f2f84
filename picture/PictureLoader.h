// Loading wallpaper pictures into TPicture: the format is chosen by the
// extension.
#pragma once

#include "picture/Picture.h"
#include "picture/PictureFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tokinoe {

// Decodes a whole picture of a kind that is not read here (GIF and WebP;
// on a system without libjpeg and libpng, JPEG and PNG too): a front end
// registers one per kind at its start. Before it is called the file's header
// has been checked as for every other kind where a header measure exists
// (HeaderMeasures.h). It returns Bgr24, or Bgra32Premultiplied for a
// picture with transparency, and throws TPictureError.
using TPictureDecoder = std::function<TPicture(const std::string& path)>;

// Registers (or, with an empty function, removes) the decoder of `kind`; a
// registered decoder is asked before the readers of this library. Not
// thread-safe: register before pictures are loaded.
void RegisterPictureDecoder(TPictureKind kind, TPictureDecoder decoder);

// The same for a decoder that may also decode a picture reduced: asked for
// at least minWidth x minHeight (both not negative, for LoadPictureScaled
// and a reduced TPictureReader), it may give any size from there up to the
// whole picture; with negative sides it gives the whole picture.
using TScaledPictureDecoder = std::function<TPicture(const std::string& path, int minWidth, int minHeight)>;
void RegisterScaledPictureDecoder(TPictureKind kind, TScaledPictureDecoder decoder);

// Loads ".bmp", ".jpg"/".jpeg", ".png" (and ".gif", ".webp" through their
// registered decoders) by the extension of the UTF-8 path, in any letter
// case. JPEGs are decoded with libjpeg-turbo and stood upright by their EXIF
// orientation. Throws TPictureError for an unknown extension, undecodable or
// damaged contents, or a picture over the size limits (checked from the
// file's own header, before any decoder allocates pixel memory), or a
// picture whose decoding would need more than the DecodeAllowance of its
// file's size (the picture, a progressive JPEG's coefficients, a PNG's
// inflated rows, the 32-bit picture a GIF or WebP decoder makes; checked
// before decoding, and alike on every path), or a JPEG of more scans than
// MaxJpegScans or MaxJpegScanPasses allow, or
// a GIF or run-length BMP of more than MaxUnpaintedPixels whose data cannot
// paint that many (the decoder would fill the rest). The result is Bgr24; a
// PNG, GIF or WebP with transparency keeps it as Bgra32Premultiplied.
TPicture LoadPicture(const std::string& path);

// The same, for thumbnails: JPEGs decode at the smallest libjpeg scale (1/1
// to 1/8) whose result is still at least minWidth x minHeight (or the whole
// picture when it is smaller). Other formats load whole, or as a registered
// scaled decoder gives them.
TPicture LoadPictureScaled(const std::string& path, int minWidth, int minHeight);

// The rows of a new picture for a reader, or a TPictureError naming the file
// when there is no memory for it.
TPicture NewPicture(const std::string& path, int width, int height, TPixelFormat format);

// A picture file opened for drawing at another size: the header is read
// and checked as LoadPicture checks it (and, for a kind that cannot be read
// by rows, the picture is loaded whole), and then either ResampleInto or
// Load reads it, once.
//
// BMP rows are read in place from the mapped file, and JPEG and PNG rows go
// to the resampler as libjpeg-turbo and libpng decode them, so none is held
// whole; a JPEG turned by a quarter (EXIF orientations 5 to 8), an interlaced
// PNG or one with transparency, an RLE bitmap and the other kinds are loaded
// whole first (Streams() is false).
class TPictureReader {
public:
    // minWidth/minHeight as for LoadPictureScaled; negative: full size.
    explicit TPictureReader(const std::string& path, int minWidth = -1, int minHeight = -1);
    ~TPictureReader();
    TPictureReader(const TPictureReader&) = delete;
    TPictureReader& operator=(const TPictureReader&) = delete;

    // Whether ResampleInto reads the picture by rows rather than whole.
    bool Streams() const;
    // The upright picture's sides.
    int Width() const;
    int Height() const;
    // Writes the picture resampled to targetWidth x targetHeight into 24-bit
    // target rows, equal value for value to ResampleRows on what Load gives
    // (straight colours, the alpha dropped, for a picture with transparency).
    // Throws TPictureError for
    // damaged contents, as LoadPicture does; the target is then partly
    // written.
    void ResampleInto(std::uint8_t* target, int targetWidth, int targetHeight,
                      std::ptrdiff_t targetStride);
    // The whole picture, as LoadPicture or LoadPictureScaled gives it.
    TPicture Load();

private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl_;
};

}  // namespace tokinoe
