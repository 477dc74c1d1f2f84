// Turns one schedule entry into a screen-sized wallpaper.
#pragma once

#include "compose/TextPainter.h"
#include "core/WallEntry.h"
#include "picture/Picture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tokinoe {

// Loads a picture file by its UTF-8 path; LoadPicture unless the caller keeps
// a cache of decoded pictures. Throws as LoadPicture does.
using TPictureSource = std::function<std::shared_ptr<const TPicture>(const std::string& path)>;

// The calendar date a composition shows.
struct TComposeDate {
    std::uint16_t Year = 0;
    std::uint16_t Month = 0;
    std::uint16_t Day = 0;
};

// Composes `entry` on a new 24-bit canvas of width x height (a screen in
// device pixels) and returns it: pictures are smoothly resampled, and a
// missing picture with ReloadCurrent 1 draws the previous `wallpaperFile`.
// Text and the calendar's ring go through `painter`. Throws when a picture
// exists but cannot be loaded.
TPicture ComposeCanvas(const TWallEntry& entry, TComposeDate date, int width, int height,
                       const std::string& wallpaperFile, TTextPainter& painter,
                       const TPictureSource& load = {});

// ComposeCanvas, the result replacing `wallpaperFile` as a 24-bit BMP. Throws
// as ComposeCanvas does, or when the file cannot be written; the previous
// wallpaper file then stays as it was.
void ComposeWallpaperFile(const TWallEntry& entry, TComposeDate date, int width, int height,
                          const std::string& wallpaperFile, TTextPainter& painter,
                          const TPictureSource& load = {});

// The editor's preview: composes `entry` over the whole 24-bit `canvas`, at
// its size, with pictures stretched without smoothing; no file is read beyond
// the entry's pictures and none is written.
void ComposePreview(const TWallEntry& entry, TComposeDate date, TPicture& canvas,
                    TTextPainter& painter, const TPictureSource& load = {});

// Fitted size and offset of a w x h picture on a W x H canvas (display mode
// 拡大): scaled by the smaller ratio, sides rounded half to even, centred on
// the axis with room to spare.
struct TFit {
    int X, Y, Width, Height;
};
TFit FitPicture(int w, int h, int canvasW, int canvasH);

}  // namespace tokinoe
