// A whole composition: an entry whose fields come from control bytes, with a
// picture as its image, its overlays or the previous wallpaper, on a small
// canvas.
//
// Input: 24 control bytes, a caption of 0..80 bytes (its length is the last
// control byte), then the picture.
//   0      flags: 1 preview, 2 the picture is a JPEG (else BMP), 4 overlay A,
//          8 A keyed, 16 overlay B, 32 B keyed, 64 no image but reload the
//          previous wallpaper (the picture), 128 caption outline
//   1      layout (mod 12); from 128 on, a picture that is not a JPEG is a
//          PNG (it may have transparency)
//                                   2, 3   canvas width, height (1..64)
//   4..11  overlay A x, y, B x, y (16 bits each, little-endian)
//   12..18 caption position, font size, font style, calendar on, position,
//          size, colours (raw)
//   19..22 month, day, year (16 bits), reduced to a real date
//   23     caption length (mod 81)
#include "Scratch.h"
#include "platform/ExecutableFolder.h"
#include "core/CivilDate.h"
#include "compose/Composer.h"
#include "picture/PictureLoader.h"
#include "qt/common/Fonts.h"
#include "qt/common/QtTextPainter.h"
#include "core/WallEntry.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

using namespace tokinoe;

namespace {

constexpr std::size_t ControlSize = 24;

}  // namespace

// Fontconfig keeps its configuration until the process ends and Qt never
// hands it back; that is not ours to report.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The fonts the schedule names, mapped as for the programs.
    PrepareFontEnvironment(platform::ExecutableFolder());
    static int argc = 1;
    static char name[] = "fuzz_compose";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < ControlSize)
        return 0;
    const std::uint8_t* c = data;
    const std::size_t captionLength = std::min<std::size_t>(c[23] % 81, size - ControlSize);
    const std::string_view caption(reinterpret_cast<const char*>(data + ControlSize), captionLength);
    const std::uint8_t* picture = data + ControlSize + captionLength;
    const std::size_t pictureSize = size - ControlSize - captionLength;
    auto u16 = [c](int at) { return static_cast<std::uint16_t>(c[at] | (c[at + 1] << 8)); };

    const bool preview = c[0] & 1;
    const bool reload = c[0] & 64;
    const std::string wallpaperFile = fuzz::ScratchFolder() + "OriginalPaper.bmp";
    const std::string picturePath =
        reload ? wallpaperFile
               : fuzz::ScratchFolder() +
                     ((c[0] & 2) ? "picture.jpg" : c[1] >= 128 ? "picture.png" : "picture.bmp");
    fuzz::WriteScratch(picturePath.substr(fuzz::ScratchFolder().size()), picture, pictureSize);

    TWallEntry e = DefaultEntry();
    if (!reload)
        e.ImagePath.Assign(picturePath);
    e.ReloadCurrent = reload ? 1 : 0;
    e.Layout = static_cast<std::uint8_t>(c[1] % 12);
    e.BackColor = 0x00405060;
    TOverlay* overlays[2] = {&e.OverlayA, &e.OverlayB};
    for (int i = 0; i < 2; ++i) {
        if (c[0] & (4 << (2 * i)))
            overlays[i]->Path.Assign(picturePath);
        overlays[i]->Transparent = (c[0] & (8 << (2 * i))) ? 1 : 0;
        overlays[i]->X = u16(4 + 4 * i);
        overlays[i]->Y = u16(6 + 4 * i);
    }
    e.CaptionText.Assign(caption);
    e.CaptionPos = c[12];
    e.FontSize = c[13];
    e.FontStyle = c[14];
    e.FontColor = 0x00FFFFFF;
    e.Outline = (c[0] & 128) ? 1 : 0;
    e.OutlineColor = 0x00202020;
    e.CalendarOn = c[15];
    e.CalendarPos = c[16];
    e.CalendarSize = c[17];
    e.CalendarColors = c[18];
    const int year = 1 + u16(21) % 9999;
    const int month = 1 + c[19] % 12;
    const int day = 1 + c[20] % DaysInMonth(year, month);
    const int width = 1 + c[2] % 64, height = 1 + c[3] % 64;
    const TComposeDate date{static_cast<std::uint16_t>(year), static_cast<std::uint16_t>(month),
                            static_cast<std::uint16_t>(day)};

    static TQtTextPainter painter;
    try {
        if (preview) {
            TPicture target(width, height, TPixelFormat::Bgr24);
            ComposePreview(e, date, target, painter);
        } else {
            ComposeWallpaperFile(e, date, width, height, wallpaperFile, painter);
        }
    } catch (const TPictureError&) {
        return 0;
    }
    // The saved wallpaper reads back at the canvas size.
    if (!preview) {
        const TPicture saved = LoadPicture(wallpaperFile);
        if (saved.Width() != width || saved.Height() != height)
            __builtin_trap();
    }
    return 0;
}
