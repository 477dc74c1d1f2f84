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

}  // namespace tokinoe
