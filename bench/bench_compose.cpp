// Whole compositions against decoding their picture alone.
#include "compose/BmpWriter.h"
#include "compose/Composer.h"
#include "platform/Cp932.h"
#include "picture/PictureLoader.h"
#include "qt/common/Fonts.h"
#include "qt/common/QtPicture.h"
#include "qt/common/QtTextPainter.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>

#include <cstdlib>
#include <filesystem>
#include <random>

namespace {

using namespace tokinoe;

// Builds the input files and one fully dressed entry shared by the decode, saved and preview
// benchmarks. The folder has a fixed name and is not removed at the end, so files carry over to
// the next run.
struct Fixture {
    std::filesystem::path Folder;
    std::string Photo;
    TWallEntry Entry;

    Fixture()
    {
        Folder = std::filesystem::temp_directory_path() / "tokinoe-bench-compose";
        std::filesystem::create_directories(Folder);
        Photo = (Folder / "photo.jpg").string();
        // The JPEG is made once and reused by later runs; after a change to the generator below,
        // delete the old file or the change has no effect.
        if (!std::filesystem::exists(Photo)) {
            // Smooth gradients with fine noise, compressed like a camera's photo.
            QImage image(4000, 3000, QImage::Format_RGB888);
            // The fixed seed gives the same noise each time the photo is generated.
            std::mt19937 rng(5);
            for (int y = 0; y < image.height(); ++y) {
                uchar* row = image.scanLine(y);
                for (int x = 0; x < image.width(); ++x) {
                    const int n = static_cast<int>(rng() % 24);
                    // The mask wraps instead of clamping: at x = 3999 the gradient gives 254, and
                    // with the largest noise, 23, the sum 277 is stored as 21.
                    row[x * 3] = static_cast<uchar>((x * 255 / 4000 + n) & 0xFF);
                    row[x * 3 + 1] = static_cast<uchar>((y * 255 / 3000 + n) & 0xFF);
                    row[x * 3 + 2] = static_cast<uchar>(((x + y) / 28 + n) & 0xFF);
                }
            }
            image.save(QString::fromStdString(Photo), "JPG", 90);
        }
        QImage overlay(300, 200, QImage::Format_BGR888);
        overlay.fill(QColor(255, 0, 255));
        {
            // The inner scope ends the painter before the image is read for saving.
            QPainter p(&overlay);
            p.setBrush(QColor(250, 250, 240));
            p.drawEllipse(20, 20, 260, 160);
        }
        SaveBmp24(PictureFromImage(overlay), (Folder / "overlay.bmp").string());

        Entry = DefaultEntry();
        // Entry strings hold CP932, while Photo stays UTF-8 for LoadPicture and QString.
        Entry.ImagePath.Assign(Cp932FromUtf8(Photo));
        Entry.Layout = 0;
        Entry.OverlayA.Path.Assign(Cp932FromUtf8((Folder / "overlay.bmp").string()));
        Entry.OverlayA.X = 40;
        Entry.OverlayA.Y = 40;
        Entry.OverlayA.Transparent = 1;
        // Copied after A is filled in, so B shares its path and Y and differs in X and
        // Transparent. At X = 1500 its 300 pixels end at 1800, inside the 1920 canvas.
        Entry.OverlayB = Entry.OverlayA;
        Entry.OverlayB.X = 1500;
        Entry.OverlayB.Transparent = 0;
        Entry.CaptionText.Assign(Cp932FromUtf8("今日もいい天気"));
        Entry.CaptionPos = 8;
        Entry.FontSize = 28;
        Entry.FontColor = 0xFFFFFF;
        Entry.Outline = 1;
        Entry.CalendarOn = 1;
    }
};

Fixture& Shared()
{
    // Built on the first call and kept, so repeated calls of a benchmark function don't prepare
    // the files again. Callers fetch it before their timed loop.
    static Fixture f;
    return f;
}

void BM_DecodeJpeg4000x3000(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadPicture(f.Photo));
}
// Wall time is used because the library's default, the CPU time of the benchmark's own thread,
// would miss work done on other threads.
BENCHMARK(BM_DecodeJpeg4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ComposeSaved1920x1080(benchmark::State& state)
{
    Fixture& f = Shared();
    const std::string out = (f.Folder / "OriginalPaper.bmp").string();
    TQtTextPainter painter;
    for (auto _ : state)
        ComposeWallpaperFile(f.Entry, {2026, 12, 15}, 1920, 1080, out, painter);
}
BENCHMARK(BM_ComposeSaved1920x1080)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ComposePreview1920x1080(benchmark::State& state)
{
    Fixture& f = Shared();
    // One target serves all iterations, which keeps its allocation out of the figure.
    TPicture target(1920, 1080, TPixelFormat::Bgr24);
    TQtTextPainter painter;
    for (auto _ : state)
        ComposePreview(f.Entry, {2026, 12, 15}, target, painter);
}
BENCHMARK(BM_ComposePreview1920x1080)->Unit(benchmark::kMillisecond)->UseRealTime();

// Large bold captions with their outline ring in a face without a bold
// style: nine drawings of emboldened outlines each, above the size where
// glyphs are cached as bitmaps.
void BM_BoldCaptionOutlined1920x1080(benchmark::State& state)
{
    TWallEntry e = DefaultEntry();
    e.Layout = 12;
    e.CaptionText.Assign(Cp932FromUtf8("今日もいい天気"));
    e.FontName.Assign(Cp932FromUtf8("ＭＳ 明朝"));
    // The argument is narrowed to eight bits: 180 fits, but 300 would become 44.
    e.FontSize = static_cast<std::uint8_t>(state.range(0));
    e.FontStyle = 1;
    e.FontColor = 0xFFFFFF;
    e.Outline = 1;
    e.CaptionPos = 4;
    TPicture target(1920, 1080, TPixelFormat::Bgr24);
    TQtTextPainter painter;
    for (auto _ : state)
        ComposePreview(e, {2026, 12, 15}, target, painter);
}
BENCHMARK(BM_BoldCaptionOutlined1920x1080)->Arg(47)->Arg(72)->Arg(180)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 1 x 1 half-transparent picture tiled over a 4K canvas: transparency
// costs one blend of the picture, not one per tile.
void BM_TileTransparentPixel3840x2160(benchmark::State& state)
{
    Fixture& f = Shared();
    const std::string pixel = (f.Folder / "pixel.png").string();
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 0, 128));
    image.save(QString::fromStdString(pixel), "png");
    TWallEntry e = DefaultEntry();
    e.ImagePath.Assign(Cp932FromUtf8(pixel));
    // Tiled one pixel at a time, this canvas takes 3840 x 2160 = 8,294,400 copies.
    e.Layout = 2;
    const std::string out = (f.Folder / "OriginalPaper.bmp").string();
    TQtTextPainter painter;
    for (auto _ : state)
        ComposeWallpaperFile(e, {2026, 12, 15}, 3840, 2160, out, painter);
}
BENCHMARK(BM_TileTransparentPixel3840x2160)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    PrepareFontEnvironment(TOKINOE_BIN_DIR);
    // A platform chosen by the caller is kept. The variable must be set before QGuiApplication is
    // constructed, which reads it to pick its plugin.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
