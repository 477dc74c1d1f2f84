// The EXIF orientation of a JPEG, read without any JPEG library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tokinoe {

// Whether a picture with this EXIF orientation streams by rows: turning by
// a quarter makes every stored row a column of the upright picture.
inline bool StreamsByRows(int orientation)
{
    return orientation < 5 || orientation > 8;
}


// The orientation tag of IFD0 in the payload of an APP1 "Exif" marker
// (`data` after the marker's length); 1 when absent or unreadable. Every read
// is checked against the marker's length.
int ExifOrientation(const std::uint8_t* data, std::size_t size);

}  // namespace tokinoe
