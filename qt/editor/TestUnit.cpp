/*
 * Turns a scroll bar position into a date and time and paints the picture the schedule yields for
 * it. The scroll bar holds the position: the buttons only set its value, and its change signal
 * runs ScrollBar1Change, which labels the moment, finds an entry, composes it on a canvas and
 * copies the result into Picture_. The view paints from that same Picture_ by reference, so an
 * update() after the copy is enough to show it.
 */
#include "qt/editor/TestUnit.h"

#include "qt/editor/ErrorBox.h"
#include "qt/editor/Glyphs.h"
#include "qt/editor/PictureCache.h"
#include "core/CivilDate.h"
#include "compose/Composer.h"
#include "qt/common/QtPicture.h"
#include "qt/common/QtTextPainter.h"
#include "qt/common/Fonts.h"

#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>

namespace tokinoe::editor {

void TPictureView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(rect(), Picture_);
}

// One position is five minutes, so 12 make an hour and 288 a day. Position 411 is one whole day
// plus 123 steps: 2 January, 34 % 24 = 10 hours, 3 * 5 = 15 minutes.
TMoment MomentAt(int position, int year)
{
    // Adding to a day number leaves month lengths and leap years to CivilFromDays: day offset 59
    // is 29 February in 2024 but 1 March in 2023.
    const TCivilDate date = CivilFromDays(DaysFromCivil(year, 1, 1) + position / 288);
    return {date.Year, date.Month, date.Day, WeekdayOf(date.Year, date.Month, date.Day),
            (position / 12) % 24, (position % 12) * 5};
}

QString MomentText(const TMoment& m)
{
    // Indexed by Weekday with Sunday as 0, so the value must lie in 0 to 6.
    static const char* const names[7] = {"日曜", "月曜", "火曜", "水曜", "木曜", "金曜", "土曜"};
    return QString::fromUtf8("%1月%2日 %3 %4:%5")
        .arg(m.Month)
        .arg(m.Day)
        .arg(QString::fromUtf8(names[m.Weekday]))
        .arg(m.Hour)
        .arg(m.Minute);
}

