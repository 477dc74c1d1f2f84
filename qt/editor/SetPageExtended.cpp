/*
 * Builds the page with the layout choice, the background colour, two alike overlay frames and the
 * calendar settings. The overlay controls are kept in Overlays_ by index, and that index travels
 * with each handler so one loop serves both. Changes reach the schedule by two routes: the layout
 * choice is written into the selected entry directly, while spins and calendar lists call
 * StoreSelected, which takes no argument. Check boxes have no connection here and are passed to
 * Bind instead.
 */
#include "qt/editor/SetUnit.h"

#include "qt/editor/ErrorBox.h"
#include "qt/editor/FormParts.h"
#include "qt/editor/Glyphs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

// The second page: display mode, background colour, the two overlays with
// their position calculators, and the calendar.
namespace tokinoe::editor {

void TSetForm::BuildPageExtended(QWidget* page)
{
    RadioGroupSw_ = new TRadioGroup(U("表示"), Items(LayoutItems()), 4, page);
    RadioGroupSw_->setObjectName(QStringLiteral("RadioGroupSw"));
    RadioGroupSw_->setGeometry(2, 2, 483, 67);
    // The index of the chosen button is itself the stored value, so reordering the layout items
    // would change the meaning of existing entries. The target is looked up at the time of the
    // click, so it follows the current selection.
    connect(RadioGroupSw_, &TRadioGroup::ItemSelected, this, [this](int index) {
        // Written at once, without a whole store.
        Schedule_.Entries[static_cast<std::size_t>(Strip_.SelectedEntry())].Layout =
            static_cast<std::uint8_t>(index);
    });

    auto* groupBc = new QGroupBox(U("背景(色)"), page);
    groupBc->setObjectName(QStringLiteral("GroupBoxBc"));
    groupBc->setGeometry(2, 71, 483, 45);
    auto* bc = FlatButton(groupBc, "SpeedButtonBc", 8, 14, 23, 22, "背景色の選択",
                          static_cast<int>(TGlyph::Color));
    connect(bc, &QToolButton::clicked, this, [this] { Guarded([&] { ChooseBackColor(); }); });
    // Shows the colour next to the button that picks it; kept as a member because its colour is
    // set outside this method.
    ShapeBc_ = new TShape(groupBc);
    ShapeBc_->setObjectName(QStringLiteral("ShapeBc"));
    ShapeBc_->setGeometry(49, 14, 48, 22);

    // The calculator starts with a blank row, so its items are one higher than in the other
    // position lists: the first position is item 1 here but item 0 for the calendar. PlaceOverlay
    // gets the raw item, blank row included.
    QStringList calculator{QString()};
    calculator << Items(PositionItems());
    for (int k = 0; k < 2; ++k) {
        const QString ex = QStringLiteral("Ex%1").arg(k + 1);
        // Puts the overlay's number between kind and suffix: for k = 0, "SpeedButton" and "D" give
        // SpeedButtonEx1D; for k = 1, "UpDown" and "y" give UpDownEx2y. It refers to this pass's
        // ex, so it must not be kept beyond the loop body.
        auto name = [&](const char* kind, const char* suffix = "") {
            return U(kind) + ex + U(suffix);
        };
        auto* frame = new QGroupBox(k == 0 ? U("追加画像 A") : U("追加画像 B"), page);
        frame->setObjectName(name("GroupBox"));
        // The frames are 69 high and 3 apart: the first ends at 118 + 69 = 187 and the second
        // starts at 190.
        frame->setGeometry(2, k == 0 ? 118 : 190, 483, 69);
        TOverlayControls& o = Overlays_[static_cast<std::size_t>(k)];
        o.Image = new TImage(frame);
        o.Image->setObjectName(name("Image"));
        o.Image->setGeometry(12, 19, 40, 40);
        // Made with an empty name, because the name depends on k and is set on the next statement.
        auto* choose = FlatButton(frame, "", 61, 14, 23, 26, "画像の選択",
                                  static_cast<int>(TGlyph::Picture));
        choose->setObjectName(name("SpeedButton"));
        connect(choose, &QToolButton::clicked, this,
                [this, k] { Guarded([&] { ChooseOverlay(k); }); });
        auto* remove = FlatButton(frame, "", 61, 40, 23, 22, "消去", static_cast<int>(TGlyph::Delete));
        remove->setObjectName(name("SpeedButton", "D"));
        connect(remove, &QToolButton::clicked, this,
                [this, k] { Guarded([&] { RemoveOverlay(k); }); });
        o.Label = new QLabel(frame);
        o.Label->setObjectName(name("Label"));
        o.Label->setGeometry(102, 12, 368, 25);
        o.Label->setWordWrap(true);
        o.Transparent = new QCheckBox(U("透過"), frame);
        o.Transparent->setObjectName(name("CheckBox"));
        o.Transparent->move(101, 42);
        o.Transparent->adjustSize();
        Bind(o.Transparent);
        MakeLabel(frame, "", 166, 44, U("左"))->setObjectName(name("Label", "x"));
        o.EditX = new QLineEdit(frame);
        o.EditX->setObjectName(name("Edit", "x"));
        o.EditX->setGeometry(181, 40, 35, 20);
        // Typing is shut off, so the number changes through the spin beside it, which is given
        // this edit when it is made. The edit must therefore exist first. The same holds for the
        // other axis.
        o.EditX->setReadOnly(true);
        o.UpDownX = new TUpDown(frame, o.EditX);
        o.UpDownX->setObjectName(name("UpDown", "x"));
        o.UpDownX->setGeometry(216, 40, 17, 20);
        MakeLabel(frame, "", 245, 44, U("上"))->setObjectName(name("Label", "y"));
        o.EditY = new QLineEdit(frame);
        o.EditY->setObjectName(name("Edit", "y"));
        o.EditY->setGeometry(260, 40, 35, 20);
        o.EditY->setReadOnly(true);
        o.UpDownY = new TUpDown(frame, o.EditY);
        o.UpDownY->setObjectName(name("UpDown", "y"));
        o.UpDownY->setGeometry(295, 40, 17, 20);
        for (TUpDown* u : {o.UpDownX, o.UpDownY})
            connect(u, &TUpDown::Released, this, [this] { Guarded([&] { StoreSelected(); }); });
        MakeLabel(frame, "", 323, 44, U("座標計算"))->setObjectName(name("Label", "Calc"));
        // Choosing a position calls PlaceOverlay, not StoreSelected. activated reports choices by
        // the user alone, so setting the list from code does not move the overlay.
        o.Calculator = MakeList(frame, "", QRect(377, 40, 57, 20), calculator);
        o.Calculator->setObjectName(name("ComboBox"));
        connect(o.Calculator, &QComboBox::activated, this,
                [this, k](int item) { Guarded([&] { PlaceOverlay(k, item); }); });
    }

    auto* cal = new QGroupBox(U("カレンダー"), page);
    cal->setObjectName(QStringLiteral("GroupBoxCalendar"));
    cal->setGeometry(2, 261, 483, 55);
    // The box has no text of its own; the captions beside it are separate labels, so only the
    // small square reacts to a click.
    CheckBoxCalendar_ = new QCheckBox(cal);
    CheckBoxCalendar_->setObjectName(QStringLiteral("CheckBoxCalendar"));
    CheckBoxCalendar_->move(13, 22);
    CheckBoxCalendar_->resize(18, 17);
    Bind(CheckBoxCalendar_);
    MakeLabel(cal, "LabelCalendar", 51, 26, U("位置"));
    ComboBoxCalendar_ = MakeList(cal, "ComboBoxCalendar", QRect(81, 22, 58, 20), Items(PositionItems()));
    MakeLabel(cal, "LabelCalendarS", 151, 26, U("大きさ"));
    ComboBoxCalendarS_ =
        MakeList(cal, "ComboBoxCalendarS", QRect(188, 22, 58, 20), Items(CalendarSizeItems()));
    MakeLabel(cal, "LabelCalendarC", 263, 26, U("色"));
    ComboBoxCalendarC_ =
        MakeList(cal, "ComboBoxCalendarC", QRect(284, 22, 97, 20), Items(CalendarColorItems()));
    for (QComboBox* c : {ComboBoxCalendar_, ComboBoxCalendarS_, ComboBoxCalendarC_})
        connect(c, &QComboBox::activated, this, [this] { Guarded([&] { StoreSelected(); }); });
}

}  // namespace tokinoe::editor
