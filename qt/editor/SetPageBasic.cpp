/*
 * Builds the five check-box groups of a page from one table, each with a button that switches the
 * group. The boxes go into Boxes_ in index order, so a box's place there is its number within the
 * group, and each is also passed to Bind so the form sees its events. Building the page twice
 * would append the boxes a second time.
 */
#include "qt/editor/SetUnit.h"

#include "qt/editor/ErrorBox.h"
#include "qt/editor/FormParts.h"
#include "qt/editor/Glyphs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QToolButton>

#include <algorithm>

// The first page: the check-box groups of months, weekdays, days, hours and
// minutes.
namespace tokinoe::editor {

namespace {

struct TGroupDef {
    const char* Frame;
    const char* Caption;
    QRect Geometry;
    const char* BoxName;
    const char* Toggle;
    int Count;
    QSize BoxSize;
    // Holds one top per row of six boxes, so 31 boxes need six entries. The weekdays use a single
    // row of seven.
    std::vector<int> RowTops;
};

const std::array<TGroupDef, GroupCount>& GroupDefs()
{
    static const std::array<TGroupDef, GroupCount> defs = {{
        {"GroupBoxM", "月", QRect(2, 2, 483, 44), "CheckBoxM", "SpeedButtonM", 12, QSize(57, 17),
         {8, 24}},
        {"GroupBoxW", "曜日", QRect(1, 48, 483, 39), "CheckBoxW", "SpeedButtonW", 7, QSize(55, 17),
         {14}},
        {"GroupBoxD", "日", QRect(2, 89, 483, 106), "CheckBoxD", "SpeedButtonD", 31, QSize(59, 17),
         {8, 23, 38, 54, 69, 85}},
        {"GroupBoxC", "時刻", QRect(1, 195, 483, 75), "CheckBoxC", "SpeedButtonC", 24,
         QSize(59, 17), {8, 23, 39, 55}},
        {"GroupBoxF", "分", QRect(1, 272, 483, 45), "CheckBoxF", "SpeedButtonF", 12, QSize(59, 17),
         {8, 24}},
    }};
    return defs;
}

}  // namespace

void TSetForm::BuildPageBasic(QWidget* page)
{
    static const int lefts[6] = {41, 114, 188, 261, 335, 409};
    static const int weekdayLefts[7] = {41, 102, 163, 225, 286, 347, 409};
    for (int g = 0; g < GroupCount; ++g) {
        const TGroupDef& def = GroupDefs()[static_cast<std::size_t>(g)];
        auto* frame = new QGroupBox(U(def.Caption), page);
        frame->setObjectName(U(def.Frame));
        frame->setGeometry(def.Geometry);
        auto& boxes = Boxes_[static_cast<std::size_t>(g)];
        for (int i = 0; i < def.Count; ++i) {
            auto* box = new QCheckBox(QString::fromStdString(BoxCaption(g, i)), frame);
            box->setObjectName(QStringLiteral("%1%2").arg(U(def.BoxName)).arg(i));
            // Six boxes to a row, except for weekdays. Day box 14 has row 14 / 6 = 2 and column 14
            // % 6 = 2, which puts it at left 188, top 38.
            const int row = g == GroupWeekdays ? 0 : i / 6;
            const int left = g == GroupWeekdays ? weekdayLefts[i] : lefts[i % 6];
            box->setGeometry(left, def.RowTops[static_cast<std::size_t>(row)], def.BoxSize.width(),
                             def.BoxSize.height());
            Bind(box);
            boxes.push_back(box);
        }
        // Centres the 22-pixel button in the frame, 3 pixels lower to allow for the caption, and
        // never above 6. A frame 106 high gives 84 / 2 + 3 = 45.
        const int top = std::max(6, (def.Geometry.height() - 22) / 2 + 3);
        auto* toggle = FlatButton(frame, def.Toggle, 8, top, 23, 22, "全てON/OFF",
                                  static_cast<int>(TGlyph::Toggle));
        connect(toggle, &QToolButton::clicked, this, [this, g] { Guarded([&] { ToggleGroup(g); }); });
    }
}

}  // namespace tokinoe::editor