TTestForm::TTestForm(TSchedule& schedule, TPictureCache& pictures, QSize screenSize, QWidget* parent)
    : QDialog(parent), Schedule_(schedule), Pictures_(pictures),
      Year_([] { return LocalToday().Year; }),
      Picture_(screenSize.isValid() ? screenSize : QSize(1024, 768), QImage::Format_RGB32)
{
    setObjectName(QStringLiteral("TestForm"));
    setWindowTitle(QString::fromUtf8("ときのえ　（動作確認）"));
    // CustomizeWindowHint drops the default title bar hints, leaving just the ones listed here.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(600, 487);
    QFont font(QString::fromUtf8(PGothicFamily));
    font.setPixelSize(12);
    setFont(font);
    // Until a moment draws an entry the picture is black.
    Picture_.fill(Qt::black);

    // The view keeps a reference to the member, not a copy, so Picture_ must be drawn into in
    // place.
    Image1_ = new TPictureView(Picture_, this);
    Image1_->setObjectName(QStringLiteral("Image1"));
    Image1_->setGeometry(0, 0, 600, 450);
    auto* bevel = new TBevel(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setGeometry(0, 450, 600, 37);

    auto button = [&](const char* name, int x, TGlyph glyph) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromUtf8(name));
        b->setGeometry(x, 460, 20, 20);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIcon(MakeGlyph(glyph));
        return b;
    };
    auto* dayBack = button("SpeedButton1", 4, TGlyph::DayBack);
    auto* hourBack = button("SpeedButton2", 24, TGlyph::HourBack);
    auto* hourForward = button("SpeedButton3", 556, TGlyph::HourForward);
    auto* dayForward = button("SpeedButton4", 576, TGlyph::DayForward);

    ScrollBar1_ = new QScrollBar(Qt::Horizontal, this);
    ScrollBar1_->setObjectName(QStringLiteral("ScrollBar1"));
    ScrollBar1_->setGeometry(44, 458, 512, 21);
    ScrollBar1_->setRange(0, LastPosition);
    ScrollBar1_->setSingleStep(1);
    ScrollBar1_->setPageStep(1);
    ScrollBar1_->setValue(0);
    // Label1_ is created further down, so the handler must not run during construction; the first
    // run comes from showEvent.
    connect(ScrollBar1_, &QScrollBar::valueChanged, this,
            [this] { Guarded([&] { ScrollBar1Change(); }); });

    // A step that would leave the year does nothing.
    connect(dayBack, &QToolButton::clicked, this,
            [this] { Step(-288, ScrollBar1_->value() >= 288); });
    connect(hourBack, &QToolButton::clicked, this,
            [this] { Step(-12, ScrollBar1_->value() >= 12); });
    connect(hourForward, &QToolButton::clicked, this,
            [this] { Step(12, ScrollBar1_->value() <= LastPosition - 12); });
    connect(dayForward, &QToolButton::clicked, this,
            [this] { Step(288, ScrollBar1_->value() <= LastPosition - 288); });

    // Siblings stack in order of creation: the shape has to come after the image and before the
    // label to lie between them.
    auto* shape = new TRoundShape(this);
    shape->setObjectName(QStringLiteral("Shape1"));
    shape->setGeometry(200, 4, 189, 33);
    Label1_ = new QLabel(QString::fromUtf8("10月10日 金曜 10:15"), this);
    Label1_->setObjectName(QStringLiteral("Label1"));
    Label1_->setGeometry(207, 12, 176, 20);
    Label1_->setAlignment(Qt::AlignCenter);
    Label1_->setAttribute(Qt::WA_TranslucentBackground);
    QFont labelFont(QString::fromUtf8(GothicFamily));
    labelFont.setPixelSize(16);
    labelFont.setBold(true);
    Label1_->setFont(labelFont);
}

// Setting the value redraws through valueChanged. Without the check the scroll bar would clamp the
// target: a day back from position 100 would land on 0 instead of staying put.
void TTestForm::Step(int delta, bool allowed)
{
    if (allowed)
        ScrollBar1_->setValue(ScrollBar1_->value() + delta);
}

void TTestForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Showing the form does not change the scroll bar's value, so no signal would fire; the direct
    // call draws the current position at each show.
    Guarded([&] { ScrollBar1Change(); });
}

void TTestForm::ScrollBar1Change()
{
    const TMoment m = MomentAt(ScrollBar1_->value(), Year_());
    Label1_->setText(MomentText(m));
    const std::int32_t i = Schedule_.FindEntry(
        static_cast<std::uint16_t>(m.Month), static_cast<std::uint16_t>(m.Day),
        static_cast<std::uint16_t>(m.Weekday), static_cast<std::uint16_t>(m.Hour),
        static_cast<std::uint16_t>(m.Minute));
    // With no entry the label already shows the new moment, while the picture keeps what was last
    // drawn.
    if (i < 0)
        return;
    TPicture canvas(Picture_.width(), Picture_.height(), TPixelFormat::Bgr24);
    TQtTextPainter painter;
    ComposePreview(Schedule_.Entries[static_cast<std::size_t>(i)],
                   {static_cast<std::uint16_t>(m.Year), static_cast<std::uint16_t>(m.Month),
                    static_cast<std::uint16_t>(m.Day)},
                   canvas, painter, [this](const std::string& path) { return Pictures_.Picture(path); });
    // The canvas has Picture_'s size, so drawing at the origin covers it whole. The temporary
    // painter ends with this statement, before the view paints from the image.
    QPainter(&Picture_).drawImage(QPoint(0, 0), ImageOnRows(canvas));
    Image1_->update();
}

}  // namespace tokinoe::editor
