/*
 * Walks the TIFF data in place, in either byte order, to the first orientation entry of the first
 * directory. Offsets count from the byte order mark, and malformed data ends the walk with 1, the
 * upright orientation.
 */
#include "picture/Exif.h"

#include <cstring>

namespace tokinoe {

int ExifOrientation(const std::uint8_t* data, std::size_t size)
{
    static constexpr std::uint8_t ExifId[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (size < sizeof ExifId || std::memcmp(data, ExifId, sizeof ExifId) != 0)
        return 1;
    const std::uint8_t* tiff = data + sizeof ExifId;
    const std::size_t n = size - sizeof ExifId;
    if (n < 8)
        return 1;
    bool little;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        little = true;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        little = false;
    else
        return 1;
    auto u16 = [&](std::size_t at) -> std::uint32_t {
        return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
    };
    auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    };
    if (u16(2) != 42)
        return 1;
    const std::size_t ifd = u32(4);
    // n is at least 8 here, so n - 2 cannot wrap and the two count bytes lie inside the data.
    if (ifd > n - 2)
        return 1;
    // An IFD that claims more entries than the marker holds is not trusted.
    const std::size_t count = u16(ifd);
    if (count * 12 > n - ifd - 2)
        return 1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = ifd + 2 + 12 * i;
        if (u16(entry) != 0x0112)
            continue;
        constexpr std::uint32_t TypeShort = 3;
        if (u16(entry + 2) != TypeShort || u32(entry + 4) != 1)
            return 1;
        // A SHORT fills the first two bytes of the four-byte value field; read as 32 bits, a
        // big-endian 6 would come out as 0x00060000.
        const std::uint32_t value = u16(entry + 8);
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

}  // namespace tokinoe
