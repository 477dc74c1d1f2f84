// The sides a GIF or WebP file declares, read from its header before any
// decoder sees it: the decoders these kinds go to allocate what the header
// asks for (a GIF of a few bytes can ask for a gigabyte), and not all of
// them report that size beforehand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tokinoe {

// Zero sides mean the header could not be read.
struct TDeclaredSize {
    long long Width = 0;
    long long Height = 0;
    // The most pixels the file's data can paint, and the size of that data;
    // -1 where the kind is not measured so.
    long long Paintable = -1;
    std::size_t DataBytes = 0;
    // Bytes a pixel the decoder keeps of its own besides the 32-bit picture
    // it gives (a lossless WebP is decoded whole into pixels of its own first).
    int DecoderBytesPerPixel = 0;
};

// The logical screen, grown to hold the first frame: a decoder draws the
// first frame into a picture of the screen's size, and a frame that reaches
// past the screen makes it larger.
TDeclaredSize GifSize(const std::uint8_t* data, std::size_t size);
TDeclaredSize WebpSize(const std::uint8_t* data, std::size_t size);

// Reads `path`'s header with `measure` and applies the size limits, the
// decoding budget of the file's size (what the decoder keeps, 32 bits a
// pixel decoded, and a 24-bit copy for a moment)
// and, where measured, the paintable check. `kind` ("GIF", "WEBP") names it in
// the messages. Throws TPictureError.
void CheckDeclaredPicture(const std::string& path, const std::string& kind,
                          TDeclaredSize (*measure)(const std::uint8_t*, std::size_t));

}  // namespace tokinoe
