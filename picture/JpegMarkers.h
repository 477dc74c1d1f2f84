// A JPEG file's marker structure, walked by our own code: for a decoder that
// neither reports the EXIF orientation nor tells damage it papers over (the
// system's decoder on Windows) from a whole picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tokinoe {

struct TJpegLayout {
    // The EXIF orientation (1 to 8) of the first APP1 marker before the
    // first scan that names one other than 1.
    int Orientation = 1;
    // The stored sides, from the first frame header (SOF); 0 before one.
    int Width = 0;
    int Height = 0;
    // Whether the frame is progressive (SOF2, 6, 10 or 14), and the blocks of
    // all its components.
    bool Progressive = false;
    long long PictureBlocks = 0;
    // The scans walked, and the blocks of the components they cover, summed
    // over the scans: a decoder goes over each of those blocks once a scan.
    int Scans = 0;
    long long ScanBlocks = 0;
    // Empty for a file whose markers lead from the start (SOI) through its
    // scans to the end (EOI); otherwise, in Japanese, what is wrong: a cut
    // file, a segment longer than the file, a marker that cannot stand there.
    std::string Problem;
};

// Every read is checked against `size`.
TJpegLayout ReadJpegLayout(const std::uint8_t* data, std::size_t size);

}  // namespace tokinoe
