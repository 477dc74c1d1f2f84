#include "compose/Composer.h"

#include "compose/BmpWriter.h"
#include "compose/Calendar.h"
#include "compose/ColorRef.h"
#include "core/Cp932.h"
#include "compose/Fonts.h"
#include "compose/KeyedOverlay.h"
#include "compose/PictureLoader.h"
#include "compose/Placement.h"
#include "picture/Resample.h"
#include "compose/ResampleBitmap.h"
#include "core/Utf8Path.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <filesystem>

namespace tokinoe {

namespace {

// A path field names a picture to draw only when it is an existing file.
bool ExistingFile(const std::string& utf8Path)
{
    if (utf8Path.empty())
        return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(PathFromUtf8(utf8Path), ec);
}

template <std::size_t N>
std::string PathOf(const TShortString<N>& s)
{
    return Utf8FromCp932(s.Bytes());
}

// Copies `picture` onto the canvas at (x, y), clipped; both 24-bit.
void BlitBgr(QImage& canvas, const QImage& picture, int x, int y)
{
    const int x0 = std::max(0, x);
    const int y0 = std::max(0, y);
    const int x1 = std::min(canvas.width(), x + picture.width());
    const int y1 = std::min(canvas.height(), y + picture.height());
    if (x0 >= x1 || y0 >= y1)
        return;
    const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * 3;
    for (int row = y0; row < y1; ++row)
        std::memcpy(canvas.scanLine(row) + x0 * 3,
                    picture.constScanLine(row - y) + (x0 - x) * 3, bytes);
}

// Draws at natural size, clipped to the canvas.
void DrawNatural(QImage& canvas, const QImage& picture, int x, int y)
{
    if (picture.format() == QImage::Format_BGR888) {
        BlitBgr(canvas, picture, x, y);
        return;
    }
    QPainter p(&canvas);
    p.drawImage(QPoint(x, y), picture);
}

// Tiles from the top-left corner, row by row: the first band of rows is the
// picture's row repeated by doubling, every later row a copy of the row one
// picture height above it. A tiny picture costs no more than a large one.
void DrawTiled(QImage& canvas, const QImage& tile)
{
    const QImage picture =
        tile.format() == QImage::Format_BGR888 ? tile : tile.convertToFormat(QImage::Format_BGR888);
    const std::size_t rowBytes = static_cast<std::size_t>(canvas.width()) * 3;
    const std::size_t tileBytes = std::min(static_cast<std::size_t>(picture.width()) * 3, rowBytes);
    const int h = picture.height();
    for (int y = 0; y < canvas.height(); ++y) {
        std::uint8_t* row = canvas.scanLine(y);
        if (y >= h) {
            std::memcpy(row, canvas.constScanLine(y - h), rowBytes);
            continue;
        }
        std::memcpy(row, picture.constScanLine(y), tileBytes);
        // Filled stays a whole number of tiles, and the copy never overlaps.
        for (std::size_t filled = tileBytes; filled < rowBytes;) {
            const std::size_t n = std::min(filled, rowBytes - filled);
            std::memcpy(row + filled, row, n);
            filled += n;
        }
    }
}

// The fast unsmoothed stretch of the preview.
void DrawStretched(QImage& canvas, const QImage& picture, int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    const QImage scaled = picture.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                              .convertToFormat(QImage::Format_BGR888);
    BlitBgr(canvas, scaled, x, y);
}

// The smooth resampling of the saved wallpaper, written straight into the
// canvas rows when the area lies inside it (the fitted and stretched areas
// always do).
void ResampleInto(QImage& canvas, const QImage& picture, QRect area)
{
    if (picture.format() == QImage::Format_BGR888 && canvas.rect().contains(area)) {
        // Restrict safe: the picture and the canvas are distinct images.
        ResampleRows(picture.constBits(), picture.width(), picture.height(), picture.bytesPerLine(),
                     canvas.scanLine(area.y()) + static_cast<std::ptrdiff_t>(area.x()) * 3,
                     area.width(), area.height(), canvas.bytesPerLine());
        return;
    }
    BlitBgr(canvas, ResampleBitmap(picture, area.width(), area.height()), area.x(), area.y());
}

// A picture with transparency, laid on the background colour once: the
// picture is always drawn on the plain background, so every display mode
// then shows its transparent parts alike, and tiling copies opaque rows.
QImage OnBackground(const QImage& picture, QColor background)
{
    QImage flat(picture.size(), QImage::Format_BGR888);
    if (flat.isNull())
        throw std::bad_alloc();
    flat.fill(background);
    QPainter p(&flat);
    p.drawImage(QPoint(0, 0), picture);
    return flat;
}

void DrawPicture(QImage& canvas, const QImage& source, std::uint8_t layout, bool preview,
                 QColor background)
{
    const QImage picture = source.hasAlphaChannel() ? OnBackground(source, background) : source;
    const int W = canvas.width();
    const int H = canvas.height();
    const int w = picture.width();
    const int h = picture.height();
    if (w <= 0 || h <= 0)
        return;
    if (layout == LayoutFit) {
        const TFit fit = FitPicture(w, h, W, H);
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
            ResampleInto(canvas, picture, canvas.rect());
    } else if (layout == LayoutTile) {
        DrawTiled(canvas, picture);
    } else if (layout >= LayoutAnchoredFirst && layout <= LayoutAnchoredLast) {
        const QPoint at = AnchoredPlacement(layout - LayoutAnchoredFirst, w, h, W, H,
                                            TMargins::Picture);
        DrawNatural(canvas, picture, at.x(), at.y());
    }
}

// The picture of the saved wallpaper in the fitted or stretched mode, read
// from its file: a picture that can be read by rows is resampled as it is
// decoded, straight into the canvas, and is never held whole.
void DrawPictureFile(QImage& canvas, const std::string& path, std::uint8_t layout,
                     QColor background)
{
    TPictureReader reader(path);
    if (!reader.Streams()) {
        DrawPicture(canvas, reader.Load(), layout, false, background);
        return;
    }
    const QSize size = reader.Size();
    QRect area = canvas.rect();
    if (layout == LayoutFit) {
        const TFit fit = FitPicture(size.width(), size.height(), canvas.width(), canvas.height());
        area = QRect(fit.X, fit.Y, fit.Width, fit.Height);
    }
    if (area.isEmpty()) {
        // Nothing to draw, but damaged contents still fail the composition.
        reader.Load();
        return;
    }
    // Restrict safe: the picture's rows never live in the canvas.
    reader.ResampleInto(canvas.scanLine(area.y()) + static_cast<std::ptrdiff_t>(area.x()) * 3,
                        area.width(), area.height(), canvas.bytesPerLine());
}

void DrawOverlay(QImage& canvas, const TOverlay& overlay, const TPictureSource& load)
{
    const std::string path = PathOf(overlay.Path);
    if (!ExistingFile(path))
        return;
    QImage picture = load(path);
    if (overlay.Transparent != 0)
        DrawKeyedOverlay(canvas, overlay.X, overlay.Y, picture);
    else
        DrawNatural(canvas, picture, overlay.X, overlay.Y);
}

void DrawCaption(QImage& canvas, const TWallEntry& e)
{
    if (e.CaptionText.Len == 0)
        return;
    const QString text = QString::fromStdString(PathOf(e.CaptionText));
    QPainter p(&canvas);
    p.setFont(MakeFont(QString::fromStdString(PathOf(e.FontName)), e.FontSize, e.FontStyle));
    p.setBackgroundMode(Qt::TransparentMode);
    const QFontMetrics fm = p.fontMetrics();
    const QPoint at = AnchoredPlacement(e.CaptionPos, fm.horizontalAdvance(text), fm.height(),
                                        canvas.width(), canvas.height(), TMargins::Text);
    const int baseline = fm.ascent();
    if (e.Outline == 1) {
        p.setPen(ColorFromRef(e.OutlineColor));
        static constexpr int ring[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1},
                                           {0, 1},   {1, -1}, {1, 0},  {1, 1}};
        for (const auto& o : ring)
            p.drawText(QPoint(at.x() + o[0], at.y() + o[1] + baseline), text);
    }
    p.setPen(ColorFromRef(e.FontColor));
    p.drawText(QPoint(at.x(), at.y() + baseline), text);
}

}  // namespace

