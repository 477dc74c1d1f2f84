#include "picture/HeaderMeasures.h"

#include "picture/PictureFile.h"

#include <algorithm>
#include <cstring>

namespace tokinoe {

namespace {

std::uint32_t Le16(const std::uint8_t* p) { return p[0] | p[1] << 8; }
std::uint32_t Le24(const std::uint8_t* p) { return Le16(p) | std::uint32_t(p[2]) << 16; }
}  // namespace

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
            // The frame's pixels are all that is painted; the decoder fills the rest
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
    // A lossless picture (or, behind the extended header, one that may be)
    // is decoded into 32-bit pixels of libwebp's own before it is given out.
    constexpr int LosslessPixels = 4;
    if (std::memcmp(chunk, "VP8X", 4) == 0 && bodySize >= 10)  // the canvas, less one, in 24 bits each
        return {Le24(body + 4) + 1LL, Le24(body + 7) + 1LL, -1, 0, LosslessPixels};
    if (std::memcmp(chunk, "VP8L", 4) == 0 && bodySize >= 5) {  // signature 0x2F, then 14 bits each, less one
        if (body[0] != 0x2F)
            return {};
        const std::uint32_t bits = Le16(body + 1) | std::uint32_t(Le16(body + 3)) << 16;
        return {(bits & 0x3FFF) + 1LL, ((bits >> 14) & 0x3FFF) + 1LL, -1, 0, LosslessPixels};
    }
    if (std::memcmp(chunk, "VP8 ", 4) == 0 && bodySize >= 10) {  // frame tag, start code, then 14 bits each
        if (body[3] != 0x9D || body[4] != 0x01 || body[5] != 0x2A)
            return {};
        return {Le16(body + 6) & 0x3FFF, Le16(body + 8) & 0x3FFF};
    }
    return {};
}

void CheckDeclaredPicture(const std::string& path, const std::string& kind,
                          TDeclaredSize (*measure)(const std::uint8_t*, std::size_t))
{
    const TPictureBytes file(path);
    const TDeclaredSize declared = measure(file.Data(), file.Size());
    if (declared.Width <= 0 || declared.Height <= 0)
        FailPicture(path, kind + " として読めません (ヘッダーが壊れているか、画像の大きさがありません)");
    CheckPictureSize(path, declared.Width, declared.Height);
    if (declared.Paintable >= 0)
        CheckPaintable(path, declared.Width, declared.Height, declared.Paintable, declared.DataBytes);
    // The decoders give 32 bits a pixel, and turning that into our 24 bits
    // takes a second picture for a moment.
    CheckDecodeBudget(path, declared.Width, declared.Height, declared.DecoderBytesPerPixel + 4 + 3, kind,
                      file.Size());
}

}  // namespace tokinoe
