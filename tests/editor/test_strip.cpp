// The strip without a window: scrolling, selecting and moving entries.
#include "editor/Strip.h"

#include <gtest/gtest.h>

using namespace tokinoe;
using namespace tokinoe::editor;

namespace {

// Entries told apart by their hours mask.
std::array<TWallEntry, EntryCount> Numbered()
{
    std::array<TWallEntry, EntryCount> entries{};
    for (int i = 0; i < EntryCount; ++i)
        entries[static_cast<std::size_t>(i)].Hours = static_cast<std::uint32_t>(i + 1);
    return entries;
}

TEST(Strip, ScrollingPastTheSelectionSelectsTheNearestEntryInSight)
{
    TStrip strip;
    strip.SelectPanel(3);
    EXPECT_EQ(strip.SelectedEntry(), 3);
    strip.ScrollTo(2);  // still in sight
    EXPECT_EQ(strip.SelectedEntry(), 3);
    EXPECT_EQ(strip.SelectedPanel(), 1);
    strip.ScrollTo(10);
    EXPECT_EQ(strip.SelectedEntry(), 10);
    EXPECT_EQ(strip.SelectedPanel(), 0);
    strip.SelectPanel(5);
    strip.ScrollTo(0);
    EXPECT_EQ(strip.SelectedEntry(), 5);
    EXPECT_EQ(strip.SelectedPanel(), 5);
    strip.ScrollTo(TStrip::LastScroll);
    strip.SelectPanel(5);
    EXPECT_EQ(strip.SelectedEntry(), EntryCount - 1);
    EXPECT_EQ(strip.EntryOfPanel(0), EntryCount - TStrip::PanelCount);
}

TEST(Strip, MovingSwapsRecordsAndScrollsAtTheEdges)
{
    auto entries = Numbered();
    TStrip strip;
    EXPECT_FALSE(strip.MoveBack(entries));  // the first entry stays first
    EXPECT_EQ(entries[0].Hours, 1U);

    strip.ScrollTo(10);
    strip.SelectPanel(0);  // entry 10, at the left edge
    ASSERT_TRUE(strip.MoveBack(entries));
    EXPECT_EQ(entries[9].Hours, 11U);
    EXPECT_EQ(entries[10].Hours, 10U);
    EXPECT_EQ(strip.SelectedEntry(), 9);
    EXPECT_EQ(strip.Scroll(), 9);

    strip.SelectPanel(5);  // entry 14, at the right edge
    ASSERT_TRUE(strip.MoveNext(entries));
    EXPECT_EQ(entries[15].Hours, 15U);
    EXPECT_EQ(entries[14].Hours, 16U);
    EXPECT_EQ(strip.SelectedEntry(), 15);
    EXPECT_EQ(strip.Scroll(), 10);

    strip.SelectPanel(2);  // inside the strip: no scrolling
    ASSERT_TRUE(strip.MoveNext(entries));
    EXPECT_EQ(strip.SelectedEntry(), 13);
    EXPECT_EQ(strip.Scroll(), 10);

    strip.ScrollTo(TStrip::LastScroll);
    strip.SelectPanel(5);
    const auto before = entries;
    EXPECT_FALSE(strip.MoveNext(entries));  // the last entry stays last
    EXPECT_EQ(entries[EntryCount - 1].Hours, before[EntryCount - 1].Hours);
    EXPECT_EQ(strip.SelectedEntry(), EntryCount - 1);
}

}  // namespace
