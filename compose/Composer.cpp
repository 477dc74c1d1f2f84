/*
 * Builds a wallpaper in layers on a 24-bit canvas: background colour, main picture, two overlays,
 * caption, then calendar, each over what came before. ComposeCanvas and ComposePreview both run
 * Compose; the first makes its own canvas and resamples smoothly, the second draws on the caller's
 * canvas and stretches without smoothing. ComposeWallpaperFile saves what ComposeCanvas returns.
 * Entry pictures come through the caller's source when one is given; without one, a fitted or
 * stretched picture outside the preview can be decoded straight into the canvas.
 */
#include "compose/Composer.h"

#include "compose/BmpWriter.h"
#include "compose/Calendar.h"
#include "compose/KeyedOverlay.h"
#include "compose/PictureDrawing.h"
#include "compose/Placement.h"
#include "platform/Cp932.h"
#include "core/Utf8Path.h"
#include "picture/PictureLoader.h"
#include "picture/Resample.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace tokinoe {

namespace {

// The entry's strings are held as CP932 bytes and have to pass through here before they serve as
// paths, font names or drawn text, which are UTF-8.
template <std::size_t N>
std::string TextOf(const TShortString<N>& s)
{
    return Utf8FromCp932(s.Bytes());
}

// The source used when the caller gives none. It keeps nothing, so a file named by both overlays
// is decoded twice.
std::shared_ptr<const TPicture> LoadWhole(const std::string& path)
{
    return std::make_shared<const TPicture>(LoadPicture(path));
}

struct TArea {
    int X, Y, Width, Height;
    bool Inside(const TPicture& canvas) const
    {
        // Comparing with canvas.Width() - X instead of adding X + Width avoids integer overflow; X
        // and Y are known to be non-negative by then.
        return X >= 0 && Y >= 0 && Width <= canvas.Width() - X && Height <= canvas.Height() - Y;
    }
};

// Does no bounds check: the area has to lie inside the canvas, at three bytes a pixel.
std::uint8_t* CanvasAt(TPicture& canvas, TArea area)
{
    return canvas.Row(area.Y) + static_cast<std::ptrdiff_t>(area.X) * 3;
}

// The smooth resampling of the saved wallpaper, written straight into the
// canvas rows when the area lies inside it (the fitted and stretched areas
// always do).
void ResampleInto(TPicture& canvas, const TPicture& picture, TArea area)
{
    if (area.Inside(canvas)) {
        // Restrict safe: the picture and the canvas are distinct pictures.
        ResampleRows(picture.Bits(), picture.Width(), picture.Height(), picture.Stride(),
                     CanvasAt(canvas, area), area.Width, area.Height, canvas.Stride());
        return;
    }
    // An area that sticks out is resampled whole into a temporary picture, since DrawNatural can
    // cut at the canvas edges and the resampler is given no clip.
    TPicture resampled(area.Width, area.Height, TPixelFormat::Bgr24);
    ResampleRows(picture.Bits(), picture.Width(), picture.Height(), picture.Stride(), resampled.Bits(),
                 area.Width, area.Height, resampled.Stride());
    DrawNatural(canvas, resampled, area.X, area.Y);
}

void DrawPicture(TPicture& canvas, const TPicture& source, std::uint8_t layout, bool preview,
                 std::uint32_t background)
{
    // A picture with transparency is laid on the background colour once: the
    // picture is always drawn on the plain background, so every display mode
    // then shows its transparent parts alike, and tiling copies opaque rows.
    TPicture flat;
    if (source.HasAlpha())
        flat = OnBackground(source, background);
    // May refer to flat, which is therefore declared at function level and outlives every use
    // below.
    const TPicture& picture = source.HasAlpha() ? flat : source;
    const int W = canvas.Width();
    const int H = canvas.Height();
    const int w = picture.Width();
    const int h = picture.Height();
    if (w <= 0 || h <= 0)
        return;
    if (layout == LayoutFit) {
        const TFit fit = FitPicture(w, h, W, H);
        // A very thin picture can round away: 1000 x 1 on a 100 x 100 canvas scales by 0.1, and
        // its height of 0.1 becomes 0.
        if (fit.Width <= 0 || fit.Height <= 0)
            return;
        if (preview)
            DrawStretched(canvas, picture, fit.X, fit.Y, fit.Width, fit.Height);
        else
            ResampleInto(canvas, picture, {fit.X, fit.Y, fit.Width, fit.Height});
    } else if (layout == LayoutStretch) {
        if (preview)
            DrawStretched(canvas, picture, 0, 0, W, H);
        else
            ResampleInto(canvas, picture, {0, 0, W, H});
    } else if (layout == LayoutTile) {
        DrawTiled(canvas, picture);
    } else if (layout >= LayoutAnchoredFirst && layout <= LayoutAnchoredLast) {
        // The subtraction turns the layout number into a position counted from 0. A layout that
        // matches no branch draws nothing and leaves the background.
        const TPoint at = AnchoredPlacement(layout - LayoutAnchoredFirst, w, h, W, H, TMargins::Picture);
        DrawNatural(canvas, picture, at.X, at.Y);
    }
}

// The picture of the saved wallpaper in the fitted or stretched mode, read
// from its file: a picture that can be read by rows is resampled as it is
// decoded, straight into the canvas, and is never held whole.
void DrawPictureFile(TPicture& canvas, const std::string& path, std::uint8_t layout,
                     std::uint32_t background)
{
    TPictureReader reader(path);
    if (!reader.Streams()) {
        DrawPicture(canvas, reader.Load(), layout, false, background);
        return;
    }
    // The whole canvas is the stretched area; only the fitted mode narrows it. Compose calls this
    // function for those two modes alone.
    TArea area{0, 0, canvas.Width(), canvas.Height()};
    if (layout == LayoutFit) {
        const TFit fit = FitPicture(reader.Width(), reader.Height(), canvas.Width(), canvas.Height());
        area = {fit.X, fit.Y, fit.Width, fit.Height};
    }
    if (area.Width <= 0 || area.Height <= 0) {
        // Nothing to draw, but damaged contents still fail the composition.
        reader.Load();
        return;
    }
    // Restrict safe: the picture's rows never live in the canvas.
    reader.ResampleInto(CanvasAt(canvas, area), area.Width, area.Height, canvas.Stride());
}

void DrawOverlay(TPicture& canvas, const TOverlay& overlay, const TPictureSource& load)
{
    const std::string path = TextOf(overlay.Path);
    // A missing overlay file is skipped silently, whereas one that exists but fails to load throws
    // out of the composition.
    if (!IsRegularFile(path))
        return;
    const std::shared_ptr<const TPicture> picture = load(path);
    if (!picture)
        return;
    if (overlay.Transparent != 0)
        DrawKeyedOverlay(canvas, overlay.X, overlay.Y, *picture);
    else
        DrawNatural(canvas, *picture, overlay.X, overlay.Y);
}

void DrawCaption(TPicture& canvas, const TWallEntry& e, TTextPainter& painter)
{
    if (e.CaptionText.Len == 0)
        return;
    const std::string text = TextOf(e.CaptionText);
    const TFontSpec font{TextOf(e.FontName), e.FontSize, e.FontStyle};
    const TTextExtent extent = painter.Measure(font, text);
    // Placed by the size of the plain text, so an outline reaches one pixel beyond this block on
    // each side.
    const TPoint at = AnchoredPlacement(e.CaptionPos, extent.Width, extent.Height, canvas.Width(),
                                        canvas.Height(), TMargins::Text);
    // Placement gives the top edge but DrawText wants the baseline: a top of 10 with an ascent of
    // 12 draws at 22.
    const int baseline = at.Y + extent.Ascent;
    if (e.Outline == 1) {
        static constexpr int ring[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1},
                                           {0, 1},   {1, -1}, {1, 0},  {1, 1}};
        for (const auto& o : ring)
            painter.DrawText(canvas, font, at.X + o[0], baseline + o[1], e.OutlineColor, text);
    }
    painter.DrawText(canvas, font, at.X, baseline, e.FontColor, text);
}