TFit FitPicture(int w, int h, int canvasW, int canvasH)
{
    const double rx = static_cast<double>(canvasW) / w;
    const double ry = static_cast<double>(canvasH) / h;
    if (rx > ry) {
        const int fw = static_cast<int>(std::nearbyint(w * ry));
        const int fh = static_cast<int>(std::nearbyint(h * ry));
        return {(canvasW - fw) / 2, 0, fw, fh};
    }
    const int fw = static_cast<int>(std::nearbyint(w * rx));
    const int fh = static_cast<int>(std::nearbyint(h * rx));
    return {0, (canvasH - fh) / 2, fw, fh};
}

QImage ComposeCanvas(bool preview, const TWallEntry& entry, std::uint16_t year,
                     std::uint16_t month, std::uint16_t day, QSize canvasSize,
                     const std::string& wallpaperFile, const TPictureSource& source)
{
    const TPictureSource load = source ? source : TPictureSource(LoadPicture);
    // Work on a copy: the caller's record is never changed.
    const TWallEntry e = entry;
    QImage canvas(canvasSize, QImage::Format_BGR888);
    if (canvas.isNull())
        throw std::invalid_argument("壁紙の大きさが不正です");
    canvas.fill(ColorFromRef(e.BackColor));

    const std::string imagePath = PathOf(e.ImagePath);
    // A caller's own picture source (a cache) keeps its whole pictures.
    const bool resampled = !preview && (e.Layout == LayoutFit || e.Layout == LayoutStretch);
    if (ExistingFile(imagePath) && resampled && !source) {
        DrawPictureFile(canvas, imagePath, e.Layout, ColorFromRef(e.BackColor));
    } else if (ExistingFile(imagePath)) {
        const QImage picture = load(imagePath);
        DrawPicture(canvas, picture, e.Layout, preview, ColorFromRef(e.BackColor));
    } else if (e.ReloadCurrent == 1 && !preview && ExistingFile(wallpaperFile)) {
        DrawNatural(canvas, LoadPicture(wallpaperFile), 0, 0);
    }

    DrawOverlay(canvas, e.OverlayA, load);
    DrawOverlay(canvas, e.OverlayB, load);
    DrawCaption(canvas, e);
    if (e.CalendarOn == 1)
        DrawCalendar(canvas, e.CalendarPos, e.CalendarSize, e.CalendarColors, year, month, day);
    return canvas;
}

void ComposeWallpaper(bool preview, const TWallEntry& entry, std::uint16_t year,
                      std::uint16_t month, std::uint16_t day, QImage& target, QSize canvasSize,
                      const std::string& wallpaperFile, const TPictureSource& load)
{
    const QImage canvas =
        ComposeCanvas(preview, entry, year, month, day, canvasSize, wallpaperFile, load);
    if (preview) {
        QPainter p(&target);
        p.drawImage(QPoint(0, 0), canvas);
    } else {
        SaveBmp24(canvas, wallpaperFile);
    }
}

}  // namespace tokinoe
