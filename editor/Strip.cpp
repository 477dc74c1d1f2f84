/*
 * Two numbers carry the state: the first entry in sight and the selected one. Each change leaves
 * the selection among the six entries in sight, which is what keeps SelectedPanel within 0..5.
 */
#include "editor/Strip.h"

#include <algorithm>
#include <utility>

namespace tokinoe::editor {

void TStrip::ScrollTo(int p)
{
    Scroll_ = std::clamp(p, 0, LastScroll);
    // Scrolling from 20 to 10 with entry 22 selected leaves 10..15 in sight and selects 15.
    SelectedEntry_ = std::clamp(SelectedEntry_, Scroll_, Scroll_ + PanelCount - 1);
}

void TStrip::SelectPanel(int panel)
{
    SelectedEntry_ = Scroll_ + std::clamp(panel, 0, PanelCount - 1);
}

bool TStrip::MoveBack(std::array<TWallEntry, EntryCount>& entries)
{
    const int s = SelectedEntry_;
    if (s == 0)
        return false;
    std::swap(entries[static_cast<std::size_t>(s - 1)], entries[static_cast<std::size_t>(s)]);
    SelectedEntry_ = s - 1;
    if (SelectedEntry_ < Scroll_)
        Scroll_ = SelectedEntry_;
    return true;
}

bool TStrip::MoveNext(std::array<TWallEntry, EntryCount>& entries)
{
    const int s = SelectedEntry_;
    if (s >= EntryCount - 1)
        return false;
    std::swap(entries[static_cast<std::size_t>(s)], entries[static_cast<std::size_t>(s + 1)]);
    SelectedEntry_ = s + 1;
    // With 0..5 in sight and entry 5 selected, the selection becomes 6 and the scroll 1, so the
    // moved entry stays on the last panel.
    if (SelectedEntry_ > Scroll_ + PanelCount - 1)
        Scroll_ = std::min(Scroll_ + 1, LastScroll);
    return true;
}

}  // namespace tokinoe::editor
