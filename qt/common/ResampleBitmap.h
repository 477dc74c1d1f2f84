// Smooth resampling of a whole QImage, for the Qt front ends and tools.
#pragma once

#include <QImage>

namespace tokinoe {

// A new QImage::Format_BGR888 picture of targetWidth x targetHeight; the
// source (any format) is read through a 24-bit copy and left unchanged.
// Throws as ResampleRows does.
QImage ResampleBitmap(const QImage& source, int targetWidth, int targetHeight);

}  // namespace tokinoe
