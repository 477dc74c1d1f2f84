// Colour-keyed overlay: copies every overlay pixel except those of the key
// colour, which is the colour of the overlay's bottom-left pixel.
#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>

namespace tokinoe {

// Row form over 24-bit pixels (blue, green, red), strides explicit.
void DrawKeyedOverlayRows(std::uint8_t* dest, int destWidth, int destHeight,
                          std::ptrdiff_t destStride, int x, int y, const std::uint8_t* overlay,
                          int overlayWidth, int overlayHeight, std::ptrdiff_t overlayStride);

// The same over premultiplied 32-bit overlay pixels (blue, green, red,
// alpha): the key is the bottom-left pixel's colour and alpha together, and
// every other pixel is blended over the canvas.
void DrawKeyedOverlayRowsPremultiplied(std::uint8_t* dest, int destWidth, int destHeight,
                                       std::ptrdiff_t destStride, int x, int y,
                                       const std::uint8_t* overlay, int overlayWidth,
                                       int overlayHeight, std::ptrdiff_t overlayStride);

// Converts the canvas to QImage::Format_BGR888 and the overlay to it, or to
// QImage::Format_ARGB32_Premultiplied when it has transparency, in place;
// then draws the overlay at (x, y), cut at the canvas edges. Throws std::out_of_range when a
// pixel past the 10922nd canvas column would be written (the pixels before it
// stay written), or before anything is written for a negative x or y.
void DrawKeyedOverlay(QImage& dest, int x, int y, QImage& overlay);

}  // namespace tokinoe
