// The editor's two redraw paths at the sizes users meet: the entry strip
// scrolled across six 4000 x 3000 JPEGs, and the year preview stepping
// through an hour on a 1920 x 1080 canvas. Each figure is one step after the
// pictures were seen once; the first view is measured on its own.
#include "qt/editor/EditorDialogs.h"
#include "editor/PictureCache.h"
#include "qt/editor/SetForm.h"
#include "qt/editor/PreviewForm.h"
#include "platform/Cp932.h"
#include "qt/common/Fonts.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QStyleFactory>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace tokinoe;
using namespace tokinoe::editor;

namespace {

std::filesystem::path Folder()
{
    // Created on the first call and the same for the rest of the process; main removes it with all
    // the pictures in it.
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tokinoe-bench-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so pattern holds the real folder name afterwards.
        if (!mkdtemp(pattern.data()))
            std::abort();
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// A photo-like picture: gradients and shapes, so JPEG has work to do.
std::string WriteJpeg(const std::string& name, int w, int h, int seed)
{
    const std::filesystem::path path = Folder() / name;
    // A picture is reused by name alone, without a look at size or seed, so each name must go with
    // one set of arguments. photo0.jpg is asked for by two benchmarks, both with 4000, 3000 and
    // seed 0.
    if (std::filesystem::exists(path))
        return path.string();
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    // The modulo keeps the hue within 0 to 359, as fromHsv requires: seed 9 gives 450, stored as
    // 90.
    g.setColorAt(0, QColor::fromHsv((seed * 50) % 360, 200, 240));
    g.setColorAt(1, QColor::fromHsv((seed * 50 + 120) % 360, 180, 90));
    p.fillRect(image.rect(), g);
    for (int i = 0; i < 40; ++i) {
        p.setBrush(QColor::fromHsv((seed * 31 + i * 17) % 360, 160, 200));
        // The modulo keeps each centre inside the picture: with w = 4000 and seed 0, i = 5 gives
        // 4985 and lands at 985.
        p.drawEllipse(QPoint((i * 997 + seed * 131) % w, (i * 541 + seed * 71) % h), w / 12, h / 12);
    }
    p.end();
    image.save(QString::fromStdString(path.string()), "JPEG", 90);
    return path.string();
}

void SetPath(TShortString<255>& field, const std::string& path)
{
    field.Assign(Cp932FromUtf8(path));
}

// Six 4000 x 3000 pictures on entries 1 to 12.
TSchedule StripSchedule()
{
    TSchedule s = TSchedule::InFolder((Folder() / "strip").string() + "/");
    for (TWallEntry& e : s.Entries)
        ClearEntry(e);
    // Entries repeat the pictures after six: indices 0 and 6 both get photo0.jpg.
    for (int i = 0; i < 12; ++i)
        SetPath(s.Entries[static_cast<std::size_t>(i)].ImagePath,
                WriteJpeg("photo" + std::to_string(i % 6) + ".jpg", 4000, 3000, i % 6));
    // The folder must exist before the schedule is saved into it.
    std::filesystem::create_directories(Folder() / "strip");
    s.SaveSchedule();
    return s;
}

void BM_StripFirstView(benchmark::State& state)
{
    // Called for the JPEGs it writes; the schedule itself is dropped.
    StripSchedule();
    for (auto _ : state) {
        // A new cache in each iteration makes all six pictures first views again.
        TPictureCache cache;
        for (int i = 0; i < 6; ++i)
            benchmark::DoNotOptimize(cache.Small((Folder() / ("photo" + std::to_string(i) + ".jpg")).string(),
                                                 TPictureCache::ThumbnailSide));
    }
}
BENCHMARK(BM_StripFirstView)->Unit(benchmark::kMillisecond);

void BM_StripScrollStep(benchmark::State& state)
{
    TSchedule schedule = StripSchedule();
    TSetForm form(schedule, std::make_unique<TEditorDialogs>());
    auto* bar = form.findChild<QScrollBar*>("ScrollBar1");
    for (int p = 0; p <= 6; ++p)  // the first view of every picture
        bar->setValue(p);
    // Back and forth over positions 0 to 6, one step at a time.
    int p = 6;
    // The loop above left the bar at 6, so the first step flips the direction to -1 and goes to 5.
    // After 0 it turns back to 1, and no step repeats a position, which would make setValue do
    // nothing.
    int direction = 1;
    for (auto _ : state) {
        if (p == 0 || p == 6)
            direction = -direction;
        p += direction;
        bar->setValue(p);
    }
    if (bar->value() > 6)
        state.SkipWithError("the strip left its range");
}
BENCHMARK(BM_StripScrollStep)->Unit(benchmark::kMillisecond);

// The preview over one hour: `entry` fills in what differs per five minutes.
template <class Fill>
void PreviewHour(benchmark::State& state, Fill fill)
{
    TSchedule schedule = TSchedule::InFolder(Folder().string() + "/");
    for (TWallEntry& e : schedule.Entries)
        ClearEntry(e);
    fill(schedule);
    // Runs after fill, so the flags reflect the entries as the form will get them.
    schedule.UpdateActiveFlags();
    TPictureCache pictures;
    // Declared after schedule and pictures, so it is destroyed before them.
    TTestForm form(schedule, pictures, QSize(1920, 1080), nullptr);
    // A fixed year keeps the figures independent of the day of the run.
    form.SetYearSource([] { return 2026; });
    auto* bar = form.findChild<QScrollBar*>("ScrollBar1");
    // Moves the bar off 0 first, so that setValue(0) in the loop below is a real change.
    bar->setValue(12);
    for (int p = 0; p < 12; ++p)  // the first decode of every picture
        bar->setValue(p);
    int p = 0;
    for (auto _ : state) {
        // The warm-up ended at 11 and the first timed step goes to 1; from then on positions run
        // to 11 and wrap to 0, each differing from the last.
        p = (p + 1) % 12;
        bar->setValue(p);
    }
}

void BM_PreviewFolderStep(benchmark::State& state)
{
    PreviewHour(state, [](TSchedule& s) {
        // WriteJpeg doesn't create subfolders, so this one must exist before the first shot is
        // saved.
        std::filesystem::create_directories(Folder() / "folder");
        std::string first;
        for (int i = 0; i < 12; ++i) {
            const std::string path =
                WriteJpeg("folder/shot" + std::to_string(i) + ".jpg", 1920, 1080, i);
            if (i == 0)
                first = path;
        }
        TWallEntry& e = s.Entries[0];
        SetPath(e.ImagePath, first);
        e.ByFolder = 1;
        e.Layout = 0;
        // Bits 0 to 11 are all set: this one entry covers the twelve steps of the hour, and the
        // pictures vary through its folder.
        e.Minutes = 0x0FFF;
        e.CalendarOn = 1;
    });
}
BENCHMARK(BM_PreviewFolderStep)->Unit(benchmark::kMillisecond);

void BM_PreviewOverlayStep(benchmark::State& state)
{
    PreviewHour(state, [](TSchedule& s) {
        const std::string photo = WriteJpeg("photo0.jpg", 4000, 3000, 0);
        const std::string overlay = WriteJpeg("overlay.jpg", 400, 300, 9);
        for (int i = 0; i < 12; ++i) {
            TWallEntry& e = s.Entries[static_cast<std::size_t>(i)];
            SetPath(e.ImagePath, photo);
            e.Layout = static_cast<std::uint8_t>(i % 2);
            SetPath(e.OverlayA.Path, overlay);
            // X runs from 0 to 1100, so the 400-pixel overlay ends at 1500 at most, inside the
            // 1920 canvas.
            e.OverlayA.X = static_cast<std::uint16_t>(100 * i);
            e.OverlayA.Y = 200;
            e.OverlayA.Transparent = 1;
            e.CaptionText.Assign(Cp932FromUtf8("今日の予定 " + std::to_string(i)));
            e.Outline = 1;
            e.CalendarOn = 1;
            // One bit per entry, from 0x0001 to 0x0800, so each step of the hour belongs to a
            // different entry.
            e.Minutes = static_cast<std::uint16_t>(1u << i);
        }
    });
}
BENCHMARK(BM_PreviewOverlayStep)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Both environment calls come before QApplication, which picks its platform plugin while it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PrepareFontEnvironment(TOKINOE_BIN_DIR);
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // With an error code a failed removal doesn't throw, and the exit status stays 0. If no
    // benchmark has called Folder(), this call creates the folder and removes it at once.
    std::filesystem::remove_all(Folder(), ec);
    return 0;
}
