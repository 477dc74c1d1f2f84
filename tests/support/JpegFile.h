// Writes a 24-bit picture as a baseline JPEG with libjpeg's own encoder, for
// tests on a system whose picture library reads JPEG with libjpeg.
#pragma once

#include "picture/Picture.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace tokinoe::test {

// Turns each row from blue-green-red to red-green-blue in a scratch row and feeds it to libjpeg,
// which compresses into memory.
inline std::string JpegOf(const TPicture& bgr, int quality)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // Set before the create call, which already reports errors through it; the standard handler
    // ends the process on a fatal error.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null buffer, libjpeg allocates and grows its own.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(bgr.Width());
    c.image_height = JDIMENSION(bgr.Height());
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // Needs in_color_space set, and would overwrite a quality set earlier.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(std::size_t(bgr.Width()) * 3);
    for (int y = 0; y < bgr.Height(); ++y) {
        const std::uint8_t* in = bgr.Row(y);
        for (int x = 0; x < bgr.Width(); ++x) {
            // Pixel 1 takes source bytes 5, 4, 3 into 3, 4, 5.
            row[std::size_t(3 * x)] = in[3 * x + 2];
            row[std::size_t(3 * x + 1)] = in[3 * x + 1];
            row[std::size_t(3 * x + 2)] = in[3 * x];
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    // Flushes the last bytes; out and size are final only now.
    jpeg_finish_compress(&c);
    std::string bytes(reinterpret_cast<char*>(out), size);
    jpeg_destroy_compress(&c);
    // Destroying the compressor leaves this buffer to the caller.
    std::free(out);
    return bytes;
}

}  // namespace tokinoe::test