void Compose(TPicture& canvas, bool preview, const TWallEntry& entry, TComposeDate date,
             const std::string& wallpaperFile, TTextPainter& painter, const TPictureSource& source)
{
    if (canvas.IsNull() || canvas.Format() != TPixelFormat::Bgr24)
        throw std::invalid_argument("壁紙の大きさが不正です");
    // Calling an empty std::function would throw, so LoadWhole stands in. The code below still
    // tests `source` itself to learn whether the caller supplied one.
    const TPictureSource load = source ? source : TPictureSource(LoadWhole);
    // Work on a copy: the caller's record is never changed.
    const TWallEntry e = entry;
    canvas.Fill(e.BackColor);

    const std::string imagePath = TextOf(e.ImagePath);
    // A caller's own picture source (a cache) keeps its whole pictures.
    const bool resampled = !preview && (e.Layout == LayoutFit || e.Layout == LayoutStretch);
    if (IsRegularFile(imagePath) && resampled && !source) {
        DrawPictureFile(canvas, imagePath, e.Layout, e.BackColor);
    } else if (IsRegularFile(imagePath)) {
        // A null picture leaves the plain background; the previous wallpaper is not tried, because
        // the file does exist.
        if (const std::shared_ptr<const TPicture> picture = load(imagePath))
            DrawPicture(canvas, *picture, e.Layout, preview, e.BackColor);
    } else if (e.ReloadCurrent == 1 && !preview && IsRegularFile(wallpaperFile)) {
        // Read directly, not through `load`: ComposeWallpaperFile replaces this file, so a cached
        // copy could be out of date. It is drawn unscaled from the top-left corner.
        DrawNatural(canvas, LoadPicture(wallpaperFile), 0, 0);
    }

    DrawOverlay(canvas, e.OverlayA, load);
    DrawOverlay(canvas, e.OverlayB, load);
    DrawCaption(canvas, e, painter);
    // The date is used only here, so an entry without a calendar composes with any date, even
    // zeros.
    if (e.CalendarOn == 1)
        DrawCalendar(painter, canvas, e.CalendarPos, e.CalendarSize, e.CalendarColors, date.Year,
                     date.Month, date.Day);
}

