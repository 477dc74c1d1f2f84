/*
 * Draws one schedule entry, or a resampled picture, into a 24-bit bitmap file. Render takes its
 * arguments apart and checks them, then loads the schedule, and only then asks for a painter, so a
 * bad command line fails before the caller has to start a text library. A preview is composed in
 * memory and saved here, while the wallpaper proper is left to the composer, which gets the output
 * path. ResampleAnyPicture needs neither a schedule nor a painter.
 */
#include "Render.h"

#include "Arguments.h"
#include "compose/BmpWriter.h"
#include "compose/Composer.h"
#include "core/CivilDate.h"
#include "core/Schedule.h"
#include "core/Utf8Path.h"
#include "picture/PictureLoader.h"

#include <filesystem>
#include <memory>
#include <new>

namespace tokinoe::cli {

int Render(const std::vector<std::string>& args, const std::function<std::string()>& defaultFile,
           const TPainterMaker& makePainter)
{
    std::vector<std::string> positional;
    std::string size;
    std::string date;
    bool preview = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--preview")
            preview = true;
        else if (args[i] == "--size" || args[i] == "--date") {
            if (i + 1 >= args.size())
                throw TUsageError(args[i] + " needs a value");
            (args[i] == "--size" ? size : date) = args[i + 1];
            // Steps over the value just taken, so it is never looked at as an option or a
            // positional. When an option is repeated, the last value counts.
            ++i;
        } else if (args[i].rfind("--", 0) == 0)
            throw TUsageError("unknown option '" + args[i] + "'");
        else
            positional.push_back(args[i]);
    }
    // Two positionals are INDEX and OUT.bmp. `defaultFile` is called only in this case, so a FILE
    // that was given does not depend on it.
    if (positional.size() == 2)
        positional.insert(positional.begin(), defaultFile());
    if (positional.size() != 3 || size.empty() || date.empty())
        throw TUsageError(
            "render takes FILE INDEX OUT.bmp --size WxH --date YYYY-MM-DD (see 'tokinoe-cli render --help')");
    const int index = ParseInt(positional[1], "index");
    if (index >= EntryCount)
        throw TUsageError("bad index '" + positional[1] + "': expected 0..99");
    const auto [canvasWidth, canvasHeight] = ParseSize(size);
    // The fixed positions cut out below rely on this shape. "2024-2-30" fails here for its length,
    // while "2024-02-30" passes and is refused as no such day.
    if (date.size() != 10 || date[4] != '-' || date[7] != '-')
        throw TUsageError("bad date '" + date + "': expected YYYY-MM-DD");
    const int year = ParseInt(date.substr(0, 4), "date");
    const int month = ParseInt(date.substr(5, 2), "date");
    const int day = ParseInt(date.substr(8, 2), "date");
    if (year < 1 || !IsValidDate(year, month, day))
        throw TUsageError("bad date '" + date + "': no such day");
    RequireFile(positional[0]);

    TSchedule schedule = TSchedule::ForDataFile(positional[0]);
    schedule.LoadSchedule();
    const std::string& out = positional[2];
    // Held until the function returns, because both ways of composing below draw through the
    // reference taken from it.
    const std::unique_ptr<TTextPainter> made = makePainter();
    TTextPainter& painter = *made;
    const TComposeDate on{static_cast<std::uint16_t>(year), static_cast<std::uint16_t>(month),
                          static_cast<std::uint16_t>(day)};
    if (preview) {
        TPicture canvas(canvasWidth, canvasHeight, TPixelFormat::Bgr24);
        ComposePreview(schedule.Entries[index], on, canvas, painter);
        SaveBmp24(canvas, out);
    } else {
        ComposeWallpaperFile(schedule.Entries[index], on, canvasWidth, canvasHeight, out, painter);
    }
    return 0;
}

int ResampleAnyPicture(const std::vector<std::string>& args)
{
    const auto [width, height] = ResampleSize(args);
    TPictureReader picture(args[0]);
    TPicture result(width, height, TPixelFormat::Bgr24);
    // The stride goes along with the width because a row in the picture's memory may be longer
    // than its pixels.
    picture.ResampleInto(result.Bits(), width, height, result.Stride());
    SaveBmp24(result, args[2]);
    return 0;
}

}  // namespace tokinoe::cli
