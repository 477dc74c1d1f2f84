// Smooth resampling: the exact integral of the bilinear reconstruction of the
// source over each target pixel's footprint.
#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>

namespace tokinoe {

// Resamples a 24-bit picture (bytes blue, green, red; rows top-down, `stride`
// bytes apart) of width x height into target rows. Source and target must not
// overlap. Throws std::logic_error("Assertion failure (DataUnit)") when a
// source side is not positive, std::invalid_argument for a target side < 1.
void ResampleRows(const std::uint8_t* source, int width, int height, std::ptrdiff_t sourceStride,
                  std::uint8_t* target, int targetWidth, int targetHeight,
                  std::ptrdiff_t targetStride);

// A new QImage::Format_BGR888 picture of targetWidth x targetHeight; the
// source (any format) is read through a 24-bit copy and left unchanged.
QImage ResampleBitmap(const QImage& source, int targetWidth, int targetHeight);

}  // namespace tokinoe