TPicture NewCanvas(int width, int height)
{
    try {
        return TPicture(width, height, TPixelFormat::Bgr24);
    } catch (const std::invalid_argument&) {
        // Gives a size that TPicture rejects the same message as Compose's own canvas check.
        throw std::invalid_argument("壁紙の大きさが不正です");
    }
}

}  // namespace

// Both picture sides have to be positive, since they are divisors; DrawPicture returns early
// otherwise. An odd spare pixel goes to the right or bottom, as the halving truncates.
TFit FitPicture(int w, int h, int canvasW, int canvasH)
{
    const double rx = static_cast<double>(canvasW) / w;
    const double ry = static_cast<double>(canvasH) / h;
    // The height is the tighter limit here: 400 x 300 on 1920 x 1080 has ratios 4.8 and 3.6, so it
    // becomes 1440 x 1080 at X = 240.
    if (rx > ry) {
        const int fw = static_cast<int>(std::nearbyint(w * ry));
        const int fh = static_cast<int>(std::nearbyint(h * ry));
        return {(canvasW - fw) / 2, 0, fw, fh};
    }
    // Width limits, or the ratios are equal: 1920 x 800 on 1920 x 1080 keeps its size and sits at
    // Y = 140.
    const int fw = static_cast<int>(std::nearbyint(w * rx));
    const int fh = static_cast<int>(std::nearbyint(h * rx));
    return {0, (canvasH - fh) / 2, fw, fh};
}

TPicture ComposeCanvas(const TWallEntry& entry, TComposeDate date, int width, int height,
                       const std::string& wallpaperFile, TTextPainter& painter, const TPictureSource& load)
{
    TPicture canvas = NewCanvas(width, height);
    Compose(canvas, false, entry, date, wallpaperFile, painter, load);
    return canvas;
}

void ComposeWallpaperFile(const TWallEntry& entry, TComposeDate date, int width, int height,
                          const std::string& wallpaperFile, TTextPainter& painter,
                          const TPictureSource& load)
{
    // The canvas is complete before saving starts, so the old file can still be read as a source
    // and a failed composition never touches it.
    SaveBmp24(ComposeCanvas(entry, date, width, height, wallpaperFile, painter, load), wallpaperFile);
}

void ComposePreview(const TWallEntry& entry, TComposeDate date, TPicture& canvas, TTextPainter& painter,
                    const TPictureSource& load)
{
    // Draws in place, so an exception midway leaves the caller's canvas with the layers finished
    // so far. The wallpaper path can be empty because the preview never reads it.
    Compose(canvas, true, entry, date, {}, painter, load);
}

}  // namespace tokinoe
