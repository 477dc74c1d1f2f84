/*
 * Turns a scroll position into a moment of the year, its label and a composed picture. Position
 * and label change first; the picture is replaced only once a composition has succeeded. The
 * drawing count rises with each replacement, so a window can tell when to copy.
 */
#include "editor/YearPreview.h"

#include "compose/Composer.h"
#include "core/CivilDate.h"

#include <algorithm>
#include <utility>

namespace tokinoe::editor {

// Both sides fall back together: 1920 x 0 gives 1024 x 768, not 1920 x 768.
TYearPreview::TYearPreview(TSchedule& schedule, TPictureCache& pictures, TTextPainter& painter, int width,
                           int height, std::function<int()> year)
    : Schedule_(schedule), Pictures_(pictures), Painter_(painter), Year_(std::move(year)),
      Width_(width > 0 && height > 0 ? width : 1024), Height_(width > 0 && height > 0 ? height : 768)
{
    if (!Year_)
        Year_ = [] { return LocalToday().Year; };
    Label_ = MomentText(MomentAt(0, Year_()));
}

void TYearPreview::MoveTo(int position)
{
    Position_ = std::clamp(position, 0, PreviewLastPosition);
    // Asked once per move, so the label and the chosen entry belong to the same year even if the
    // source changes meanwhile.
    const int year = Year_();
    const TMoment m = MomentAt(Position_, year);
    Label_ = MomentText(m);
    if (Picture_.IsNull()) {
        Picture_ = TPicture(Width_, Height_, TPixelFormat::Bgr24);
        Picture_.Fill(0);
        // The black picture counts as a drawing too, so a window copies it even when the first
        // moment has no entry.
        ++Drawings_;
    }
    const std::int32_t i = EntryAt(Schedule_, Position_, year);
    if (i < 0)
        return;
    // On a canvas of its own: a failed composition leaves the picture as it
    // was.
    TPicture canvas(Width_, Height_, TPixelFormat::Bgr24);
    ComposePreview(Schedule_.Entries[static_cast<std::size_t>(i)],
                   {static_cast<std::uint16_t>(m.Year), static_cast<std::uint16_t>(m.Month),
                    static_cast<std::uint16_t>(m.Day)},
                   canvas, Painter_, [this](const std::string& path) { return Pictures_.Picture(path); });
    Picture_ = std::move(canvas);
    ++Drawings_;
}

}  // namespace tokinoe::editor
