// Turns one schedule entry into a screen-sized wallpaper.
#pragma once

#include "core/WallEntry.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <functional>
#include <string>

namespace tokinoe {

// Loads a picture file by its UTF-8 path; LoadPicture unless the caller keeps
// a cache of decoded pictures.
using TPictureSource = std::function<QImage(const std::string& path)>;

// Composes `entry` on a canvas of `canvasSize` (the primary screen in device
// pixels) for the calendar date year/month/day.
//  - preview false: the result replaces `wallpaperFile` as a 24-bit BMP; the
//    picture is smoothly resampled; a missing picture with ReloadCurrent 1
//    draws the previous wallpaper file. `target` is not touched.
//  - preview true: the result is drawn into `target` at (0, 0), clipped to
//    its size; pictures are stretched without smoothing and no file is read
//    or written beyond the entry's pictures.
// Throws when a picture exists but cannot be loaded, or when the file cannot
// be written; the previous wallpaper file then stays as it was.
void ComposeWallpaper(bool preview, const TWallEntry& entry, std::uint16_t year,
                      std::uint16_t month, std::uint16_t day, QImage& target, QSize canvasSize,
                      const std::string& wallpaperFile, const TPictureSource& load = {});

// The composition itself, returned as a Format_BGR888 canvas.
QImage ComposeCanvas(bool preview, const TWallEntry& entry, std::uint16_t year,
                     std::uint16_t month, std::uint16_t day, QSize canvasSize,
                     const std::string& wallpaperFile, const TPictureSource& load = {});

// Fitted size and offset of a w x h picture on a W x H canvas (display mode
// 拡大): scaled by the smaller ratio, sides rounded half to even, centred on
// the axis with room to spare.
struct TFit {
    int X, Y, Width, Height;
};
TFit FitPicture(int w, int h, int canvasW, int canvasH);

}  // namespace tokinoe
