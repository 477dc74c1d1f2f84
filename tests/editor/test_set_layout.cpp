// The one table both editor windows are made from: every control within
// the control it sits in, no two siblings over each other, and every id and
// name once.
#include "editor/SetLayout.h"

#include "editor/EntryForm.h"

#include <gtest/gtest.h>

#include <set>

using namespace tokinoe::editor;

namespace {

bool Overlap(const TBox& a, const TBox& b)
{
    return a.X < b.X + b.Width && b.X < a.X + a.Width && a.Y < b.Y + b.Height && b.Y < a.Y + a.Height;
}

// Where a control's inside begins for its children: a frame's caption line
// is part of its rectangle.
TBox Inside(int parent, int page, int width, int height)
{
    if (parent == 0)
        return page < 0 ? TBox{0, 0, width, height} : TBox{0, 0, 496 - 8, 349 - 26};
    const TBox p = ControlDef(parent).Place;
    return {0, 0, p.Width, p.Height};
}

TEST(SetLayout, ControlsLieWithinTheirParentsAndNoSiblingsOverlap)
{
    for (const auto& [table, width, height] :
         {std::tuple{&SetWindowLayout(), SetWindowWidth, SetWindowHeight},
          std::tuple{&PreviewLayout(), PreviewWidth, PreviewHeight}}) {
        std::set<int> ids;
        std::set<std::string> names;
        for (const TControlDef& c : *table) {
            SCOPED_TRACE(c.Name);
            EXPECT_TRUE(ids.insert(c.Id).second);
            EXPECT_TRUE(names.insert(c.Name).second);
            if (c.Kind == TControlKind::Page)
                continue;
            const TBox in = Inside(c.Parent, c.Page, width, height);
            EXPECT_GE(c.Place.X, in.X);
            EXPECT_GE(c.Place.Y, in.Y);
            EXPECT_LE(c.Place.X + c.Place.Width, in.X + in.Width);
            EXPECT_LE(c.Place.Y + c.Place.Height, in.Y + in.Height);
            for (const TControlDef& other : *table) {
                if (&other == &c || other.Parent != c.Parent || other.Page != c.Page ||
                    other.Kind == TControlKind::Page)
                    continue;
                // The preview's label lies on its rounded shape; the tabs
                // hold the pages.
                const bool layered = (c.Id == ids::Label1 && other.Id == ids::Shape1) ||
                                     (c.Id == ids::Shape1 && other.Id == ids::Label1) ||
                                     (c.Id == ids::Shape1 && other.Id == ids::Image1) ||
                                     (c.Id == ids::Image1 && other.Id == ids::Shape1) ||
                                     (c.Id == ids::Label1 && other.Id == ids::Image1) ||
                                     (c.Id == ids::Image1 && other.Id == ids::Label1) ||
                                     c.Kind == TControlKind::Bevel || other.Kind == TControlKind::Bevel;
                if (!layered) {
                    EXPECT_FALSE(Overlap(c.Place, other.Place)) << "over " << other.Name;
                }
            }
        }
    }
}

TEST(SetLayout, TheTableNamesEveryControlTheWindowsUse)
{
    EXPECT_EQ(ControlDef(ids::CheckBoxReload).Name, "CheckBoxReload");
    EXPECT_EQ(PlaceOnPage(ControlDef(ids::CheckBoxReload)).X, 1 + 12);
    EXPECT_EQ(PlaceOnPage(ControlDef(ids::CheckBoxReload)).Y, 78 + 44);
    // The strip's thumbnails lie in their panels, in the strip's frame.
    EXPECT_EQ(PlaceOnPage(ControlDef(ids::Image0 + 2)).X, 4 + 7 + 68 * 2 + 2);
    for (int g = 0; g < GroupCount; ++g)
        for (int i = 0; i < GroupSize(g); ++i)
            EXPECT_EQ(ControlDef(ids::GroupFirstBox[g] + i).Caption, BoxCaption(g, i));
    EXPECT_EQ(ControlDef(ids::OverlayId(ids::EditEx1x, 1)).Name, "EditEx2x");
    EXPECT_EQ(ItemTexts(ControlDef(ids::OverlayId(ids::ComboBoxEx1, 1)).Items).size(), 10u);
    EXPECT_THROW(ControlDef(99999), std::out_of_range);
}

}  // namespace
