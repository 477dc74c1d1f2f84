// The strip: six panels over the 100 entries, its scroll position, the
// selected entry, and moving entries along it.
#pragma once

#include "core/DataUnit.h"
#include "core/WallEntry.h"

#include <array>

namespace tokinoe::editor {

class TStrip {
public:
    static constexpr int PanelCount = 6;
    static constexpr int LastScroll = EntryCount - PanelCount;

    int Scroll() const { return Scroll_; }
    int SelectedEntry() const { return SelectedEntry_; }
    int SelectedPanel() const { return SelectedEntry_ - Scroll_; }
    int EntryOfPanel(int panel) const { return Scroll_ + panel; }

    // The strip shows entries p..p+5 (p within 0..LastScroll); a selection
    // scrolled out of sight moves to the nearest entry in sight.
    void ScrollTo(int p);
    // A click on panel 0..5 selects its entry.
    void SelectPanel(int panel);
    // Swap the selected entry with the one before (after) it; the selection
    // follows the entry, the strip scrolling by one when it would leave the
    // strip. False, and nothing changes, at the first (last) entry.
    bool MoveBack(std::array<TWallEntry, EntryCount>& entries);
    bool MoveNext(std::array<TWallEntry, EntryCount>& entries);

private:
    int Scroll_ = 0;
    int SelectedEntry_ = 0;
};

}  // namespace tokinoe::editor
