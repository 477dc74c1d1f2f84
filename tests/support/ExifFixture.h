// EXIF data for JPEG fixtures, whichever encoder writes the pixels.
#pragma once

#include <string>

namespace tokinoe::test {

// An APP1 "Exif" marker whose IFD0 holds a Make tag and then the orientation.
inline std::string ExifApp1(int orientation, bool bigEndian)
{
    std::string s("Exif\0\0", 6);
    auto u16 = [&](unsigned v) {
        if (bigEndian)
            s += {char(v >> 8), char(v & 0xFF)};
        else
            s += {char(v & 0xFF), char(v >> 8)};
    };
    auto u32 = [&](unsigned v) {
        if (bigEndian) {
            u16(v >> 16);
            u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF);
            u16(v >> 16);
        }
    };
    s += bigEndian ? "MM" : "II";
    u16(42);
    u32(8);  // IFD0 right after the header
    u16(2);
    u16(0x010F);  // Make, ASCII, 4 bytes held in the entry
    u16(2);
    u32(4);
    s += std::string("Tok\0", 4);
    u16(0x0112);  // Orientation, SHORT, 1 value
    u16(3);
    u32(1);
    u16(unsigned(orientation));
    u16(0);
    u32(0);  // no next IFD
    return s;
}

}  // namespace tokinoe::test
