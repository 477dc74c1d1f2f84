// The EXIF orientation of a JPEG, read by our own code: no decoder library
// needed, and the same answer whichever decoder draws the pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tokinoe {

// The orientation tag (1 to 8) of IFD0 in the data of an APP1 marker that
// starts "Exif\0\0"; 1 when absent or unreadable. Every read is checked
// against `size`.
int ExifOrientation(const std::uint8_t* data, std::size_t size);

// The same for a whole JPEG file: the first APP1 marker before the first
// scan that names an orientation other than 1; 1 when there is none or the
// markers cannot be followed.
int JpegFileOrientation(const std::uint8_t* data, std::size_t size);

}  // namespace tokinoe
